// The start-up check that keeps one copy of the program running. The name is string 128, which is also the
// main frame's class: a second copy finds the first one's window by it, hands over its command line and
// brings it to the front.
#pragma once

#include "os/kernel/types.h"

namespace app {

struct SingleInstanceOutcome {
    enum class Kind {
        // This is the first copy: go on starting.
        GoOn,
        // The other copy was found and brought to the front: end with exit code 1.
        Activated,
        // The check itself failed, or another copy holds the name but never answered: end with `code`.
        Failed,
    };
    Kind kind = Kind::GoOn;
    HRESULT code = S_OK;
    // For a failure, what went wrong, in words for the one line that the program prints.
    const char* reason = "";
};

// How many times the check looks for the other copy, and the pause when its window is not there yet (real
// time when the other copy is another process; on the port's clock, virtual under tests, within one process).
inline constexpr int kSingleInstanceAttempts = 25;
inline constexpr DWORD kSingleInstancePauseMs = 100;

SingleInstanceOutcome checkSingleInstance(HINSTANCE instance, LPCWSTR commandLine);

// The process's exit code for an outcome that ends the start-up (1 for Activated, the failure code for
// Failed).
int exitCodeOf(const SingleInstanceOutcome& outcome);

} // namespace app
