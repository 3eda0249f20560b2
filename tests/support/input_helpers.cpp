#include "support/input_helpers.h"

#include "os/kernel/clock.h"
#include "os/user/input.h"
#include "os/user/user.h"
#include "support/message_recorder.h"

#include <gtest/gtest.h>

namespace tess::test {

int pump() {
    // Far more messages than any test sends: reaching it means that the queue refills itself forever.
    constexpr int runaway = 100000;
    int n = 0;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // A quit belongs to the code under test's own loop; put it back for that loop to see.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        dispatchRecorded(msg);
        if (++n >= runaway) {
            ADD_FAILURE() << "the message queue never became idle";
            break;
        }
    }
    return n;
}

void advance(DWORD ms) {
    pump();
    for (DWORD i = 0; i < ms; ++i) {
        port::clock::advance(1);
        pump();
    }
}

void press(int x, int y) {
    port::input::stylusDown(x, y);
    pump();
}

void move(int x, int y) {
    port::input::stylusMove(x, y);
    pump();
}

void release(int x, int y) {
    port::input::stylusUp(x, y);
    pump();
}

void tap(int x, int y) {
    press(x, y);
    release(x, y);
}

void drag(int x1, int y1, int x2, int y2, DWORD ms, int steps) {
    press(x1, y1);
    if (steps < 1)
        steps = 1;
    for (int i = 1; i <= steps; ++i) {
        advance(ms / static_cast<DWORD>(steps));
        move(x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps);
    }
    release(x2, y2);
}

void key(UINT virtualKey, bool shift, bool control) {
    if (shift)
        port::input::keyDown(VK_SHIFT);
    if (control)
        port::input::keyDown(VK_CONTROL);
    port::input::keyDown(virtualKey);
    pump();
    port::input::keyUp(virtualKey);
    if (control)
        port::input::keyUp(VK_CONTROL);
    if (shift)
        port::input::keyUp(VK_SHIFT);
    pump();
}

} // namespace tess::test
