// Accelerator tables: LoadAcceleratorsW, TranslateAcceleratorW (WM_KEYDOWN and WM_SYSKEYDOWN against
// FVIRTKEY entries with FCONTROL, FSHIFT and FALT; WM_CHAR and WM_SYSCHAR against character entries with
// FALT), DestroyAcceleratorTable.
#include "os/kernel/handle_table.h"
#include "os/kernel/kernel.h"
#include "os/res/module.h"
#include "os/user/keys.h"
#include "os/user/resources.h"
#include "os/user/user.h"

using namespace port::res;
using namespace port::res::detail;
using port::HandleTable;

namespace {

HandleTable<AcceleratorTable>& acceleratorTable() {
    static HandleTable<AcceleratorTable> table(port::handle_tag::accel);
    return table;
}

// The context bit of a key message: set while Alt is held.
constexpr LPARAM altContextBit = LPARAM{1} << 29;

bool isDown(int virtualKey) {
    return GetKeyState(virtualKey) < 0;
}

bool matches(const ACCEL& a, const MSG& msg) {
    const bool alt =
        isDown(static_cast<int>(VK_MENU)) ||
        ((msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSCHAR) && (msg.lParam & altContextBit));
    const bool wantAlt = (a.fVirt & FALT) != 0;
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        return (a.fVirt & FVIRTKEY) && a.key == (msg.wParam & 0xFFFF) && wantAlt == alt &&
               ((a.fVirt & FCONTROL) != 0) == isDown(static_cast<int>(VK_CONTROL)) &&
               ((a.fVirt & FSHIFT) != 0) == isDown(static_cast<int>(VK_SHIFT));
    case WM_CHAR:
    case WM_SYSCHAR:
        // A character already says whether Ctrl or Shift made it; only Alt is left to compare.
        return !(a.fVirt & FVIRTKEY) && a.key == (msg.wParam & 0xFFFF) && wantAlt == alt;
    default:
        return false;
    }
}

} // namespace

HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name) {
    auto entries = findTyped<AcceleratorTable>(instance, name, kindAccelerator);
    if (!entries)
        return nullptr;
    auto copy = std::make_shared<AcceleratorTable>(*entries);
    return HandleTable<AcceleratorTable>::as<HACCEL>(acceleratorTable().add(std::move(copy)));
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    if (!acceleratorTable().remove(HandleTable<AcceleratorTable>::value(table))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

int TranslateAcceleratorW(HWND hwnd, HACCEL table, LPMSG msg) {
    auto entries = acceleratorTable().get(HandleTable<AcceleratorTable>::value(table));
    if (!entries) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    for (const ACCEL& a : *entries) {
        if (matches(a, *msg)) {
            SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
            return 1;
        }
    }
    return 0;
}
