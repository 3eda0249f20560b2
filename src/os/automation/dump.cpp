// Implements the dump (dump.h) on the window system's public calls.
#include "os/automation/dump.h"

#include "os/backend/screen.h"
#include "os/kernel/text.h"
#include "os/user/user.h"

#include <map>
#include <mutex>
#include <vector>

namespace port::automation {

namespace {
struct NoCaseLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const {
        return compareNoCase(a, b) < 0;
    }
};

std::mutex g_mutex;
std::vector<std::u16string> g_opened;
std::map<std::u16string, DumpContent, NoCaseLess>& contents() {
    static std::map<std::u16string, DumpContent, NoCaseLess> m;
    return m;
}

DumpContent contentFor(const std::u16string& className) {
    std::lock_guard lock(g_mutex);
    auto it = contents().find(className);
    return it == contents().end() ? DumpContent() : it->second;
}

std::u16string className(HWND hwnd) {
    WCHAR buf[257] = {};
    int n = GetClassNameW(hwnd, buf, 257);
    return std::u16string(buf, static_cast<std::size_t>(n > 0 ? n : 0));
}

std::u16string windowText(HWND hwnd) {
    int length = GetWindowTextLengthW(hwnd);
    if (length <= 0)
        return {};
    std::vector<WCHAR> buf(static_cast<std::size_t>(length) + 1);
    int n = GetWindowTextW(hwnd, buf.data(), length + 1);
    return std::u16string(buf.data(), static_cast<std::size_t>(n > 0 ? n : 0));
}

// A window tree is finite, but a z-order chain that loops (a fault of the window system) must not hang the
// dump.
constexpr int kMaxSiblings = 100000;

void writeChildren(HWND parent, JsonWriter& out) {
    out.beginArray();
    int n = 0;
    for (HWND child = GetWindow(parent, GW_CHILD); child && n < kMaxSiblings;
         child = GetWindow(child, GW_HWNDNEXT), ++n)
        dumpWindow(child, out);
    out.endArray();
}

void writeHandle(JsonWriter& out, std::string_view name, const void* handle) {
    out.key(name);
    if (handle)
        out.value(dumpHandle(handle));
    else
        out.null();
}
} // namespace

void registerDumpContent(std::u16string_view className, DumpContent content) {
    std::lock_guard lock(g_mutex);
    if (content)
        contents()[std::u16string(className)] = std::move(content);
    else
        contents().erase(std::u16string(className));
}

void recordOpened(std::u16string_view target) {
    std::lock_guard lock(g_mutex);
    g_opened.emplace_back(target);
}

std::uint64_t dumpHandle(const void* handle) {
    return reinterpret_cast<std::uintptr_t>(handle);
}

void dumpWindow(HWND hwnd, JsonWriter& out) {
    const std::u16string cls = className(hwnd);
    RECT r{0, 0, 0, 0};
    (void)GetWindowRect(hwnd, &r);
    out.beginObject();
    out.member("handle", dumpHandle(hwnd));
    out.member("class", std::u16string_view(cls));
    out.member("id", GetDlgCtrlID(hwnd));
    out.member("text", std::u16string_view(windowText(hwnd)));
    out.member("visible", IsWindowVisible(hwnd) != FALSE);
    out.key("rect");
    out.beginObject();
    out.member("left", r.left);
    out.member("top", r.top);
    out.member("right", r.right);
    out.member("bottom", r.bottom);
    out.endObject();
    if (DumpContent content = contentFor(cls)) {
        out.key("content");
        content(hwnd, out);
    }
    out.key("children");
    writeChildren(hwnd, out);
    out.endObject();
}

std::string dumpJson() {
    Screen& screen = Screen::get();
    JsonWriter out;
    out.beginObject();
    out.key("screen");
    out.beginObject();
    out.member("width", screen.width());
    out.member("height", screen.height());
    out.member("dpi", screen.dpiY());
    out.endObject();
    out.member("cursor", port::user::cursorName(GetCursor()));
    writeHandle(out, "focus", GetFocus());
    writeHandle(out, "foreground", GetForegroundWindow());
    out.key("windows");
    writeChildren(GetDesktopWindow(), out);
    out.key("opened");
    out.beginArray();
    {
        std::lock_guard lock(g_mutex);
        for (const std::u16string& target : g_opened)
            out.value(std::u16string_view(target));
    }
    out.endArray();
    out.endObject();
    return out.text() + "\n";
}

} // namespace port::automation
