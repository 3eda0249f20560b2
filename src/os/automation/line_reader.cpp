// Implements LineReader (line_reader.h).
#include "os/automation/line_reader.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace port::automation {

// Hands over lines of a blocking stream one at a time, through state guarded by one mutex. request
// sets asked and, on its first call, starts the thread; the thread reads a line, stores it with
// its outcome, sets arrived and notifies; take collects it and clears asked, which lets the next
// request start another read. Both sides hold this state by shared_ptr, so the detached thread can
// outlive the LineReader.
struct LineReader::Shared {
    explicit Shared(std::istream& in) : input(in) {}
    std::istream& input;
    std::mutex mutex;
    std::condition_variable changed;
    bool asked = false;   // the driver wants a line
    bool arrived = false; // the reader has finished reading it
    Status outcome = Status::Pending;
    std::string line;
    std::shared_ptr<WakeSignal> wake;
    bool started = false;
};

LineReader::LineReader(std::istream& input) : shared_(std::make_shared<Shared>(input)) {}

void LineReader::request(std::shared_ptr<WakeSignal> wake) {
    std::shared_ptr<Shared> s = shared_;
    {
        std::lock_guard lock(s->mutex);
        // Replaced even while a request is open, so the latest caller's signal is the one
        // notified.
        s->wake = std::move(wake);
        if (s->asked)
            return;
        s->asked = true;
        s->arrived = false;
        if (s->started) {
            s->changed.notify_all();
            return;
        }
        s->started = true;
    }
    std::thread([s] {
        std::unique_lock lock(s->mutex);
        for (;;) {
            s->changed.wait(lock, [&] { return s->asked && !s->arrived; });
            // Reading happens unlocked; otherwise take and request would block for as long as the
            // stream does.
            lock.unlock();
            std::string line;
            Status outcome = Status::Line;
            // A last line without a newline still counts as a line; the end is reported by the
            // read after it.
            if (!std::getline(s->input, line))
                outcome = s->input.bad() ? Status::Error : Status::End;
            lock.lock();
            s->line = std::move(line);
            s->outcome = outcome;
            s->arrived = true;
            std::shared_ptr<WakeSignal> wake = s->wake;
            s->changed.notify_all();
            if (wake)
                wake->notify();
            if (outcome != Status::Line)
                return; // nothing more will come
        }
    }).detach();
}

LineReader::Status LineReader::take(std::string& line) {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->asked || !shared_->arrived)
        return Status::Pending;
    Status outcome = shared_->outcome;
    line = std::move(shared_->line);
    // After the end or an error, every later request answers the same at once.
    if (outcome == Status::Line)
        shared_->asked = false;
    return outcome;
}

LineReader::Status LineReader::waitAndTake(std::string& line) {
    {
        std::unique_lock lock(shared_->mutex);
        // Testing asked as well keeps a call without a request from waiting forever; take then
        // answers Pending.
        shared_->changed.wait(lock, [&] { return !shared_->asked || shared_->arrived; });
    }
    return take(line);
}

} // namespace port::automation
