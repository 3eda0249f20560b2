// The plug-in view interface and its common base.
//
// IPluginView is what the main frame, the plug-in manager and the home view know of a view: its operations
// stay in this order, and nothing reaches a view by its concrete type. PluginViewBase<T> implements it for a
// concrete view class T that is also a window of the class library (a CWindowImpl<T> for a plain window, a
// CDialogImpl<T> for a view made from a dialog template): the base knows T, so it reaches T's window and
// T's creation routine without a second interface.
#pragma once

#include "os/gdi/gdi.h"
#include "os/kernel/types.h"
#include "os/user/dialog.h"
#include "os/user/user.h"
#include "ui/dialog_impl.h"
#include "ui/window.h"

#include <concepts>

namespace plugins {

// Both names hold at most this many code units, the terminator included.
constexpr int kViewTextSize = 260;

class IPluginView {
public:
    virtual ~IPluginView() = default;

    // The active view's first look at a queued message; true when the view consumed it.
    virtual bool PreTranslateMessage(MSG* msg) {
        (void)msg;
        return false;
    }
    // The view's window; null while it does not exist.
    virtual HWND GetViewWindow() = 0;
    // The label the home view lists the view under; the text lives inside the view for its whole life.
    virtual LPCWSTR GetDisplayName() = 0;
    // The name the manager registers and finds the view under; it lives as long as the view and stays put.
    virtual LPCWSTR GetName() = 0;
    // The 32 x 32 icon; null keeps the view out of the home view.
    virtual HBITMAP GetIcon() = 0;
    // Makes the view's window as a child of `parent`; null when the platform refuses it.
    virtual HWND CreateView(HWND parent) = 0;
};

// Copies `text` into `field`, keeping at most kViewTextSize - 1 characters; a null text changes nothing.
void copyViewText(WCHAR (&field)[kViewTextSize], LPCWSTR text);

template <class T> class PluginViewBase : public IPluginView {
public:
    PluginViewBase() = default;
    PluginViewBase(const PluginViewBase&) = delete;
    PluginViewBase& operator=(const PluginViewBase&) = delete;
    // The view owns its icon for its whole life.
    ~PluginViewBase() override {
        if (icon)
            DeleteObject(icon);
    }

    // Dialog views let the dialog manager move between their controls (Tab, arrows, Enter); plain windows
    // leave every message to the loop.
    bool PreTranslateMessage(MSG* msg) override {
        if constexpr (std::derived_from<T, ui::CDialogImplRoot>) {
            HWND window = view().m_hWnd;
            return window && IsDialogMessageW(window, msg);
        } else {
            (void)msg;
            return false;
        }
    }
    HWND GetViewWindow() override { return view().m_hWnd; }
    LPCWSTR GetDisplayName() override { return displayName; }
    LPCWSTR GetName() override { return name; }
    HBITMAP GetIcon() override { return icon; }
    // A dialog view is made modeless from its template; a plain window with the default position and size
    // (the manager places and shows it).
    HWND CreateView(HWND parent) override {
        if constexpr (std::derived_from<T, ui::CDialogImplRoot>) {
            return view().Create(parent);
        } else {
            RECT rect{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};
            return view().Create(parent, rect, nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS);
        }
    }

    void SetDisplayName(LPCWSTR text) { copyViewText(displayName, text); }
    void SetName(LPCWSTR text) { copyViewText(name, text); }

protected:
    WCHAR name[kViewTextSize] = {};
    WCHAR displayName[kViewTextSize] = {};
    // Set once by the concrete view's constructor; deleted with the view.
    HBITMAP icon = nullptr;

private:
    T& view() { return static_cast<T&>(*this); }
};

} // namespace plugins
