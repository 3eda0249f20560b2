// The frame-window base: a top-level window whose whole client area is lent to one client window, with an
// accelerator table applied by its message filter.
//
// Its map, which a frame chains to explicitly (ChainBase<CFrameWindowImpl<T>>): a size change other than
// minimising lays the client window out over the client area; a background erase is reported done without
// painting while there is a client window; the focus goes on to the client window; destruction of a frame
// that is neither a child nor a pop-up posts the quit message with 1.
#pragma once

#include "os/user/resources.h"
#include "ui/app_module.h"
#include "ui/message_loop.h"
#include "ui/window.h"

namespace ui {

template <class T> class CFrameWindowImpl : public CWindowImpl<T>, public CMessageFilter {
public:
    HWND m_hWndClient = nullptr;
    HACCEL m_hAccel = nullptr;

    ~CFrameWindowImpl() override {
        if (m_hAccel)
            DestroyAcceleratorTable(m_hAccel);
    }

    // Creates the frame, then loads accelerator table `accelerators` (0 for none) from the module.
    HWND CreateEx(HWND parent, const RECT& rect, LPCWSTR title, DWORD style, DWORD exStyle, UINT accelerators,
                  LPVOID param = nullptr) {
        HWND hwnd = this->Create(parent, rect, title, style, exStyle, nullptr, param);
        if (hwnd && accelerators && !m_hAccel)
            m_hAccel = LoadAcceleratorsW(resourceInstance(), MAKEINTRESOURCEW(accelerators));
        return hwnd;
    }

    // Moves and sizes the client window over the whole client area (no z-order change, no activation).
    void UpdateLayout() {
        if (!m_hWndClient)
            return;
        RECT r;
        ::GetClientRect(this->m_hWnd, &r);
        ::SetWindowPos(m_hWndClient, nullptr, 0, 0, r.right, r.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // The accelerators of the frame; true when one translated the message.
    BOOL PreTranslateMessage(MSG* msg) override {
        return m_hAccel && this->m_hWnd && TranslateAcceleratorW(this->m_hWnd, m_hAccel, msg);
    }

    LRESULT OnSize(UINT msg, WPARAM wParam, LPARAM, bool& handled) {
        (void)msg;
        if (wParam != SIZE_MINIMIZED)
            UpdateLayout();
        handled = false; // the frame's own size handling may follow
        return 0;
    }
    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, bool& handled) {
        handled = m_hWndClient != nullptr;
        return 1;
    }
    LRESULT OnSetFocus(UINT, WPARAM, LPARAM, bool& handled) {
        if (m_hWndClient && ::IsWindow(m_hWndClient))
            ::SetFocus(m_hWndClient);
        else
            handled = false;
        return 0;
    }
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, bool& handled) {
        if ((this->GetStyle() & (WS_CHILD | WS_POPUP)) == 0)
            PostQuitMessage(1);
        handled = false;
        return 0;
    }

    using Map = MessageMap<CFrameWindowImpl, OnMessage<WM_SIZE, &CFrameWindowImpl::OnSize>,
                           OnMessage<WM_ERASEBKGND, &CFrameWindowImpl::OnEraseBackground>,
                           OnMessage<WM_SETFOCUS, &CFrameWindowImpl::OnSetFocus>,
                           OnMessage<WM_DESTROY, &CFrameWindowImpl::OnDestroy>>;
};

} // namespace ui
