// WakeSignal: a wake-up that any thread can give and one waiting thread takes. A wake given while nobody
// waits is kept for the next wait, so that a wake between a last look and the wait is never lost; at worst a
// wait returns once without need.
#pragma once

#include <condition_variable>
#include <mutex>

namespace port {

class WakeSignal {
public:
    void notify() {
        {
            std::lock_guard lock(mutex_);
            pending_ = true;
        }
        changed_.notify_all();
    }
    // Blocks until a wake is pending, and takes it.
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return pending_; });
        pending_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool pending_ = false;
};

} // namespace port
