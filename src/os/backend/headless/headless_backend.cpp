// Implements HeadlessBackend (headless_backend.h).
#include "os/backend/headless/headless_backend.h"

#include "os/kernel/clock.h"

#include <algorithm>

namespace port {

HeadlessBackend::HeadlessBackend(IdleSource source) : source_(std::move(source)) {
    clock::setVirtual(true);
}

void HeadlessBackend::present(const RECT& damage) {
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
    if (source_) {
        source_(timeoutMs);
        return;
    }
    if (timeoutMs != INFINITE) {
        clock::advance(timeoutMs);
        return;
    }
    // A wake that came before this call is kept, so that a post between the window system's last look at the
    // queue and this wait is not lost; at worst the wait returns once without need.
    std::unique_lock lock(mutex_);
    woken_.wait(lock, [this] { return wakePending_; });
    wakePending_ = false;
}

void HeadlessBackend::wake() {
    {
        std::lock_guard lock(mutex_);
        wakePending_ = true;
    }
    woken_.notify_all();
}

} // namespace port
