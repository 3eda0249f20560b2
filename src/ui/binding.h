// The library's inner access to the binding of objects and windows, shared by its window and dialog sources.
#pragma once

#include "ui/window.h"

namespace ui {

struct Binder {
    static void bind(CWindowImplRoot& object, HWND hwnd, WNDPROC superProc, bool dialog);
    static void unbind(CWindowImplRoot& object);
    // Unbinds after the window's last message and calls OnFinalMessage.
    static void finish(CWindowImplRoot& object, HWND hwnd);
    static WNDPROC libraryWindowProc();
};

} // namespace ui
