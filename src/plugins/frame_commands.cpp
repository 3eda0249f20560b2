// Implements the hand-off of the frame's own commands from a view's window (frame_commands.h): the view's
// window procedure is subclassed; a WM_COMMAND that the frame keeps is first offered to the view's message
// map, and goes to the frame when the map declines it.
#include "plugins/frame_commands.h"

#include "os/user/user.h"
#include "ui/window.h"

#include <map>

namespace plugins {

namespace {

struct Watched {
    WNDPROC original = nullptr;
    IPluginFrame* frame = nullptr;
};

std::map<HWND, Watched>& watched() {
    static auto* views = new std::map<HWND, Watched>;
    return *views;
}

LRESULT viewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto it = watched().find(hwnd);
    if (it == watched().end())
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    const Watched w = it->second;
    if (msg == WM_NCDESTROY) {
        watched().erase(it);
        if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC)) == viewProc)
            SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(w.original));
        return CallWindowProcW(w.original, hwnd, msg, wParam, lParam);
    }
    if (msg == WM_COMMAND && w.frame->KeepsCommand(LOWORD(wParam))) {
        // A view that acts on the command itself keeps it (the home view opens the About box on its own).
        if (ui::CWindowImplRoot* object = ui::detail::boundObject(hwnd)) {
            LRESULT result = 0;
            if (object->ProcessWindowMessage(hwnd, msg, wParam, lParam, result))
                return result;
        }
        // Posted, as the frame posts what it passes on: the bar's handling returns before the frame acts.
        if (HWND frame = w.frame->GetFrameWindow())
            PostMessageW(frame, WM_COMMAND, wParam, lParam);
        return 0;
    }
    return CallWindowProcW(w.original, hwnd, msg, wParam, lParam);
}

} // namespace

void handFrameCommandsOn(HWND view, IPluginFrame& frame) {
    if (!IsWindow(view) || watched().count(view))
        return;
    auto original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(view, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(viewProc)));
    if (original)
        watched()[view] = Watched{original, &frame};
}

} // namespace plugins
