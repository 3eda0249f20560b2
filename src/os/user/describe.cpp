// The describe hooks of the window classes (describe.h), kept by class name.
#include "os/user/describe.h"

#include "os/kernel/text.h"
#include "os/user/user.h"

#include <map>
#include <mutex>

namespace port::user {

namespace {
// Keeps one hook per window class in a map ordered without case, so a lookup finds the class
// whatever its spelling. Registration and lookup both hold g_mutex. The lookup hands out a copy of
// the hook, so the caller runs it with the lock released.
struct NoCaseLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const {
        return compareNoCase(a, b) < 0;
    }
};

std::mutex g_mutex;
std::map<std::u16string, DumpContent, NoCaseLess>& hooks() {
    static std::map<std::u16string, DumpContent, NoCaseLess> m;
    return m;
}
} // namespace

DumpContent dumpContentOf(HWND hwnd) {
    // A class name has at most 256 units, plus the terminator.
    WCHAR name[257] = {};
    const int n = GetClassNameW(hwnd, name, 257);
    if (n <= 0)
        return {};
    std::lock_guard lock(g_mutex);
    auto it = hooks().find(std::u16string(name, static_cast<std::size_t>(n)));
    return it == hooks().end() ? DumpContent() : it->second;
}

void registerDumpContent(std::u16string_view className, DumpContent content) {
    std::lock_guard lock(g_mutex);
    if (content)
        hooks()[std::u16string(className)] = std::move(content);
    else
        hooks().erase(std::u16string(className));
}

std::uint64_t dumpHandle(const void* handle) {
    return reinterpret_cast<std::uintptr_t>(handle);
}

} // namespace port::user
