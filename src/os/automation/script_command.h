// One line of the script language, parsed: the command and its arguments, or the message that explains why
// the line is not a command. Blank lines and lines starting with '#' are neither.
//
// Commands: tap X Y, press X Y, move X Y, release X Y, drag X1 Y1 X2 Y2 MS, hold X Y [MS], key NAME,
// type TEXT, wait MS, command ID, answer-file PATH|cancel, screenshot FILE, dump [FILE].
#pragma once

#include "os/kernel/types.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace port::automation {

enum class ScriptVerb {
    Tap,
    Press,
    Move,
    Release,
    Drag,
    Hold,
    Key,
    Type,
    Wait,
    Command,
    AnswerFile,
    Screenshot,
    Dump
};

// A key with its modifiers, as `key` names it ("ctrl+shift+a", "softleft", "return").
struct KeyChord {
    UINT virtualKey = 0;
    bool ctrl = false;
    bool shift = false;
};

struct ScriptCommand {
    ScriptVerb verb = ScriptVerb::Dump;
    // Coordinates and times in the order the command takes them (tap: x y; drag: x1 y1 x2 y2 ms; hold: x y
    // ms).
    int numbers[5] = {0, 0, 0, 0, 0};
    KeyChord key;
    // type: the text; answer-file: the path; screenshot and dump: the file ("" for dump to standard output).
    std::string text;
    // answer-file cancel.
    bool cancel = false;
};

// The time that `hold` keeps the stylus down when the line does not say.
constexpr int kDefaultHoldMs = 1000;

struct ParsedLine {
    std::optional<ScriptCommand> command; // empty for a blank line or a comment, and for an error
    std::string error;                    // the problem, without the "script:LINE: " prefix
    bool ok() const { return error.empty(); }
};

ParsedLine parseScriptLine(std::string_view line);

// The key that `name` denotes (without modifiers), 0 when there is none.
UINT keyByName(std::string_view name);

} // namespace port::automation
