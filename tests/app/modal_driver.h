// Acting inside a modal loop from a test: a hidden window of the test's thread receives a posted message and
// runs the queued step, so the step runs once the modal dialog is up and its loop dispatches.
#pragma once

#include "os/user/user.h"

#include <functional>
#include <utility>

namespace app_test {

class ModalDriver {
public:
    ModalDriver() {
        static const bool registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = &ModalDriver::procedure;
            wc.lpszClassName = u"AppTestModalDriver";
            return RegisterClassW(&wc) != 0;
        }();
        if (registered)
            window_ = CreateWindowExW(0, u"AppTestModalDriver", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                      nullptr, nullptr);
    }
    ~ModalDriver() {
        if (window_)
            DestroyWindow(window_);
    }
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    // Runs `step` at the next dispatch of the thread's queue; the active window is then the modal dialog.
    void onNextDispatch(std::function<void()> step) {
        step_() = std::move(step);
        PostMessageW(window_, kRun, 0, 0);
    }

private:
    static constexpr UINT kRun = WM_APP + 0x41;

    static std::function<void()>& step_() {
        static std::function<void()> step;
        return step;
    }
    static LRESULT procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == kRun) {
            auto step = std::move(step_());
            step_() = nullptr;
            if (step)
                step();
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }

    HWND window_ = nullptr;
};

} // namespace app_test
