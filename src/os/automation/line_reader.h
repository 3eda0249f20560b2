// LineReader: reads lines of a stream that may block (standard input on a terminal or a pipe) on a thread of
// its own, one line each time the driver asks for one, so that the user-interface thread can wait for the
// line and still be woken for other work (a message that another thread or process sends). The thread is
// detached and keeps what it shares with the driver alive; the stream must live for the rest of the process
// (standard input does).
#pragma once

#include "os/backend/wake_signal.h"

#include <istream>
#include <memory>
#include <string>

namespace port::automation {

class LineReader {
public:
    enum class Status { Line, Pending, End, Error };

    explicit LineReader(std::istream& input);

    // Asks for the next line unless it was asked already; `wake` (may be null) is notified when it arrives.
    void request(std::shared_ptr<WakeSignal> wake);
    // The line asked for, if it has arrived (Line), or Pending, or the end of the stream, or a read error.
    // A taken line or outcome ends the request.
    Status take(std::string& line);
    // Blocks until the line asked for has arrived, then takes it.
    Status waitAndTake(std::string& line);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace port::automation
