// Implements ScriptDriver (script_driver.h).
#include "os/automation/script_driver.h"

#include "os/automation/dump.h"
#include "os/automation/png_file.h"
#include "os/backend/screen.h"
#include "os/kernel/clock.h"
#include "os/kernel/text.h"
#include "os/shell/file_answer.h"
#include "os/user/input.h"
#include "os/user/user.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace port::automation {

namespace {
// When a program keeps running after the script closed it (a window that refuses to go), the driver ends the
// process itself after this many idle calls, so that a script never hangs.
constexpr int kMaxCallsAfterEnd = 1000;
// A timer reported as due now is normally handled before the next idle call; if the program keeps reporting
// it (a timer it does not handle), time moves on by a millisecond so that a wait still ends.
constexpr int kMaxZeroTimeouts = 3;

// The commands, as "help" lists them at the prompt.
constexpr const char* kHelpText =
    "commands (coordinates in screen pixels, times in milliseconds):\n"
    "  tap X Y | press X Y | move X Y | release X Y | drag X1 Y1 X2 Y2 MS | hold X Y [MS]\n"
    "  key NAME      up down left right return tab escape backspace softleft softright, a letter or\n"
    "                a digit, after ctrl+ and/or shift+\n"
    "  type TEXT | wait MS | command ID | answer-file PATH|cancel\n"
    "  screenshot FILE | dump [FILE]\n"
    "  help          this list\n"
    "  quit          end the run\n";

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

// The message with what it quotes of the line made safe to print: valid UTF-8 stays as it is, other bytes
// and control characters become \xHH.
std::string printable(std::string_view text) {
    std::string out;
    auto escape = [&](unsigned char c) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            escape(c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The length of a well-formed sequence starting here, 0 when it is not one.
        std::size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                             : c >= 0xE0 && c <= 0xEF ? 3
                             : c >= 0xF0 && c <= 0xF4 ? 4
                                                      : 0;
        if (length && i + length <= text.size()) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            bool ok = (c != 0xE0 || second >= 0xA0) && (c != 0xED || second < 0xA0) &&
                      (c != 0xF0 || second >= 0x90) && (c != 0xF4 || second < 0x90);
            for (std::size_t k = 1; k < length && ok; ++k)
                ok = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            if (ok) {
                out.append(text.substr(i, length));
                i += length;
                continue;
            }
        }
        escape(c);
        ++i;
    }
    return out;
}

void closeProgram(int status) {
    std::vector<HWND> topLevel;
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        topLevel.push_back(w);
        if (topLevel.size() > 100000)
            break;
    }
    for (HWND w : topLevel)
        if (IsWindow(w))
            (void)DestroyWindow(w);
    PostQuitMessage(status);
}
} // namespace

ScriptDriver::ScriptDriver(std::istream& input, bool prompt, std::ostream& output, std::ostream& errors,
                           std::string name)
    : input_(input), prompt_(prompt), output_(output), errors_(errors), name_(std::move(name)) {
    // A file reads at once and stays on the user-interface thread; anything else may block for as long as
    // the person or the program at the other end takes.
    struct stat st {};
    if (&input == &std::cin && !(::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)))
        reader_ = std::make_unique<LineReader>(input);
}

ScriptDriver::ScriptDriver(std::unique_ptr<std::istream> input, bool prompt, std::ostream& output,
                           std::ostream& errors, std::string name)
    : owned_(std::move(input)), input_(*owned_), prompt_(prompt), output_(output), errors_(errors),
      name_(std::move(name)) {}

void ScriptDriver::idle(DWORD timeoutMs) {
    // The window system calls this through the backend: nothing may escape into it.
    try {
        step(timeoutMs);
    } catch (const std::exception& e) {
        fail(std::string("internal error: ") + e.what());
    } catch (...) {
        fail("internal error");
    }
}

void ScriptDriver::step(DWORD timeoutMs) {
    if (status_) {
        // Still idle after the close: post the quit again (a loop may have eaten it), and in the end stop.
        if (++callsAfterEnd_ > kMaxCallsAfterEnd) {
            output_.flush();
            errors_.flush();
            std::fflush(nullptr);
            std::_Exit(*status_);
        }
        PostQuitMessage(*status_);
        return;
    }
    if (steps_.empty() && !readCommand())
        return;
    if (!steps_.empty())
        runStep(timeoutMs);
}

bool ScriptDriver::readCommand() {
    std::string line;
    for (;;) {
        LineReader::Status got = nextLine(line);
        if (got == LineReader::Status::Pending)
            return false;
        if (got != LineReader::Status::Line) {
            if (prompt_)
                output_ << "\n";
            // A read error is not the end of the script.
            if (got == LineReader::Status::Error) {
                ++line_;
                fail("cannot read the script");
                finish(kBadLine);
            } else {
                finish(0);
            }
            return false;
        }
        ++line_;
        if (prompt_ && (trimmed(line) == "help" || trimmed(line) == "quit")) {
            if (trimmed(line) == "quit") {
                finish(0);
                return false;
            }
            output_ << kHelpText;
            output_.flush();
            continue;
        }
        ParsedLine parsed = parseScriptLine(line);
        if (!parsed.ok()) {
            fail(parsed.error);
            if (prompt_)
                continue;
            return false;
        }
        if (parsed.command) {
            expand(*parsed.command);
            return true;
        }
    }
}

LineReader::Status ScriptDriver::nextLine(std::string& line) {
    if (!reader_ || !lineAsked_) {
        if (prompt_) {
            output_ << "tessarine> ";
            output_.flush();
        }
    }
    if (!reader_) {
        if (std::getline(input_, line))
            return LineReader::Status::Line;
        return input_.bad() ? LineReader::Status::Error : LineReader::Status::End;
    }
    std::shared_ptr<WakeSignal> wake;
    if (Backend* backend = Screen::get().backend())
        wake = backend->wakeSignal();
    if (!lineAsked_) {
        reader_->request(wake);
        lineAsked_ = true;
    }
    LineReader::Status got = reader_->take(line);
    if (got == LineReader::Status::Pending) {
        // Either the line arrives or the program has something else to do first; in that case the window
        // system handles it and comes back here at its next idle moment.
        if (wake) {
            wake->wait();
            got = reader_->take(line);
        } else {
            got = reader_->waitAndTake(line);
        }
    }
    if (got != LineReader::Status::Pending)
        lineAsked_ = false;
    return got;
}

void ScriptDriver::expand(const ScriptCommand& cmd) {
    auto stylus = [&](Step::Kind kind, int x, int y) {
        Step s;
        s.kind = kind;
        s.x = x;
        s.y = y;
        steps_.push_back(std::move(s));
    };
    auto key = [&](Step::Kind kind, UINT vk) {
        Step s;
        s.kind = kind;
        s.key = vk;
        steps_.push_back(std::move(s));
    };
    auto advance = [&](DWORD ms) {
        if (ms == 0)
            return;
        Step s;
        s.kind = Step::Advance;
        s.ms = ms;
        steps_.push_back(std::move(s));
    };
    const int* n = cmd.numbers;
    switch (cmd.verb) {
    case ScriptVerb::Tap:
        stylus(Step::Down, n[0], n[1]);
        stylus(Step::Up, n[0], n[1]);
        break;
    case ScriptVerb::Press:
        stylus(Step::Down, n[0], n[1]);
        break;
    case ScriptVerb::Move:
        stylus(Step::Move, n[0], n[1]);
        break;
    case ScriptVerb::Release:
        stylus(Step::Up, n[0], n[1]);
        break;
    case ScriptVerb::Drag: {
        // Moves at even steps of time and distance, the last one on the end point at the end of the time.
        const long long total = n[4];
        const long long moves = std::max<long long>(1, total / kDragStepMs);
        stylus(Step::Down, n[0], n[1]);
        long long elapsed = 0;
        for (long long i = 1; i <= moves; ++i) {
            long long t = total * i / moves;
            advance(static_cast<DWORD>(t - elapsed));
            elapsed = t;
            stylus(Step::Move, static_cast<int>(n[0] + (static_cast<long long>(n[2]) - n[0]) * i / moves),
                   static_cast<int>(n[1] + (static_cast<long long>(n[3]) - n[1]) * i / moves));
        }
        stylus(Step::Up, n[2], n[3]);
        break;
    }
    case ScriptVerb::Hold:
        stylus(Step::Down, n[0], n[1]);
        advance(static_cast<DWORD>(n[2]));
        stylus(Step::Up, n[0], n[1]);
        break;
    case ScriptVerb::Key:
        if (cmd.key.ctrl)
            key(Step::KeyDown, VK_CONTROL);
        if (cmd.key.shift)
            key(Step::KeyDown, VK_SHIFT);
        key(Step::KeyDown, cmd.key.virtualKey);
        key(Step::KeyUp, cmd.key.virtualKey);
        if (cmd.key.shift)
            key(Step::KeyUp, VK_SHIFT);
        if (cmd.key.ctrl)
            key(Step::KeyUp, VK_CONTROL);
        break;
    case ScriptVerb::Type:
        for (char16_t c : fromUtf8(cmd.text))
            key(Step::Char, c);
        break;
    case ScriptVerb::Wait:
        advance(static_cast<DWORD>(n[0]));
        break;
    case ScriptVerb::Command:
    case ScriptVerb::AnswerFile:
    case ScriptVerb::Screenshot:
    case ScriptVerb::Dump: {
        Step s;
        s.kind = Step::Action;
        s.action = [this, cmd](std::string& error) { return runAction(cmd, error); };
        steps_.push_back(std::move(s));
        break;
    }
    }
}

void ScriptDriver::runStep(DWORD timeoutMs) {
    Step& front = steps_.front();
    if (front.kind == Step::Advance) {
        // Never past the next timer: the program handles it at its time, and the rest of the wait goes on
        // at the next idle call.
        DWORD step = front.ms;
        if (timeoutMs == 0 && zeroTimeouts_ < kMaxZeroTimeouts) {
            ++zeroTimeouts_;
            return;
        }
        zeroTimeouts_ = 0;
        if (timeoutMs != INFINITE)
            step = std::min(step, std::max<DWORD>(timeoutMs, 1));
        clock::advance(step);
        front.ms -= step;
        if (front.ms == 0)
            steps_.pop_front();
        return;
    }
    Step s = std::move(front);
    steps_.pop_front();
    switch (s.kind) {
    case Step::Down:
        input::stylusDown(s.x, s.y);
        break;
    case Step::Move:
        input::stylusMove(s.x, s.y);
        break;
    case Step::Up:
        input::stylusUp(s.x, s.y);
        break;
    case Step::KeyDown:
        input::keyDown(s.key);
        break;
    case Step::KeyUp:
        input::keyUp(s.key);
        break;
    case Step::Char:
        input::character(static_cast<WCHAR>(s.key));
        break;
    case Step::Action: {
        std::string error;
        if (!s.action(error))
            fail(error);
        break;
    }
    case Step::Advance:
        break;
    }
}

bool ScriptDriver::runAction(const ScriptCommand& cmd, std::string& error) {
    switch (cmd.verb) {
    case ScriptVerb::Command: {
        HWND target = GetForegroundWindow();
        if (!target) {
            error = "command: no foreground window";
            return false;
        }
        // Posted, as a menu posts its commands: the driver returns before the command runs, so that a command
        // that opens a modal loop lets the next line run inside that loop.
        if (!PostMessageW(target, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(cmd.numbers[0]), 0), 0)) {
            error = "command: the foreground window took no command";
            return false;
        }
        return true;
    }
    case ScriptVerb::AnswerFile:
        port::shell::setFileAnswer(
            port::shell::FileAnswer{cmd.cancel, cmd.cancel ? std::u16string() : fromUtf8(cmd.text)});
        // A file chooser that is already open looks for the answer at its next message: give it one.
        if (HWND front = GetForegroundWindow())
            PostMessageW(front, WM_NULL, 0, 0);
        return true;
    case ScriptVerb::Screenshot:
        if (!writeScreenshot(cmd.text)) {
            error = "screenshot: cannot write '" + cmd.text + "'";
            return false;
        }
        return true;
    case ScriptVerb::Dump: {
        const std::string json = dumpJson();
        if (cmd.text.empty()) {
            output_ << json;
            output_.flush();
            return true;
        }
        std::ofstream file(cmd.text, std::ios::binary | std::ios::trunc);
        file << json;
        file.close();
        if (!file) {
            error = "dump: cannot write '" + cmd.text + "'";
            return false;
        }
        return true;
    }
    default:
        return true;
    }
}

void ScriptDriver::fail(const std::string& message) {
    errors_ << name_ << ":" << line_ << ": " << printable(message) << "\n";
    errors_.flush();
    steps_.clear();
    // At a terminal the person types the line again; a script stops at its first bad line.
    if (!prompt_)
        finish(kBadLine);
}

void ScriptDriver::finish(int status) {
    if (status_)
        return;
    status_ = status;
    closeProgram(status);
}

} // namespace port::automation
