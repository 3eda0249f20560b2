// The device root and the mapping of device paths to host paths (device_path.h).
#include "os/shell/device_path.h"

#include "os/kernel/text.h"

#include <filesystem>
#include <mutex>
#include <vector>

namespace port::shell {

namespace {

// Guards rootFolder(). Both are function statics made at first use, so a static initialiser
// elsewhere can already set the root.
std::mutex& rootMutex() {
    static std::mutex m;
    return m;
}

std::string& rootFolder() {
    static std::string root = "/";
    return root;
}

// The root without its trailing separator, so that joining adds exactly one ("" for "/").
std::string joinBase(const std::string& root) {
    return root == "/" ? std::string() : root;
}

// The length of the valid UTF-8 sequence that starts at text[i], or 0 when none does.
std::size_t validSequenceAt(std::string_view text, std::size_t i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80)
        return 1;
    // The lead byte's top bits give the length: 0xC3 >> 5 is 6, so two bytes. A continuation byte
    // such as 0x80 matches no case and gives 0.
    const std::size_t n = (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > text.size())
        return 0;
    std::uint32_t c = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const auto f = static_cast<unsigned char>(text[i + k]);
        if ((f & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (f & 0x3F);
    }
    // The smallest code point for each length, which refuses overlong forms: C0 AF would decode to
    // 0x2F, a "/". Surrogates are refused too: ED B2 80 would decode to U+DC80, which toHostName
    // would take for the escaped byte 0x80.
    static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return n;
}

// A backslash in a host name is a name character there but a separator on the device, so it is carried as
// its lone unit too: read as a separator, a folder "a\b" would open "a/b" and one named "..\.." would climb.
constexpr char16_t kEscapedBackslash = 0xDC00 | '\\';

// A low surrogate after a high one is half of a real character and no escape: U+1F480 is D83D
// DC80, and its second unit must stay with the first.
bool isEscapedByte(std::u16string_view name, std::size_t i) {
    const char16_t c = name[i];
    const bool afterHigh = i > 0 && name[i - 1] >= 0xD800 && name[i - 1] <= 0xDBFF;
    return ((c >= 0xDC80 && c <= 0xDCFF) || c == kEscapedBackslash) && !afterHigh;
}

} // namespace

// The range from run to i is valid text not yet converted; it is flushed in one piece before each
// escaped byte. The bytes 0x61 0xFF 0x62 become the units 0x61 0xDCFF 0x62.
std::u16string fromHostName(std::string_view name) {
    std::u16string out;
    std::size_t run = 0;
    for (std::size_t i = 0; i < name.size();) {
        if (const std::size_t n = name[i] == '\\' ? 0 : validSequenceAt(name, i)) {
            i += n;
            continue;
        }
        out += fromUtf8(name.substr(run, i - run));
        // The cast to unsigned char matters where char is signed: the sign would otherwise spread
        // into the upper bits of the unit.
        out += static_cast<char16_t>(0xDC00 | static_cast<unsigned char>(name[i]));
        run = ++i;
    }
    return out + fromUtf8(name.substr(run));
}

std::string toHostName(std::u16string_view name) {
    std::string out;
    std::size_t run = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (!isEscapedByte(name, i))
            continue;
        out += toUtf8(name.substr(run, i - run));
        out += static_cast<char>(name[i] & 0xFF);
        run = i + 1;
    }
    return out + toUtf8(name.substr(run));
}

void setDeviceRoot(const std::string& hostFolder) {
    std::filesystem::path p =
        hostFolder.empty() ? std::filesystem::path("/") : std::filesystem::path(hostFolder);
    std::error_code ec;
    if (p.is_relative()) {
        const auto absolute = std::filesystem::absolute(p, ec);
        if (!ec)
            p = absolute;
    }
    // Normalising keeps a final separator ("/data/./x/" becomes "/data/x/"), so the loop below
    // strips it; the size test keeps "/" itself.
    std::string text = p.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    std::lock_guard lock(rootMutex());
    rootFolder() = text;
}

std::string deviceRoot() {
    std::lock_guard lock(rootMutex());
    return rootFolder();
}

// Works on a stack of names. With the root "/srv", "\a\..\b" pushes a, pops it, pushes b and gives
// "/srv/b", while "\.." finds the stack empty and is refused.
std::optional<std::string> toHostPath(std::u16string_view devicePath) {
    if (devicePath.empty() || (devicePath.front() != u'\\' && devicePath.front() != u'/'))
        return std::nullopt;
    std::vector<std::u16string_view> names;
    std::size_t start = 0;
    while (start <= devicePath.size()) {
        std::size_t end = devicePath.find_first_of(u"\\/", start);
        if (end == std::u16string_view::npos)
            end = devicePath.size();
        const std::u16string_view name = devicePath.substr(start, end - start);
        if (name.find(u'\0') != std::u16string_view::npos)
            return std::nullopt;
        if (name == u"..") {
            if (names.empty())
                return std::nullopt;
            names.pop_back();
        } else if (!name.empty() && name != u".") {
            names.push_back(name);
        }
        start = end + 1;
    }
    std::string host = joinBase(deviceRoot());
    // Names are decoded only after the checks above. An escaped unit yields a backslash or a byte
    // from 0x80 up, so decoding one adds no "/" and makes no "..".
    for (const auto name : names)
        host += "/" + toHostName(name);
    if (host.empty())
        host = "/";
    return host;
}

std::optional<std::u16string> toDevicePath(const std::string& hostPath) {
    if (hostPath.find('\0') != std::string::npos)
        return std::nullopt;
    const std::filesystem::path root(deviceRoot());
    const std::filesystem::path path = std::filesystem::path(hostPath).lexically_normal();
    if (!path.is_absolute())
        return std::nullopt;
    // The comparison goes name by name, not by text: with the root "/srv/dev", "/srv/dev2" gives
    // "../dev2" and is refused at its "..".
    const std::filesystem::path relative = path.lexically_relative(root);
    if (relative.empty())
        return std::nullopt;
    std::u16string device;
    for (const auto& part : relative) {
        const std::string name = part.string();
        if (name == "..")
            return std::nullopt;
        // The root itself comes out as ".", and a trailing separator as an empty last part.
        if (name.empty() || name == ".")
            continue;
        device += u'\\';
        device += fromHostName(name);
    }
    return device.empty() ? std::u16string(u"\\") : device;
}

bool isHiddenName(std::u16string_view name) {
    return !name.empty() && name.front() == u'.';
}

} // namespace port::shell
