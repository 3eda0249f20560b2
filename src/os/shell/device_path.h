// The device's file system on the host: the device root "\" is a host folder (`--root DIR`, "/" unless set),
// and device paths ("\Windows\Fonts\a.ttf") map to host paths below it and back.
//
// Implemented: port::shell::setDeviceRoot, deviceRoot, toHostPath, toDevicePath, isHiddenName, fromHostName,
// toHostName.
//
// The mapping is lexical. Both "\" and "/" separate names in a device path (a host name can never hold the
// host's separator), "." is dropped and ".." goes up one name; a ".." above the root, a NUL or a path that
// does not start at the root is refused, so no device path reaches outside the root folder by its spelling.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace port::shell {

// Sets the host folder that "\" maps to; an empty text means "/". Relative folders are made absolute.
void setDeviceRoot(const std::string& hostFolder);
// The host folder that "\" maps to, without a trailing "/" except for "/" itself.
std::string deviceRoot();

// The host path of an absolute device path; empty when the path is refused.
std::optional<std::string> toHostPath(std::u16string_view devicePath);
// The device path of a host path below (or at) the root; empty when the host path lies outside it.
std::optional<std::u16string> toDevicePath(const std::string& hostPath);

// Host names are bytes, mostly UTF-8. A byte that is not part of valid UTF-8 becomes the lone unit
// U+DC00 + byte (0xDC80 to 0xDCFF), and so does a backslash (0xDC5C), which would otherwise separate names on
// the device; and back, so that every host name has a device name that leads to it again (the screen shows
// such a unit as U+FFFD).
std::u16string fromHostName(std::string_view name);
std::string toHostName(std::u16string_view name);

// Names starting with "." count as hidden on the device.
bool isHiddenName(std::u16string_view name);

} // namespace port::shell
