// The program's clipboard: one text slot under a lock, the open state with its owner window, and the
// desktop's clipboard reached through the backend's hooks (read when the program asks, written when it sets).
#include "os/comctl/clipboard.h"
#include "os/kernel/kernel.h"

#include <mutex>

namespace {

// One instance serves all callers. `thread` decides who may use the open clipboard, while `owner`
// is only recorded. A `text` without a value means no content, which differs from holding an empty
// string.
struct ClipboardState {
    std::mutex lock;
    bool open = false;
    HWND owner = nullptr;
    DWORD thread = 0;
    std::optional<std::u16string> text;
    std::function<std::optional<std::u16string>()> desktopGet;
    std::function<void(std::u16string_view)> desktopSet;
};

ClipboardState& state() {
    // Never destroyed, so that a late caller during shutdown still finds it.
    static auto* s = new ClipboardState;
    return *s;
}

// True when the calling thread holds the clipboard open; sets the last error otherwise.
bool heldByCaller(ClipboardState& s) {
    // Expects the caller to hold s.lock already, since the open state is read here without
    // locking.
    if (!s.open || s.thread != GetCurrentThreadId()) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return false;
    }
    return true;
}

// Takes the desktop's text, when it has one, as the current content.
void adoptDesktopText(ClipboardState& s, std::unique_lock<std::mutex>& held) {
    // The hook is copied and then called without the lock: the mutex is not recursive, so a hook
    // that came back into the clipboard would otherwise block on it for good.
    auto get = s.desktopGet;
    if (!get)
        return;
    held.unlock();
    std::optional<std::u16string> desktop = get();
    held.lock();
    // When the desktop has no text, the program's own text stays in place.
    if (desktop)
        s.text = std::move(desktop);
}

} // namespace

BOOL OpenClipboard(HWND owner) {
    ClipboardState& s = state();
    std::lock_guard<std::mutex> held(s.lock);
    // Only another thread is refused. The same thread may open again, which just replaces the
    // owner; opens are not counted, so a single close ends them.
    if (s.open && s.thread != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    s.open = true;
    s.owner = owner;
    s.thread = GetCurrentThreadId();
    return TRUE;
}

BOOL CloseClipboard() {
    ClipboardState& s = state();
    std::lock_guard<std::mutex> held(s.lock);
    if (!heldByCaller(s))
        return FALSE;
    s.open = false;
    s.owner = nullptr;
    s.thread = 0;
    return TRUE;
}

BOOL EmptyClipboard() {
    ClipboardState& s = state();
    std::lock_guard<std::mutex> held(s.lock);
    if (!heldByCaller(s))
        return FALSE;
    s.text.reset();
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    ClipboardState& s = state();
    std::unique_lock<std::mutex> held(s.lock);
    if (!heldByCaller(s))
        return nullptr;
    if (format != CF_UNICODETEXT || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Copies up to the first NUL, so a text with a NUL inside is cut there.
    s.text = std::u16string(reinterpret_cast<const WCHAR*>(data));
    auto set = s.desktopSet;
    // A second copy, because another call could replace s.text once the lock is released for the
    // hook.
    std::u16string copy = *s.text;
    held.unlock();
    if (set)
        set(copy);
    return data;
}

HANDLE GetClipboardData(UINT format) {
    ClipboardState& s = state();
    std::unique_lock<std::mutex> held(s.lock);
    if (!heldByCaller(s))
        return nullptr;
    if (format != CF_UNICODETEXT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    adoptDesktopText(s, held);
    if (!s.text)
        return nullptr;
    // Points into s.text, so whoever needs the text longer has to copy it before the slot changes,
    // as takeText does.
    return reinterpret_cast<HANDLE>(const_cast<WCHAR*>(s.text->c_str()));
}

BOOL IsClipboardFormatAvailable(UINT format) {
    if (format != CF_UNICODETEXT)
        return FALSE;
    ClipboardState& s = state();
    std::unique_lock<std::mutex> held(s.lock);
    adoptDesktopText(s, held);
    return s.text.has_value();
}

namespace port::clipboard {

void setDesktopHooks(std::function<std::optional<std::u16string>()> get,
                     std::function<void(std::u16string_view)> set) {
    ClipboardState& s = state();
    std::lock_guard<std::mutex> held(s.lock);
    s.desktopGet = std::move(get);
    s.desktopSet = std::move(set);
}

bool putText(HWND owner, std::u16string_view text) {
    if (!OpenClipboard(owner))
        return false;
    // A view need not end in a NUL, but SetClipboardData reads up to one; the string supplies it.
    std::u16string copy(text);
    bool ok = EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, reinterpret_cast<HANDLE>(copy.data()));
    CloseClipboard();
    return ok;
}

std::optional<std::u16string> takeText(HWND owner) {
    if (!OpenClipboard(owner))
        return std::nullopt;
    std::optional<std::u16string> text;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT))
        text = std::u16string(reinterpret_cast<const WCHAR*>(h));
    CloseClipboard();
    return text;
}

} // namespace port::clipboard
