// Windows of the class library: CWindow, a non-owning handle with typed senders of the common calls;
// CWindowImplRoot, the part that binds a C++ object to its window and routes its messages through the map;
// CWindowImpl<T>, which registers T's window class and creates, subclasses or superclasses windows of it.
//
// Binding. Create() hands the object to the window procedure of the class, which binds it on the window's
// first message (WM_NCCREATE), so the map sees every message of the window. SubclassWindow() takes over an
// existing window's procedure and keeps the old one for default processing. A window's last message
// (WM_NCDESTROY) unbinds the object and calls OnFinalMessage; an object destroyed before its window unbinds
// itself (and gives a subclassed window its procedure back), so no message reaches a dead object.
//
// Default processing: the superclass's or the subclassed window's procedure when there is one, otherwise
// DefWindowProcW.
#pragma once

#include "os/kernel/types.h"
#include "os/user/user.h"
#include "ui/message_map.h"

#include <string>
#include <typeinfo>

namespace ui {

class CWindow {
public:
    HWND m_hWnd = nullptr;

    CWindow(HWND hwnd = nullptr) : m_hWnd(hwnd) {}
    CWindow& operator=(HWND hwnd) {
        m_hWnd = hwnd;
        return *this;
    }
    operator HWND() const { return m_hWnd; }

    void Attach(HWND hwnd) { m_hWnd = hwnd; }
    HWND Detach() {
        HWND h = m_hWnd;
        m_hWnd = nullptr;
        return h;
    }
    BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
    BOOL DestroyWindow() {
        if (!::DestroyWindow(m_hWnd))
            return FALSE;
        m_hWnd = nullptr;
        return TRUE;
    }

    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendMessageW(m_hWnd, msg, wParam, lParam);
    }
    BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::PostMessageW(m_hWnd, msg, wParam, lParam);
    }
    BOOL ShowWindow(int cmdShow) const { return ::ShowWindow(m_hWnd, cmdShow); }
    BOOL UpdateWindow() const { return ::UpdateWindow(m_hWnd); }
    BOOL Invalidate(BOOL erase = TRUE) const { return ::InvalidateRect(m_hWnd, nullptr, erase); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL EnableWindow(BOOL enable = TRUE) const { return ::EnableWindow(m_hWnd, enable); }
    HWND SetFocus() const { return ::SetFocus(m_hWnd); }
    HWND GetParent() const { return ::GetParent(m_hWnd); }
    CWindow GetDlgItem(int id) const { return CWindow(::GetDlgItem(m_hWnd, id)); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }
    BOOL GetClientRect(LPRECT rect) const { return ::GetClientRect(m_hWnd, rect); }
    BOOL GetWindowRect(LPRECT rect) const { return ::GetWindowRect(m_hWnd, rect); }
    BOOL SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) const {
        return ::SetWindowPos(m_hWnd, insertAfter, x, y, cx, cy, flags);
    }
    BOOL SetWindowPos(HWND insertAfter, const RECT& r, UINT flags) const {
        return ::SetWindowPos(m_hWnd, insertAfter, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
    }
    BOOL MoveWindow(const RECT& r, BOOL repaint = TRUE) const {
        return ::MoveWindow(m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, repaint);
    }
    BOOL SetWindowText(LPCWSTR text) const { return ::SetWindowTextW(m_hWnd, text); }
    // The whole text; empty for a bad window.
    std::u16string GetWindowText() const;
    HFONT GetFont() const { return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)); }
    void SetFont(HFONT font, BOOL redraw = TRUE) const {
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
    }
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse) const { return ::SetTimer(m_hWnd, id, elapse, nullptr); }
    BOOL KillTimer(UINT_PTR id) const { return ::KillTimer(m_hWnd, id); }
};

// A window class as CWindowImpl<T> registers it: T may declare `static WindowClassInfo GetWndClassInfo()`.
struct WindowClassInfo {
    std::u16string name; // empty: a name made from the C++ class
    UINT style = 0;
    HBRUSH background = nullptr;
    HCURSOR cursor = nullptr;
    HICON icon = nullptr;
    // A registered class to take the procedure from (superclassing); empty for none.
    std::u16string superClass;
};

class CWindowImplRoot : public CWindow, public CMessageMap {
public:
    CWindowImplRoot() = default;
    CWindowImplRoot(const CWindowImplRoot&) = delete;
    CWindowImplRoot& operator=(const CWindowImplRoot&) = delete;
    ~CWindowImplRoot() override;

    // Default processing of the message being handled (see the header comment).
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // Takes over an existing window; false when it is bad or already bound to an object.
    BOOL SubclassWindow(HWND hwnd);
    // Gives a subclassed window its procedure back; returns the window.
    HWND UnsubclassWindow();

    // Called after the window's last message; the object may delete itself here.
    virtual void OnFinalMessage(HWND) {}

    // Routing, used by the library's window and dialog procedures.
    LRESULT routeWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

protected:
    WNDPROC superProc_ = nullptr;
    bool subclassed_ = false;
    bool dialog_ = false;

    friend struct Binder;
};

namespace detail {
// The class's atom (registering it on first use) and the procedure it superclasses; 0 on failure.
ATOM registerClass(const WindowClassInfo& info, const char* cppName, WNDPROC& superProc);
HWND createBound(CWindowImplRoot* object, ATOM atom, WNDPROC superProc, HWND parent, const RECT& rect,
                 LPCWSTR name, DWORD style, DWORD exStyle, HMENU menuOrId, LPVOID param);
// The object bound to a window, or null.
CWindowImplRoot* boundObject(HWND hwnd);
} // namespace detail

template <class T> class CWindowImpl : public CWindowImplRoot {
public:
    static WindowClassInfo GetWndClassInfo() { return {}; }

    HWND Create(HWND parent, const RECT& rect, LPCWSTR name = nullptr, DWORD style = 0, DWORD exStyle = 0,
                HMENU menuOrId = nullptr, LPVOID param = nullptr) {
        WNDPROC super = nullptr;
        ATOM atom = detail::registerClass(T::GetWndClassInfo(), typeid(T).name(), super);
        if (!atom)
            return nullptr;
        return detail::createBound(this, atom, super, parent, rect, name, style, exStyle, menuOrId, param);
    }

    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        return processMap(static_cast<T&>(*this), hwnd, msg, wParam, lParam, result);
    }
};

} // namespace ui
