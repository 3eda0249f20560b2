// Implements the dump (dump.h) on the window system's public calls.
#include "os/automation/dump.h"

#include "os/backend/screen.h"
#include "os/kernel/text.h"
#include "os/shell/shellexec.h"
#include "os/user/user.h"

#include <vector>

namespace port::automation {

namespace {
// Turns the live window tree and some global state into one JSON text. dumpJson opens the root
// object and writes screen, cursor, focus and foreground, then has writeChildren list the
// desktop's children. dumpWindow and writeChildren call each other to go down the tree and pass
// one writer along, so a value lands in whichever object or array is open at that moment. Each
// begin call therefore needs its matching end before control returns to the caller.
std::u16string className(HWND hwnd) {
    // Win32 limits a class name to 256 characters; the extra unit holds the terminator.
    WCHAR buf[257] = {};
    int n = GetClassNameW(hwnd, buf, 257);
    return std::u16string(buf, static_cast<std::size_t>(n > 0 ? n : 0));
}

std::u16string windowText(HWND hwnd) {
    int length = GetWindowTextLengthW(hwnd);
    if (length <= 0)
        return {};
    // The extra unit is for the terminator. The count from the second call sets the result's
    // length, so text that got shorter in between brings no trailing zeros.
    std::vector<WCHAR> buf(static_cast<std::size_t>(length) + 1);
    int n = GetWindowTextW(hwnd, buf.data(), length + 1);
    return std::u16string(buf.data(), static_cast<std::size_t>(n > 0 ? n : 0));
}

// A window tree is finite, but a z-order chain that loops (a fault of the window system) must not hang the
// dump.
constexpr int kMaxSiblings = 100000;

void writeChildren(HWND parent, port::user::DumpWriter& out) {
    out.beginArray();
    int n = 0;
    // The cap counts the siblings under one parent, not the whole tree. When it is reached the
    // list is cut short, but the array is still closed and the JSON stays valid.
    for (HWND child = GetWindow(parent, GW_CHILD); child && n < kMaxSiblings;
         child = GetWindow(child, GW_HWNDNEXT), ++n)
        dumpWindow(child, out);
    out.endArray();
}

void writeHandle(port::user::DumpWriter& out, std::string_view name, const void* handle) {
    out.key(name);
    if (handle)
        out.value(dumpHandle(handle));
    else
        out.null();
}
} // namespace

void dumpWindow(HWND hwnd, port::user::DumpWriter& out) {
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
    // A class without a hook gives no "content" member at all, which is why the key is written
    // inside the test.
    if (port::user::DumpContent content = port::user::dumpContentOf(hwnd)) {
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
    for (const std::u16string& target : port::shell::openedTargets())
        out.value(std::u16string_view(target));
    out.endArray();
    out.endObject();
    return out.text() + "\n";
}

} // namespace port::automation
