// HeadlessBackend: the screen without a window. Presenting only counts the damage; the clock is virtual;
// input comes from an idle source (the script driver) that runs whenever the program waits for input. Without
// a source, a wait moves the virtual clock on to the next timer, or blocks until another thread wakes it. A
// source that has to block (a driver waiting for the next line of standard input) waits on wakeSignal(), so
// that a message sent by another thread or process is still handled meanwhile.
#pragma once

#include "os/backend/screen.h"

#include <functional>
#include <memory>

namespace port {

class HeadlessBackend : public Backend {
public:
    using IdleSource = std::function<void(DWORD timeoutMs)>;

    explicit HeadlessBackend(IdleSource source = {});

    void present(const RECT& damage) override;
    void waitForInput(DWORD timeoutMs) override;
    void wake() override;
    bool realClock() const override { return false; }
    std::shared_ptr<WakeSignal> wakeSignal() override { return wake_; }

    void setSource(IdleSource source) { source_ = std::move(source); }
    // What has been presented: the number of presents and the union of their damage.
    int presents() const { return presents_; }
    RECT presentedArea() const { return presented_; }

private:
    IdleSource source_;
    int presents_ = 0;
    RECT presented_{0, 0, 0, 0};
    std::shared_ptr<WakeSignal> wake_ = std::make_shared<WakeSignal>();
};

} // namespace port
