// The window system's side of the backends' input interface (os/backend/input_sink.h).
#include "os/user/input.h"
#include "os/user/user.h"

#include <vector>

namespace port::input {

namespace {
// Passes a backend's stylus, key and character events unchanged to the port::input functions that
// route them, and turns a close request into posted window messages.
class WindowSystemInput final : public InputSink {
public:
    void stylusDown(int x, int y) override { input::stylusDown(x, y); }
    void stylusMove(int x, int y) override { input::stylusMove(x, y); }
    void stylusUp(int x, int y) override { input::stylusUp(x, y); }
    void keyDown(UINT virtualKey) override { input::keyDown(virtualKey); }
    void keyUp(UINT virtualKey) override { input::keyUp(virtualKey); }
    void character(WCHAR c) override { input::character(c); }

    void closeRequested() override {
        // Collects the windows first and posts afterwards, so the walk along the sibling chain is
        // over before any message goes out.
        std::vector<HWND> targets;
        for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
            if (IsWindowVisible(w))
                targets.push_back(w);
        // With no visible window to take WM_CLOSE, the quit message goes out instead, with exit
        // code 0.
        if (targets.empty()) {
            PostQuitMessage(0);
            return;
        }
        for (HWND w : targets)
            if (IsWindow(w))
                (void)PostMessageW(w, WM_CLOSE, 0, 0);
    }
};
} // namespace

InputSink& windowSystemInput() {
    // Created on the first call; later calls return the same object.
    static WindowSystemInput sink;
    return sink;
}

} // namespace port::input
