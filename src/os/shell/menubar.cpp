// The menu bar window "menu_worker" and SHCreateMenuBar. Messages: WM_PAINT, WM_LBUTTONDOWN/WM_LBUTTONUP
// (a button, or the input panel's button in the middle), WM_KEYDOWN (VK_TSOFT1, VK_TSOFT2), WM_MOUSEACTIVATE
// (never activated), TB_BUTTONCOUNT, TB_GETBUTTONINFOW, TB_SETBUTTONINFOW, WM_DESTROY (the bar's menu goes).
#include "os/shell/menubar.h"

#include "os/backend/screen.h"
#include "os/comctl/menu_dump.h"
#include "os/gdi/gdi.h"
#include "os/kernel/kernel.h"
#include "os/res/res.h"
#include "os/shell/chrome.h"
#include "os/shell/chrome_internal.h"
#include "os/shell/sip.h"
#include "os/user/describe.h"
#include "os/user/menu.h"
#include "os/user/user.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Puts a soft-key bar along the bottom of the screen and turns taps and soft keys into commands
// for its owner. SHCreateMenuBar builds a Bar from resources, adds it to g_bars and creates its
// window; barProc then looks the Bar up by handle for every message. Taps and soft keys meet in
// pressButton, which opens a popup or sends WM_COMMAND. updateMenuBars picks the bar to show,
// records it in g_front and hides the rest. A Bar lives until its window gets WM_DESTROY, so a Bar
// pointer must not be used after a call that can dispatch messages.
constexpr LPCWSTR kBarClass = u"menu_worker";
constexpr int kNoButton = -1;
// Both special indexes are negative, so they can share an int with real button indexes;
// pressButton turns away anything below zero.
constexpr int kSipButton = -2;

// One button's state. When loaded from the resource, popup is a submenu of the bar's own menu, so
// it is not destroyed separately. The popup opens only if dropDown is set and popup is not null;
// otherwise a press sends command.
struct Button {
    int command = 0;
    std::u16string text;
    bool dropDown = false;
    HMENU popup = nullptr;
    bool enabled = true;
};

// The state behind one bar window. hwnd stays null while CreateWindowExW runs, so code that walks
// g_bars has to allow for an entry without a window. pressed holds the index under the stylus
// between down and up.
struct Bar {
    HWND hwnd = nullptr;
    HWND owner = nullptr;
    DWORD flags = 0;
    HMENU menu = nullptr;
    std::vector<Button> buttons;
    int pressed = kNoButton;
};

// In the order of creation: the newest bar is last. Both are the shell thread's own (chrome_internal.h).
std::vector<std::unique_ptr<Bar>> g_bars;
// Set by updateMenuBars and cleared when the front bar is destroyed; null when no bar can be
// shown.
HWND g_front = nullptr;

Bar* findBar(HWND hwnd) {
    for (auto& b : g_bars)
        if (b->hwnd == hwnd)
            return b.get();
    return nullptr;
}

bool hasSipButton(const Bar& bar) {
    return !(bar.flags & SHCMBF_HIDESIPBUTTON);
}

int sipButtonWidth() {
    return port::dpX(32);
}

// The rectangle of button i (or of the input panel's button) in the bar's client area.
RECT buttonRect(const Bar& bar, int index) {
    RECT c{};
    GetClientRect(bar.hwnd, &c);
    const int middle = hasSipButton(bar) ? sipButtonWidth() : 0;
    const int half = (c.right - middle) / 2;
    if (index == kSipButton)
        return RECT{half, 0, half + middle, c.bottom};
    if (index == 0)
        return RECT{0, 0, half, c.bottom};
    return RECT{half + middle, 0, c.right, c.bottom};
}

int buttonAt(const Bar& bar, POINT p) {
    if (hasSipButton(bar)) {
        RECT r = buttonRect(bar, kSipButton);
        if (PtInRect(&r, p))
            return kSipButton;
    }
    // Buttons past the second can be reached through the TB_ messages, but they have no place on
    // the bar and are never hit.
    for (int i = 0; i < static_cast<int>(std::min<std::size_t>(bar.buttons.size(), 2)); ++i) {
        RECT r = buttonRect(bar, i);
        if (PtInRect(&r, p))
            return i;
    }
    return kNoButton;
}

void paintBar(Bar& bar) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(bar.hwnd, &ps);
    RECT c{};
    GetClientRect(bar.hwnd, &c);
    port::shell::detail::fillSolid(dc, c, RGB(0x30, 0x30, 0x30));
    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < static_cast<int>(std::min<std::size_t>(bar.buttons.size(), 2)); ++i) {
        const Button& b = bar.buttons[static_cast<std::size_t>(i)];
        RECT r = buttonRect(bar, i);
        // The highlight goes down before the text, which is drawn with a transparent background
        // and would otherwise be covered.
        if (bar.pressed == i)
            port::shell::detail::fillSolid(dc, r, RGB(0x30, 0x60, 0xB0));
        SetTextColor(dc, b.enabled ? RGB(0xFF, 0xFF, 0xFF) : RGB(0x90, 0x90, 0x90));
        DrawTextW(dc, b.text.c_str(), static_cast<int>(b.text.size()), &r,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (hasSipButton(bar)) {
        RECT r = buttonRect(bar, kSipButton);
        // Negative amounts shrink the rectangle, leaving a margin of bar colour around the input
        // panel's button.
        InflateRect(&r, -port::dpX(3), -port::dpY(4));
        port::shell::detail::fillSolid(
            dc, r, port::shell::sipIsUp() ? RGB(0x30, 0x60, 0xB0) : RGB(0x50, 0x50, 0x50));
    }
    EndPaint(bar.hwnd, &ps);
}

// The command of a button reaches the owner as the platform's bars send it: WM_COMMAND without a control.
void sendCommand(HWND owner, int command) {
    if (IsWindow(owner))
        SendMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
}

void pressButton(HWND barWindow, int index) {
    Bar* bar = findBar(barWindow);
    if (!bar || index < 0 || index >= static_cast<int>(bar->buttons.size()))
        return;
    // Button and owner are copied because opening the menu or sending the command runs other code,
    // which may destroy the bar and free the Bar with its buttons.
    const Button b = bar->buttons[static_cast<std::size_t>(index)];
    const HWND owner = bar->owner;
    if (!b.enabled)
        return;
    // A drop-down button without a popup falls through and sends its command like a plain one.
    if (b.dropDown && b.popup) {
        RECT r = buttonRect(*bar, index);
        // A RECT is passed as two points, hence the count of 2; the null target converts from the
        // bar's client area to screen coordinates, which TrackPopupMenuEx expects.
        MapWindowPoints(barWindow, nullptr, reinterpret_cast<LPPOINT>(&r), 2);
        TPMPARAMS params{};
        params.cbSize = sizeof(params);
        params.rcExclude = r;
        // The menu's bottom edge sits on the button's top edge, so it grows upwards. The left
        // button lines up left edges and the right one right edges, which makes the menu extend
        // towards the middle of the screen.
        const UINT align = index == 0 ? TPM_LEFTALIGN : TPM_RIGHTALIGN;
        TrackPopupMenuEx(b.popup, align | TPM_BOTTOMALIGN | TPM_VERTICAL, index == 0 ? r.left : r.right,
                         r.top, owner, &params);
        return;
    }
    sendCommand(owner, b.command);
}

// The index of the button that a TB_ message addresses: by index with TBIF_BYINDEX, else by command.
int addressedButton(const Bar& bar, WPARAM which, DWORD mask) {
    if (mask & TBIF_BYINDEX)
        return which < bar.buttons.size() ? static_cast<int>(which) : -1;
    for (std::size_t i = 0; i < bar.buttons.size(); ++i)
        if (bar.buttons[i].command == static_cast<int>(which))
            return static_cast<int>(i);
    return -1;
}

// Fills just the fields named in dwMask and returns the button's index, or -1 for a bad structure
// or an unknown button. The caller must set cbSize and dwMask first.
LRESULT getButtonInfo(Bar& bar, WPARAM which, TBBUTTONINFOW* info) {
    if (!info || info->cbSize < sizeof(TBBUTTONINFOW))
        return -1;
    const int index = addressedButton(bar, which, info->dwMask);
    if (index < 0)
        return -1;
    const Button& b = bar.buttons[static_cast<std::size_t>(index)];
    if (info->dwMask & TBIF_COMMAND)
        info->idCommand = b.command;
    if (info->dwMask & TBIF_IMAGE)
        info->iImage = -1;
    if (info->dwMask & TBIF_STATE)
        info->fsState = b.enabled ? TBSTATE_ENABLED : 0;
    if (info->dwMask & TBIF_STYLE)
        info->fsStyle = b.dropDown ? TBSTYLE_DROPDOWN : TBSTYLE_BUTTON;
    if (info->dwMask & TBIF_LPARAM)
        info->lParam = reinterpret_cast<DWORD_PTR>(b.popup);
    if ((info->dwMask & TBIF_TEXT) && info->pszText && info->cchText > 0) {
        // One place is kept for the terminator: a six-character text with cchText 4 yields three
        // characters and a null.
        const std::size_t n =
            std::min<std::size_t>(b.text.size(), static_cast<std::size_t>(info->cchText - 1));
        std::copy_n(b.text.data(), n, info->pszText);
        info->pszText[n] = u'\0';
    }
    return index;
}

// Changes just the fields named in dwMask, then repaints the bar. A new popup handle is stored
// without taking ownership: WM_DESTROY destroys the bar's loaded menu, not a popup set here. A
// null pszText with TBIF_TEXT empties the label.
LRESULT setButtonInfo(Bar& bar, WPARAM which, const TBBUTTONINFOW* info) {
    if (!info || info->cbSize < sizeof(TBBUTTONINFOW))
        return FALSE;
    const int index = addressedButton(bar, which, info->dwMask);
    if (index < 0)
        return FALSE;
    Button& b = bar.buttons[static_cast<std::size_t>(index)];
    if (info->dwMask & TBIF_COMMAND)
        b.command = info->idCommand;
    if (info->dwMask & TBIF_STATE)
        b.enabled = (info->fsState & TBSTATE_ENABLED) != 0;
    if (info->dwMask & TBIF_LPARAM)
        b.popup = reinterpret_cast<HMENU>(info->lParam);
    // The text is the terminated string, as on the platform, which does not read cchText when setting.
    if (info->dwMask & TBIF_TEXT)
        b.text = info->pszText ? std::u16string(info->pszText) : std::u16string();
    InvalidateRect(bar.hwnd, nullptr, TRUE);
    return TRUE;
}

LRESULT barProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Bar* bar = findBar(hwnd);
    // Messages that arrive during CreateWindowExW, before SHCreateMenuBar has stored the handle,
    // find no Bar and get default handling.
    if (!bar)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_PAINT:
        paintBar(*bar);
        return 0;
    case WM_MOUSEACTIVATE:
        return port::shell::detail::kMaNoActivate;
    case WM_LBUTTONDOWN:
        bar->pressed = buttonAt(*bar, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_LBUTTONUP: {
        const int pressed = bar->pressed;
        const int hit = buttonAt(*bar, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        // The press is cleared before anything is run, since the action below may destroy the bar;
        // after it, bar is not touched again.
        bar->pressed = kNoButton;
        InvalidateRect(hwnd, nullptr, TRUE);
        // A press counts only when it ends on the button where it began, so sliding off cancels
        // it. When both are kNoButton the test passes, but neither branch below acts.
        if (pressed != hit)
            return 0;
        if (hit == kSipButton)
            SHSipPreference(bar->owner, port::shell::sipIsUp() ? SIP_DOWN : SIP_UP);
        else if (hit >= 0)
            pressButton(hwnd, hit);
        return 0;
    }
    case WM_KEYDOWN: {
        // Auto-repeat of a held soft key does not repeat the command.
        if (lParam & (LPARAM{1} << 30))
            return 0;
        // A soft key is a press of its button: a drop-down button opens its menu (the menu's loop closes it
        // again at the next soft key), a plain button sends its command.
        const int index = wParam == VK_TSOFT1 ? 0 : wParam == VK_TSOFT2 ? 1 : -1;
        if (index >= 0)
            pressButton(hwnd, index);
        return 0;
    }
    case TB_BUTTONCOUNT:
        return static_cast<LRESULT>(bar->buttons.size());
    case TB_GETBUTTONINFOW:
        return getButtonInfo(*bar, wParam, reinterpret_cast<TBBUTTONINFOW*>(lParam));
    case TB_SETBUTTONINFOW:
        return setButtonInfo(*bar, wParam, reinterpret_cast<const TBBUTTONINFOW*>(lParam));
    case WM_DESTROY: {
        // The menu handle is taken out first because the erase frees the Bar, after which bar
        // dangles. Destroying the menu also destroys its submenus, which the buttons' popups point
        // to.
        HMENU menu = bar->menu;
        g_bars.erase(std::remove_if(g_bars.begin(), g_bars.end(), [&](auto& b) { return b->hwnd == hwnd; }),
                     g_bars.end());
        if (menu)
            DestroyMenu(menu);
        if (g_front == hwnd)
            g_front = nullptr;
        port::shell::detail::scheduleRefresh();
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// Writes the bar's state for a dump. A window without a Bar still yields an empty object, so the
// output stays well formed.
void writeBar(HWND hwnd, port::user::DumpWriter& out) {
    out.beginObject();
    Bar* bar = findBar(hwnd);
    if (bar) {
        out.member("owner", port::user::dumpHandle(bar->owner));
        out.member("front", hwnd == g_front);
        out.key("buttons");
        out.beginArray();
        for (const Button& b : bar->buttons) {
            out.beginObject();
            out.member("text", b.text);
            out.member("command", b.command);
            out.member("dropDown", b.dropDown);
            out.member("enabled", b.enabled);
            if (b.popup) {
                out.key("menu");
                port::comctl::writeMenuItems(b.popup, out);
            }
            out.endObject();
        }
        out.endArray();
    }
    out.endObject();
}

// Fills the bar from its menu-bar resource, false when the resource or its menu is not found. The
// loaded menu belongs to the bar from here on, and each popup is looked up in it by position.
bool loadButtons(Bar& bar, HINSTANCE instance, UINT id) {
    auto tpl = port::res::findMenuBar(instance, MAKEINTRESOURCEW(id));
    if (!tpl)
        return false;
    bar.menu = LoadMenuW(instance, MAKEINTRESOURCEW(tpl->menu));
    if (!bar.menu)
        return false;
    for (const auto& t : tpl->buttons) {
        Button b;
        b.command = static_cast<int>(t.command);
        const WCHAR* text = nullptr;
        // With a buffer size of 0, LoadStringW stores a pointer to the resource text itself and
        // returns its length. That text need not be null-terminated, so it is copied by length.
        int n = LoadStringW(instance, t.labelString, reinterpret_cast<LPWSTR>(&text), 0);
        if (text && n > 0)
            b.text.assign(text, static_cast<std::size_t>(n));
        b.dropDown = t.dropDown;
        if (t.popupIndex != port::res::noPopup)
            b.popup = GetSubMenu(bar.menu, t.popupIndex);
        bar.buttons.push_back(std::move(b));
    }
    return true;
}

} // namespace

BOOL SHCreateMenuBar(SHMENUBARINFO* info) {
    if (!info || info->cbSize < sizeof(SHMENUBARINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Cleared before the remaining checks, so every later failure leaves the caller with a null
    // handle.
    info->hwndMB = nullptr;
    if (!IsWindow(info->hwndParent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Checked before g_bars is touched, since the list has no lock and belongs to one thread.
    if (!port::shell::detail::refuseOtherThreads())
        return FALSE;
    port::shell::start();
    auto bar = std::make_unique<Bar>();
    bar->owner = info->hwndParent;
    bar->flags = info->dwFlags;
    if (!(info->dwFlags & SHCMBF_EMPTYBAR) && !loadButtons(*bar, info->hInstRes, info->nToolBarId)) {
        // The error is read before DestroyMenu, which could replace it; a look-up that set none is
        // reported as a missing resource.
        DWORD error = GetLastError();
        if (bar->menu)
            DestroyMenu(bar->menu);
        SetLastError(error ? error : ERROR_RESOURCE_NAME_NOT_FOUND);
        return FALSE;
    }
    port::Screen& s = port::Screen::get();
    const int h = s.menuBarHeight();
    // raw stays valid when g_bars grows, because the vector moves the unique_ptrs and not the Bars
    // they own.
    Bar* raw = bar.get();
    g_bars.push_back(std::move(bar));
    // Owned by the owner's top-level window, so that the bar goes with it.
    HWND hwnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kBarClass, u"", WS_POPUP, 0, s.height() - h,
                                s.width(), h, port::shell::detail::topLevelOf(info->hwndParent), nullptr,
                                nullptr, nullptr);
    if (!hwnd) {
        DWORD error = GetLastError();
        if (raw->menu)
            DestroyMenu(raw->menu);
        // Removed by address, because hwnd was never stored for this entry.
        g_bars.erase(std::remove_if(g_bars.begin(), g_bars.end(), [&](auto& b) { return b.get() == raw; }),
                     g_bars.end());
        SetLastError(error);
        return FALSE;
    }
    raw->hwnd = hwnd;
    port::shell::detail::watchWindow(info->hwndParent);
    info->hwndMB = hwnd;
    port::shell::refreshChrome();
    return TRUE;
}

namespace port::shell {

HWND frontMenuBar() {
    return IsWindow(g_front) ? g_front : nullptr;
}

} // namespace port::shell

namespace port::shell::detail {

void registerMenuBarClass() {
    registerChromeClass(kBarClass, barProc);
    port::user::registerDumpContent(kBarClass, writeBar);
}

// Destroys bars without an owner, chooses the front bar and makes window visibility match. Handles
// are gathered into separate vectors before windows are destroyed, shown or hidden, because
// barProc erases from g_bars on WM_DESTROY and would invalidate a running iterator.
void updateMenuBars() {
    // A bar whose owner is gone goes too (an owner that was a child window does not take it along).
    std::vector<HWND> orphans;
    for (auto& b : g_bars)
        if (b->hwnd && !IsWindow(b->owner))
            orphans.push_back(b->hwnd);
    for (HWND h : orphans)
        DestroyWindow(h);

    HWND front = nullptr;
    // Walks from newest to oldest. With bars A, B and C, where C has SHCMBF_HIDDEN and B's owner
    // is disabled, A wins if its owner is visible and enabled; if not, the second loop takes B,
    // the newest without the flag.
    for (auto it = g_bars.rbegin(); it != g_bars.rend() && !front; ++it)
        if ((*it)->hwnd && !((*it)->flags & SHCMBF_HIDDEN) && IsWindowVisible((*it)->owner) &&
            IsWindowEnabled((*it)->owner))
            front = (*it)->hwnd;
    for (auto it = g_bars.rbegin(); it != g_bars.rend() && !front; ++it)
        if ((*it)->hwnd && !((*it)->flags & SHCMBF_HIDDEN))
            front = (*it)->hwnd;
    g_front = front;
    std::vector<HWND> bars;
    for (auto& b : g_bars)
        if (b->hwnd)
            bars.push_back(b->hwnd);
    for (HWND h : bars) {
        if (h == front) {
            // SW_SHOWNA shows the bar without activating it, so the owner keeps the activation.
            // The visibility tests skip bars that are already in the right state.
            if (!IsWindowVisible(h))
                ShowWindow(h, SW_SHOWNA);
        } else if (IsWindowVisible(h)) {
            ShowWindow(h, SW_HIDE);
        }
    }
}

// Gives the window that should receive a soft key: the front bar, or null for any other key and
// when no bar is in front.
HWND softKeyTarget(UINT virtualKey) {
    if (virtualKey != VK_TSOFT1 && virtualKey != VK_TSOFT2)
        return nullptr;
    return frontMenuBar();
}

bool isMenuBar(HWND hwnd) {
    return findBar(hwnd) != nullptr;
}

} // namespace port::shell::detail
