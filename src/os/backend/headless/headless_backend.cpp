// Implements HeadlessBackend (headless_backend.h).
#include "os/backend/headless/headless_backend.h"

#include "os/kernel/clock.h"

#include <algorithm>

namespace port {

HeadlessBackend::HeadlessBackend(IdleSource source) : source_(std::move(source)) {
    // Time now moves when the clock is advanced, which lets waitForInput pass a timeout without
    // sleeping.
    clock::setVirtual(true);
}

void HeadlessBackend::present(const RECT& damage) {
    // The first rectangle is copied, since a union with the initial value could stretch the
    // bounds. Later ones widen it: 10..20 joined with 5..12 gives 5..20.
    if (presents_ == 0) {
        presented_ = damage;
    } else {
        presented_.left = std::min(presented_.left, damage.left);
        presented_.top = std::min(presented_.top, damage.top);
        presented_.right = std::max(presented_.right, damage.right);
        presented_.bottom = std::max(presented_.bottom, damage.bottom);
    }
    ++presents_;
}

void HeadlessBackend::waitForInput(DWORD timeoutMs) {
    // A source takes over the whole wait, including advancing the clock.
    if (source_) {
        source_(timeoutMs);
        return;
    }
    if (timeoutMs != INFINITE) {
        clock::advance(timeoutMs);
        return;
    }
    // With no source and no timer due, only wake() ends this wait.
    wake_->wait();
}

void HeadlessBackend::wake() {
    wake_->notify();
}

} // namespace port
