// Cursors: LoadCursorW (the platform's IDC_ARROW and IDC_WAIT), SetCursor, GetCursor, and the cursor's name
// for the dump. The handheld shows no pointer, so the cursor is only a state: the wait cursor says that the
// program is busy. The two cursor handles are fixed values that no handle table ever issues.
#include "os/kernel/handle_table.h"
#include "os/kernel/kernel.h"
#include "os/user/user.h"

#include <atomic>

namespace {

// Index field 0 never occurs in a table's handles (see handle_table.h), so these cannot be confused with
// them.
HCURSOR fixedCursor(std::uintptr_t kind) {
    return reinterpret_cast<HCURSOR>((kind << 10) | (std::uintptr_t{port::handle_tag::icon} << 2));
}
const HCURSOR kArrow = fixedCursor(1);
const HCURSOR kWait = fixedCursor(2);

std::atomic<HCURSOR> g_cursor{kArrow};

} // namespace

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    if (!instance && name == IDC_ARROW)
        return kArrow;
    if (!instance && name == IDC_WAIT)
        return kWait;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    return g_cursor.exchange(cursor);
}

HCURSOR GetCursor() {
    return g_cursor.load();
}

namespace port::user {

std::string cursorName(HCURSOR cursor) {
    if (!cursor)
        return "none";
    if (cursor == kArrow)
        return "arrow";
    if (cursor == kWait)
        return "wait";
    return "";
}

} // namespace port::user
