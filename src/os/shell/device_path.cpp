// The device root and the mapping of device paths to host paths (device_path.h).
#include "os/shell/device_path.h"

#include "os/kernel/text.h"

#include <filesystem>
#include <mutex>
#include <vector>

namespace port::shell {

namespace {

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

} // namespace

void setDeviceRoot(const std::string& hostFolder) {
    std::filesystem::path p =
        hostFolder.empty() ? std::filesystem::path("/") : std::filesystem::path(hostFolder);
    std::error_code ec;
    if (p.is_relative()) {
        const auto absolute = std::filesystem::absolute(p, ec);
        if (!ec)
            p = absolute;
    }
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
    for (const auto name : names)
        host += "/" + toUtf8(name);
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
    const std::filesystem::path relative = path.lexically_relative(root);
    if (relative.empty())
        return std::nullopt;
    std::u16string device;
    for (const auto& part : relative) {
        const std::string name = part.string();
        if (name == "..")
            return std::nullopt;
        if (name.empty() || name == ".")
            continue;
        device += u'\\';
        device += fromUtf8(name);
    }
    return device.empty() ? std::u16string(u"\\") : device;
}

bool isHiddenName(std::u16string_view name) {
    return !name.empty() && name.front() == u'.';
}

} // namespace port::shell
