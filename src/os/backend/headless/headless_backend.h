// HeadlessBackend: the screen without a window. Presenting only counts the damage; the clock is virtual;
// input comes from an idle source (the script driver) that runs whenever the program waits for input. Without
// a source, a wait moves the virtual clock on to the next timer, or blocks until another thread wakes it.
#pragma once

#include "os/backend/screen.h"

#include <condition_variable>
#include <functional>
#include <mutex>

namespace port {

class HeadlessBackend : public Backend {
public:
    using IdleSource = std::function<void(DWORD timeoutMs)>;

    explicit HeadlessBackend(IdleSource source = {});

    void present(const RECT& damage) override;
    void waitForInput(DWORD timeoutMs) override;
    void wake() override;
    bool realClock() const override { return false; }

    void setSource(IdleSource source) { source_ = std::move(source); }
    // What has been presented: the number of presents and the union of their damage.
    int presents() const { return presents_; }
    RECT presentedArea() const { return presented_; }

private:
    IdleSource source_;
    int presents_ = 0;
    RECT presented_{0, 0, 0, 0};
    std::mutex mutex_;
    std::condition_variable woken_;
    bool wakePending_ = false;
};

} // namespace port
