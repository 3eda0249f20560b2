// Device facts: read from the port's own registry key, seeded from the host when a device is new.
#include "os/services/facts.h"

#include "os/kernel/kernel.h"
#include "os/kernel/text.h"
#include "os/services/registry.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

using port::facts::kFactsKey;

// Gathers facts about the host once, stores them as registry values, and answers the system calls
// from those values. Seeding reads text files of the host, tidies and parses them, and writes the
// results under the identity and facts keys. Later SystemParametersInfoW, KernelIoControl and
// CeGetCurrentTrust look only at the facts key, through readText and readNumber, so an edited
// value shows up at the next call. Seeding must therefore have run, or the calls report their
// facts as missing. A file that cannot be opened reads as empty text.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    // Streams to the end of the file instead of asking for its size first, since files under /proc
    // report a size of zero.
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Trims the text and collapses each run of blanks to one space.
std::string tidy(std::string_view s) {
    std::string out;
    bool blank = false;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0') {
            // A blank is only remembered here and written before the next visible character, so
            // leading and trailing blanks vanish: "  ab \t c\n" becomes "ab c". NUL counts as a
            // blank because device-tree strings end in one.
            blank = !out.empty();
            continue;
        }
        if (blank)
            out.push_back(' ');
        blank = false;
        out.push_back(c);
    }
    return out;
}

// Empty text is not numeric, so a missing field never passes for a number.
bool numeric(std::string_view s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Null for an unlisted code lets parseCpuInfo fall back to showing the raw code.
const char* armImplementer(unsigned long code) {
    switch (code) {
    case 0x41:
        return "ARM";
    case 0x42:
        return "Broadcom";
    case 0x43:
        return "Cavium";
    case 0x48:
        return "HiSilicon";
    case 0x4e:
        return "NVIDIA";
    case 0x51:
        return "Qualcomm";
    case 0x53:
        return "Samsung";
    case 0x56:
        return "Marvell";
    case 0x61:
        return "Apple";
    case 0x69:
        return "Intel";
    default:
        return nullptr;
    }
}

// Queries a fact's type and bytes; false when the device or the value is missing.
bool queryFact(std::u16string_view name, DWORD* type, std::vector<BYTE>* data) {
    HKEY key = nullptr;
    std::u16string path(kFactsKey);
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    std::u16string valueName(name);
    DWORD size = 0;
    // The first query passes no buffer and learns the size in bytes; the second fetches the data.
    // If the value grew in between, the second query fails and so does the whole read.
    bool ok = RegQueryValueExW(key, valueName.c_str(), nullptr, type, nullptr, &size) == ERROR_SUCCESS;
    if (ok) {
        data->resize(size);
        ok = RegQueryValueExW(key, valueName.c_str(), nullptr, type, data->data(), &size) == ERROR_SUCCESS;
        data->resize(size);
    }
    RegCloseKey(key);
    return ok;
}

// Reads a text fact; false when it is missing or not text.
bool readText(std::u16string_view name, std::u16string* out) {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!queryFact(name, &type, &data) || (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    out->clear();
    // Units are put together from little-endian byte pairs: 41 00 gives 0x0041, "A". The bound
    // skips an odd last byte, and text stored without a terminator simply ends with the data.
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        auto c = static_cast<WCHAR>(data[i] | (data[i + 1] << 8));
        if (c == 0)
            break;
        out->push_back(c);
    }
    return true;
}

// On failure *out is left untouched, so a default the caller put there survives.
bool readNumber(std::u16string_view name, DWORD* out) {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!queryFact(name, &type, &data) || type != REG_DWORD || data.size() != sizeof(DWORD))
        return false;
    std::memcpy(out, data.data(), sizeof(DWORD));
    return true;
}

// Copies text into a fixed field, cut to leave room for the terminator.
void copyField(WCHAR* field, std::size_t units, std::u16string_view text) {
    // `units` must be at least 1. A field of 40 units takes at most 39 characters and the
    // terminator.
    std::size_t n = std::min(text.size(), units - 1);
    std::memcpy(field, text.data(), n * sizeof(WCHAR));
    field[n] = 0;
}

bool setText(HKEY key, const char16_t* name, const std::string& utf8) {
    // The stored size is in bytes and includes the terminator: "ab" is written as 6 bytes.
    std::u16string text = port::fromUtf8(utf8);
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}

bool setNumber(HKEY key, const char16_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
           ERROR_SUCCESS;
}

bool hasValue(HKEY key, const char16_t* name) {
    // With no type, data or size requested, the query only tells whether the value exists.
    return RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

} // namespace

// Here `uiParam` is the size of the caller's buffer in bytes, not characters. "PocketPC" needs (8
// + 1) * 2 = 18; with less, nothing is copied and the call fails.
BOOL SystemParametersInfoW(UINT action, UINT uiParam, PVOID pvParam, UINT) {
    std::u16string text;
    const char16_t* name = nullptr;
    if (action == SPI_GETOEMINFO)
        name = u"OemInfo";
    else if (action == SPI_GETPLATFORMTYPE)
        name = u"PlatformType";
    if (!name || !pvParam) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!readText(name, &text)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (uiParam < (text.size() + 1) * sizeof(WCHAR)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(pvParam, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    return TRUE;
}

BOOL KernelIoControl(DWORD ioControlCode, LPVOID, DWORD, LPVOID out, DWORD outSize, LPDWORD bytesReturned) {
    if (ioControlCode != IOCTL_PROCESSOR_INFORMATION) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (!out || outSize < sizeof(PROCESSOR_INFO)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // The processor name is the one required fact; without it the call fails. The other facts are
    // optional, and their fields stay zero when missing.
    std::u16string name;
    if (!readText(u"ProcessorName", &name)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    PROCESSOR_INFO info{};
    info.wVersion = 1;
    std::u16string text;
    copyField(info.szProcessorName, 40, name);
    if (readText(u"ProcessorCore", &text))
        copyField(info.szProcessorCore, 40, text);
    if (readText(u"ProcessorVendor", &text))
        copyField(info.szVendor, 100, text);
    DWORD mhz = 0;
    if (readNumber(u"ClockSpeed", &mhz))
        info.dwClockSpeed = mhz;
    std::memcpy(out, &info, sizeof info);
    if (bytesReturned)
        *bytesReturned = sizeof info;
    return TRUE;
}

DWORD CeGetCurrentTrust() {
    DWORD level = OEM_CERTIFY_FALSE;
    return readNumber(u"TrustLevel", &level) ? level : OEM_CERTIFY_FALSE;
}

namespace port::facts {

// Collects the raw fields in one pass over the lines, then derives vendor, core, name and speed
// from them. The order of those steps matters, because a name made up at the end is built from the
// vendor and core already chosen.
CpuInfo parseCpuInfo(std::string_view text) {
    CpuInfo info;
    std::string processor, hardware, implementer, part, architecture, vendorId, mhz;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string key = tidy(line.substr(0, colon));
        std::string value = tidy(line.substr(colon + 1));
        // Multi-core hosts repeat the same keys for each core; the first non-empty value wins.
        auto first = [&](std::string* field) {
            if (field->empty())
                *field = value;
        };
        // On x86 "processor" holds the core's index, such as 0, while some ARM kernels put a
        // descriptive name there. The numeric test keeps the index from becoming the name.
        if (key == "model name")
            first(&info.name);
        else if ((key == "Processor" || key == "processor") && !numeric(value))
            first(&processor);
        else if (key == "Hardware")
            first(&hardware);
        else if (key == "CPU implementer")
            first(&implementer);
        else if (key == "CPU part")
            first(&part);
        else if (key == "CPU architecture")
            first(&architecture);
        else if (key == "vendor_id")
            first(&vendorId);
        else if (key == "cpu MHz")
            first(&mhz);
    }
    // Base 16 accepts the 0x prefix, so "0x41" parses to 0x41 and gives "ARM".
    const char* maker =
        implementer.empty() ? nullptr : armImplementer(std::strtoul(implementer.c_str(), nullptr, 16));
    if (!vendorId.empty())
        info.vendor = vendorId;
    else if (maker)
        info.vendor = maker;
    else if (!implementer.empty())
        info.vendor = "implementer " + implementer;
    // A vendor_id line is taken as the mark of an x86 host. Otherwise a plain number gets a
    // prefix, "8" becoming "ARMv8", and text such as "5TEJ" is kept as it stands.
    if (!vendorId.empty())
        info.core = "x86";
    else if (numeric(architecture))
        info.core = "ARMv" + architecture;
    else if (!architecture.empty())
        info.core = architecture;
    if (info.name.empty())
        info.name = processor;
    if (info.name.empty())
        info.name = hardware;
    // Last resort when no line named the processor: implementer 0x41, architecture 8 and part
    // 0xd08 give "ARM ARMv8 part 0xd08".
    if (info.name.empty() && (!implementer.empty() || !part.empty())) {
        info.name = info.vendor.empty() ? std::string("ARM") : info.vendor;
        if (!info.core.empty())
            info.name += " " + info.core;
        if (!part.empty())
            info.name += " part " + part;
    }
    // Rounded to whole megahertz: "2394.454" gives 2394.
    if (!mhz.empty())
        info.mhz = static_cast<DWORD>(std::lround(std::strtod(mhz.c_str(), nullptr)));
    return info;
}

// Prefers the DMI vendor and product, and turns to the device-tree model only when both are empty.
// The outer tidy drops the joining space if just one of them is present. `root` is put before each
// path, so another directory tree can stand in for the host's.
std::string hostOemInfo(const std::string& root) {
    std::string vendor = tidy(readFile(root + "/sys/class/dmi/id/sys_vendor"));
    std::string product = tidy(readFile(root + "/sys/class/dmi/id/product_name"));
    if (!vendor.empty() || !product.empty())
        return tidy(vendor + " " + product);
    return tidy(readFile(root + "/proc/device-tree/model"));
}

bool seedFromHost() {
    char host[256] = {};
    // One byte less than the buffer is offered, so the last stays zero and ends a name that
    // gethostname cut short.
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == 0)
        std::strcpy(host, "Tessarine");
    CpuInfo cpu = parseCpuInfo(readFile("/proc/cpuinfo"));
    std::string oem = hostOemInfo();

    bool ok = true;
    HKEY ident = nullptr;
    std::u16string identPath(kIdentKey);
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, identPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &ident, nullptr) != ERROR_SUCCESS)
        return false;
    ok = setText(ident, u"OrigName", host) && setText(ident, u"Name", host);
    RegCloseKey(ident);

    HKEY key = nullptr;
    std::u16string factsPath(kFactsKey);
    // Testing `ok` first means the facts key is not even created when the identity names could not
    // be written.
    if (!ok || RegCreateKeyExW(HKEY_LOCAL_MACHINE, factsPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    ok = setText(key, u"OemInfo", oem) && setText(key, u"ProcessorName", cpu.name) &&
         setText(key, u"ProcessorVendor", cpu.vendor) && setText(key, u"ProcessorCore", cpu.core) &&
         setNumber(key, u"ClockSpeed", cpu.mhz);
    // These two are defaults: seed files are imported before this runs, and a value they set is
    // kept. The host facts above are overwritten instead.
    if (ok && !hasValue(key, u"PlatformType"))
        ok = setText(key, u"PlatformType", "PocketPC");
    if (ok && !hasValue(key, u"TrustLevel"))
        ok = setNumber(key, u"TrustLevel", OEM_CERTIFY_TRUST);
    RegCloseKey(key);
    // False makes the seeding transaction in device.cpp roll back, so a half-written set of facts
    // is not kept.
    return ok;
}

} // namespace port::facts
