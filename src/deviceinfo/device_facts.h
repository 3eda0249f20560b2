// The facts that Device Info shows and where they come from: the device identity in the registry's "Ident"
// key, the browser's user-agent parts, the names of the trust levels, and the system parameter, processor and
// screen facts, each with the text it falls back to when its source fails.
#pragma once

#include "os/kernel/types.h"

#include <string>

namespace deviceinfo {

// The four identity values, each at most 127 characters and always terminated.
struct DeviceIdentity {
    WCHAR origName[128] = {};
    WCHAR name[128] = {};
    WCHAR desc[128] = {};
    WCHAR userName[128] = {};
};

// Reads "OrigName", "Name", "Desc" and "UserName" of HKEY_LOCAL_MACHINE\Ident into the record; a value that
// cannot be read (missing, or longer than its field) leaves its field as it was. False when the key does not
// open.
bool readDeviceIdentity(DeviceIdentity& record);

// "%s (%s; %s; %s)" with the user-agent key's default value, "Compatible", "Version" and "Platform"; missing
// parts are empty, so with no key at all the text is " (; ; )".
std::u16string buildUserAgent();

// "OEM_CERTIFY_FALSE", "OEM_CERTIFY_RUN", "OEM_CERTIFY_TRUST" for 0, 1, 2; "UNKNOWN TRUST MODE" otherwise.
std::u16string trustName(DWORD level);

// SPI_GETOEMINFO (empty on failure), SPI_GETPLATFORMTYPE ("NA" on failure), the kernel's processor name
// (empty on failure) and the screen size as "%dx%d".
std::u16string readOemInfo();
std::u16string readPlatformType();
std::u16string readProcessorName();
std::u16string readResolution();

} // namespace deviceinfo
