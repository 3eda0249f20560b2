// Acting inside a modal loop from a test: steps that run one at a time whenever the thread is idle (a modal
// loop waits for input), from a thread timer on the port clock. Once the steps run out the timer goes, and a
// loop that still waits then finds no input.
#pragma once

#include "os/user/user.h"

#include <deque>
#include <functional>
#include <utility>

namespace tess::test {

class IdleSteps {
public:
    explicit IdleSteps(std::deque<std::function<void()>> steps) : steps_(std::move(steps)) {
        current() = this;
        id_ = SetTimer(nullptr, 0, 1, &IdleSteps::tick);
    }
    ~IdleSteps() {
        KillTimer(nullptr, id_);
        current() = nullptr;
    }
    IdleSteps(const IdleSteps&) = delete;
    IdleSteps& operator=(const IdleSteps&) = delete;
    bool finished() const { return steps_.empty(); }

private:
    static IdleSteps*& current() {
        static IdleSteps* s = nullptr;
        return s;
    }
    static void tick(HWND, UINT, UINT_PTR id, DWORD) {
        IdleSteps* s = current();
        if (!s || s->steps_.empty()) {
            KillTimer(nullptr, id);
            return;
        }
        auto step = std::move(s->steps_.front());
        s->steps_.pop_front();
        step();
    }
    std::deque<std::function<void()>> steps_;
    UINT_PTR id_ = 0;
};

} // namespace tess::test
