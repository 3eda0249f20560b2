// Starting the port for the executable, in two steps. startPort: the script file, the screen at the asked
// size and density, and the meeting place of the copies on the device. startFirstCopy, once the program knows
// that it is the first copy: the device's services, then the backend (an SDL2 window, or headless when asked,
// when a script runs, or when there is no display), and on the headless backend the script driver that reads
// the script file or standard input. A second copy thus ends without touching the device or showing anything.
#pragma once

#include "app/options.h"

#include <memory>
#include <optional>
#include <string>

namespace port::automation {
class ScriptDriver;
}

namespace app {

class PortSession {
public:
    ~PortSession();
    // The process's exit status: the script's when it has ended (0 at its end, 2 for a bad line), otherwise
    // the program's own.
    int exitStatus(int programStatus) const;
    bool headless() const { return headless_; }
    void startFirstCopy();

private:
    friend std::unique_ptr<PortSession> startPort(const Options& options, std::string& error);
    PortSession() = default;
    Options options_;
    bool started_ = false;
    bool headless_ = true;
    std::shared_ptr<port::automation::ScriptDriver> driver_;
};

// Null with `error` set (one line) when the port cannot start, for example when the script file cannot be
// opened.
std::unique_ptr<PortSession> startPort(const Options& options, std::string& error);

} // namespace app
