#include "deviceinfo/device_facts.h"

#include "os/kernel/wformat.h"
#include "os/services/facts.h"
#include "os/services/registry.h"
#include "os/user/user.h"
#include "platform/cvo_registry.h"

#include <algorithm>
#include <cstring>

namespace deviceinfo {

namespace {

constexpr LPCWSTR kUserAgentKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\5.0\\User Agent";

// The text of a fixed-size field up to its first NUL, never past its end.
template <std::size_t N> std::u16string fieldText(const WCHAR (&field)[N]) {
    const WCHAR* end = std::find(field, field + N, u'\0');
    return std::u16string(field, end);
}

// One identity value into its field. The read goes through a buffer of the field's size, so that a failed
// or oversized read leaves the field untouched, and the field always ends in a NUL.
void readInto(HKEY key, LPCWSTR name, WCHAR (&field)[128]) {
    WCHAR buffer[128] = {};
    DWORD size = sizeof(buffer);
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) !=
        static_cast<LONG>(ERROR_SUCCESS))
        return;
    buffer[127] = u'\0';
    std::copy(std::begin(buffer), std::end(buffer), field);
}

std::u16string systemParameter(UINT action, bool& ok) {
    WCHAR buffer[128] = {};
    ok = SystemParametersInfoW(action, sizeof(buffer), buffer, 0) != FALSE;
    return ok ? fieldText(buffer) : std::u16string();
}

} // namespace

bool readDeviceIdentity(DeviceIdentity& record) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Ident", 0, KEY_ALL_ACCESS, &key) !=
        static_cast<LONG>(ERROR_SUCCESS))
        return false;
    readInto(key, u"OrigName", record.origName);
    readInto(key, u"Name", record.name);
    readInto(key, u"Desc", record.desc);
    readInto(key, u"UserName", record.userName);
    RegCloseKey(key);
    return true;
}

std::u16string buildUserAgent() {
    CVORegistry reader(HKEY_LOCAL_MACHINE, kUserAgentKey, false);
    const std::u16string product = reader.ReadString(nullptr, nullptr);
    const std::u16string compatible = reader.ReadString(u"Compatible", nullptr);
    const std::u16string version = reader.ReadString(u"Version", nullptr);
    const std::u16string platform = reader.ReadString(u"Platform", nullptr);
    return port::formatW(u"%s (%s; %s; %s)", product.c_str(), compatible.c_str(), version.c_str(),
                         platform.c_str());
}

std::u16string trustName(DWORD level) {
    switch (level) {
    case OEM_CERTIFY_FALSE:
        return u"OEM_CERTIFY_FALSE";
    case OEM_CERTIFY_RUN:
        return u"OEM_CERTIFY_RUN";
    case OEM_CERTIFY_TRUST:
        return u"OEM_CERTIFY_TRUST";
    default:
        return u"UNKNOWN TRUST MODE";
    }
}

std::u16string readOemInfo() {
    bool ok = false;
    return systemParameter(SPI_GETOEMINFO, ok);
}

std::u16string readPlatformType() {
    bool ok = false;
    std::u16string text = systemParameter(SPI_GETPLATFORMTYPE, ok);
    return ok ? text : u"NA";
}

std::u16string readProcessorName() {
    // The call's result is not looked at: a failed call leaves the zeroed record, so the name is empty.
    PROCESSOR_INFO info;
    std::memset(&info, 0, sizeof(info));
    DWORD returned = 0;
    (void)KernelIoControl(IOCTL_PROCESSOR_INFORMATION, nullptr, 0, &info, sizeof(info), &returned);
    return fieldText(info.szProcessorName);
}

std::u16string readResolution() {
    return port::formatW(u"%dx%d", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

} // namespace deviceinfo
