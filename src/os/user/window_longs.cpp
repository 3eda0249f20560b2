// A window's values and texts: GetWindowLongW, SetWindowLongW, GetWindowLongPtrW, SetWindowLongPtrW
// (GWL_ID, GWL_STYLE, GWL_EXSTYLE, GWL_USERDATA, GWLP_WNDPROC, GWLP_HINSTANCE, GWLP_HWNDPARENT and the extra
// bytes), CallWindowProcW, SetWindowTextW, GetWindowTextW, GetWindowTextLengthW, EnableWindow,
// IsWindowEnabled. The 32-bit calls refuse the indices that hold pointers (ERROR_INVALID_INDEX), because a
// pointer of the port does not fit in a LONG; GWL_USERDATA through them keeps only the low 32 bits.
#include "os/kernel/kernel.h"
#include "os/user/window_system.h"

#include <cstring>

using namespace port;
using namespace port::user;

namespace {

// GetWindowLongW and SetWindowLongW ask this before they take the lock or look up the handle, so
// these indices give ERROR_INVALID_INDEX even for a dead window. The Ptr forms do not ask.
bool pointerIndex(int index) {
    return index == GWL_WNDPROC || index == GWL_HINSTANCE || index == GWL_HWNDPARENT;
}

// An offset is valid when the whole value fits: with 8 extra bytes a 4-byte value may start at 4
// (4 + 4 = 8) but not at 5. The sign is tested first because a negative index turns huge as size_t
// and adding the size could wrap it: -1 + 4 gives 3. Unknown negative indices end here too.
bool extraSlot(Window* w, int index, std::size_t size) {
    if (index < 0 || static_cast<std::size_t>(index) + size > w->extra.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return false;
    }
    return true;
}

// Serves both getters and, for the previous value, writeLong(), which already holds the tree lock;
// the lock being recursive makes that nesting work. On failure the last error is set and `out` is
// left alone, so callers start it at 0.
bool readLong(HWND hwnd, int index, std::size_t size, LONG_PTR& out) {
    auto lock = lockTree();
    Window* w = find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    switch (index) {
    case GWL_ID:
        out = static_cast<LONG_PTR>(w->id);
        return true;
    case GWL_STYLE:
        // Going through LONG sign-extends the value: a style with bit 31 set comes out as a
        // negative LONG_PTR, which announceStyle() allows for.
        out = static_cast<LONG>(w->style);
        return true;
    case GWL_EXSTYLE:
        out = static_cast<LONG>(w->exStyle);
        return true;
    case GWL_USERDATA:
        out = w->userData;
        return true;
    case GWL_WNDPROC:
        out = reinterpret_cast<LONG_PTR>(w->proc);
        return true;
    case GWL_HINSTANCE:
        out = reinterpret_cast<LONG_PTR>(w->instance);
        return true;
    case GWL_HWNDPARENT:
        out = reinterpret_cast<LONG_PTR>(w->owner ? w->owner->hwnd : nullptr);
        return true;
    default:
        if (!extraSlot(w, index, size))
            return false;
        if (size == sizeof(LONG)) {
            LONG v;
            // Copied bytewise because an offset such as 1 is allowed and would be misaligned for a
            // direct LONG access.
            std::memcpy(&v, w->extra.data() + index, sizeof v);
            out = v;
        } else {
            std::memcpy(&out, w->extra.data() + index, sizeof out);
        }
        return true;
    }
}

bool writeLong(HWND hwnd, int index, std::size_t size, LONG_PTR value, LONG_PTR& previous) {
    auto lock = lockTree();
    Window* w = find(hwnd);
    if (!w || w == desktop()) {
        SetLastError(w ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    // Fetches the old value and also validates the index, so the default case below can copy into
    // the extra bytes without a second range check. It must stay ahead of the writes.
    if (!readLong(hwnd, index, size, previous))
        return false;
    switch (index) {
    case GWL_ID:
        w->id = static_cast<UINT_PTR>(value);
        break;
    case GWL_STYLE:
        w->style = static_cast<DWORD>(value);
        break;
    case GWL_EXSTYLE:
        w->exStyle = static_cast<DWORD>(value);
        break;
    case GWL_USERDATA:
        w->userData = value;
        break;
    case GWL_WNDPROC:
        if (!value) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWL_HINSTANCE:
        w->instance = reinterpret_cast<HINSTANCE>(value);
        break;
    case GWL_HWNDPARENT: {
        Window* o = find(reinterpret_cast<HWND>(value));
        // The owner is raised to a top-level window: naming a button inside a dialog makes the
        // dialog the owner. A handle that resolves to nothing clears the owner, and the call still
        // succeeds.
        w->owner = o ? topLevelOf(o) : nullptr;
        break;
    }
    default:
        if (size == sizeof(LONG)) {
            LONG v = static_cast<LONG>(value);
            std::memcpy(w->extra.data() + index, &v, sizeof v);
        } else {
            std::memcpy(w->extra.data() + index, &value, sizeof value);
        }
        break;
    }
    return true;
}

// A changed style is announced to the window after the change, as the platform does, so that a control
// whose look depends on its style (a list view's view type) redraws at once.
void announceStyle(HWND hwnd, int index, LONG_PTR previous, LONG_PTR value) {
    // Runs after writeLong() has released the tree lock, since the send may run a window
    // procedure. Both values are cut to DWORD before comparing: 0x80000000 may arrive as
    // -2147483648 on one side and 2147483648 on the other, and is still the same style.
    if ((index != GWL_STYLE && index != GWL_EXSTYLE) ||
        static_cast<DWORD>(previous) == static_cast<DWORD>(value))
        return;
    STYLESTRUCT change{static_cast<DWORD>(previous), static_cast<DWORD>(value)};
    sendMessage(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(static_cast<LONG_PTR>(index)),
                reinterpret_cast<LPARAM>(&change));
}

} // namespace

LONG GetWindowLongW(HWND hwnd, int index) {
    if (pointerIndex(index)) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    LONG_PTR v = 0;
    return readLong(hwnd, index, sizeof(LONG), v) ? static_cast<LONG>(v) : 0;
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
    if (pointerIndex(index)) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    LONG_PTR previous = 0;
    if (!writeLong(hwnd, index, sizeof(LONG), value, previous))
        return 0;
    announceStyle(hwnd, index, previous, value);
    return static_cast<LONG>(previous);
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    LONG_PTR v = 0;
    return readLong(hwnd, index, sizeof(LONG_PTR), v) ? v : 0;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    LONG_PTR previous = 0;
    if (!writeLong(hwnd, index, sizeof(LONG_PTR), value, previous))
        return 0;
    announceStyle(hwnd, index, previous, value);
    return previous;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return sendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}

int GetWindowTextW(HWND hwnd, LPWSTR text, int maxCount) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (!text || maxCount <= 0)
        return 0;
    // Leaves an empty string, not the buffer's old content, when the procedure does not fill it
    // in.
    text[0] = 0;
    return static_cast<int>(
        sendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthW(HWND hwnd) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(sendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL IsWindowEnabled(HWND hwnd) {
    auto lock = lockTree();
    Window* w = find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Looks at the window's own bit only; a disabled parent does not count.
    return (w->style & WS_DISABLED) == 0;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    bool wasDisabled;
    bool focusInside = false;
    {
        auto lock = lockTree();
        Window* w = find(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        wasDisabled = (w->style & WS_DISABLED) != 0;
        // Nothing to change, so no WM_ENABLE: a disabled window with `enable` FALSE compares true
        // == true. The `!` also makes every nonzero `enable` equal.
        if (wasDisabled == !enable)
            return wasDisabled;
        if (enable) {
            w->style &= ~WS_DISABLED;
        } else {
            w->style |= WS_DISABLED;
            Window* f = find(focusState().focus);
            // Needs the tree, so it is worked out under the lock, while SetFocus() and the send
            // wait until the lock is released. The window itself counts as inside.
            focusInside = f && isDescendant(w, f);
        }
    }
    // A disabled window cannot keep the keyboard focus, nor can anything inside it.
    if (focusInside)
        SetFocus(nullptr);
    sendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}
