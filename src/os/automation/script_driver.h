// ScriptDriver: runs a script one step at a time from inside the backend's waitForInput, that is exactly when
// the program is idle, whichever loop (the main loop, a modal dialog's, a popup menu's, a tap-and-hold wait)
// is waiting. Each command becomes steps (a stylus or key event, a typed character, a stretch of virtual
// time, an action such as dump); one step runs per call, so that the program handles each event before the
// next, and virtual time never jumps past a due timer.
//
// At the end of the script the driver closes the program (destroys the top-level windows and posts the quit
// message) with exit status 0; a bad line prints "NAME:LINE: message" on standard error (NAME is the script
// file, "-" for standard input; the text of the line is shown with invalid UTF-8 and control characters
// escaped) and closes it with status 2. At a terminal (with the prompt) a bad line only prints its message
// and the prompt comes back; "help" lists the commands there and "quit" ends the run as the end of input
// does.
#pragma once

#include "os/automation/line_reader.h"
#include "os/automation/script_command.h"
#include "os/kernel/types.h"

#include <deque>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace port::automation {

class ScriptDriver {
public:
    // Exit status of a script that has a bad line (or a command that fails).
    static constexpr int kBadLine = 2;
    // A move of the stylus every this many milliseconds of a drag.
    static constexpr int kDragStepMs = 10;

    // Reads commands from `input`, a line at a time, when it needs the next one. With `prompt`, writes a
    // prompt to `output` before each line (an interactive terminal). Standard input that is not a file (a
    // terminal or a pipe) is read on a thread of its own: while the driver waits for the next line, the
    // backend's wake() still lets the program handle what other threads and processes send it. `output` also
    // receives dumps without a file, `errors` the messages of bad lines.
    // `name` names the script in the messages of bad lines.
    ScriptDriver(std::istream& input, bool prompt, std::ostream& output, std::ostream& errors,
                 std::string name = "script");
    // Owns the stream (a script file).
    ScriptDriver(std::unique_ptr<std::istream> input, bool prompt, std::ostream& output, std::ostream& errors,
                 std::string name = "script");

    // One step; called by the backend when the program is idle and its next timer is due in `timeoutMs`.
    void idle(DWORD timeoutMs);

    // The script's exit status once it has ended (0, or kBadLine), empty while it runs.
    std::optional<int> exitStatus() const { return status_; }
    // The number of the line being run (1-based, 0 before the first).
    int lineNumber() const { return line_; }

private:
    struct Step {
        enum Kind { Down, Move, Up, KeyDown, KeyUp, Char, Advance, Action } kind = Action;
        int x = 0;
        int y = 0;
        UINT key = 0;
        DWORD ms = 0;
        std::function<bool(std::string& error)> action;
    };

    void step(DWORD timeoutMs);
    bool readCommand();
    LineReader::Status nextLine(std::string& line);
    void expand(const ScriptCommand& cmd);
    void runStep(DWORD timeoutMs);
    bool runAction(const ScriptCommand& cmd, std::string& error);
    void fail(const std::string& message);
    void finish(int status);

    std::unique_ptr<std::istream> owned_;
    std::istream& input_;
    std::unique_ptr<LineReader> reader_;
    bool lineAsked_ = false;
    bool prompt_;
    std::ostream& output_;
    std::ostream& errors_;
    std::string name_;
    std::deque<Step> steps_;
    std::optional<int> status_;
    int line_ = 0;
    int zeroTimeouts_ = 0;
    int callsAfterEnd_ = 0;
};

} // namespace port::automation
