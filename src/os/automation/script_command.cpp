// Implements the script line parser (script_command.h).
#include "os/automation/script_command.h"

#include "os/kernel/text.h"
#include "os/user/keys.h"

#include <charconv>
#include <vector>

namespace port::automation {

namespace {
// Coordinates travel as signed 16-bit values in the stylus messages.
constexpr long long kMinCoordinate = -32768;
// Both limits are inclusive. They are long long, as is the value number() parses, so a typed
// number is compared before it is narrowed to int.
constexpr long long kMaxCoordinate = 32767;
// Times up to a day of virtual time; anything longer is almost certainly a typing error.
constexpr long long kMaxMilliseconds = 86'400'000;

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

// Returns a narrower view into the same characters and copies nothing, so the result lives only as
// long as the caller's text. A text of blanks alone becomes empty.
std::string_view trimLeft(std::string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    return s;
}

// Also strips carriage returns and line feeds, so a line from a file with CRLF endings parses like
// any other.
std::string_view trimRight(std::string_view s) {
    while (!s.empty() && (isSpace(s.back()) || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Splits at runs of blanks, so extra blanks never yield an empty word. The views point into the
// buffer behind s, which has to outlive them.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    s = trimLeft(s);
    // Leading blanks are gone at the top of each pass, so n ends up at least 1 and the loop always
    // moves on.
    while (!s.empty()) {
        std::size_t n = 0;
        while (n < s.size() && !isSpace(s[n]))
            ++n;
        out.push_back(s.substr(0, n));
        s = trimLeft(s.substr(n));
    }
    return out;
}

// Folds A to Z only and ignores the locale; other bytes, including those of UTF-8 sequences, pass
// unchanged.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

struct Verb {
    std::string_view name;
    ScriptVerb verb;
};
// A verb is recognised only through this table: an enumerator without an entry here would be
// reported as an unknown command. The names also start the messages from number().
constexpr Verb kVerbs[] = {
    {"tap", ScriptVerb::Tap},
    {"press", ScriptVerb::Press},
    {"move", ScriptVerb::Move},
    {"release", ScriptVerb::Release},
    {"drag", ScriptVerb::Drag},
    {"hold", ScriptVerb::Hold},
    {"key", ScriptVerb::Key},
    {"type", ScriptVerb::Type},
    {"wait", ScriptVerb::Wait},
    {"command", ScriptVerb::Command},
    {"answer-file", ScriptVerb::AnswerFile},
    {"screenshot", ScriptVerb::Screenshot},
    {"dump", ScriptVerb::Dump},
};

// Parses a decimal integer in [lo, hi]; the message names the argument when it is not one.
bool number(std::string_view verb, std::string_view what, std::string_view word, long long lo, long long hi,
            int& out, std::string& error) {
    long long v = 0;
    const char* first = word.data();
    const char* last = word.data() + word.size();
    // std::from_chars takes a minus sign but no plus, so the plus is stepped over here. A lone "+"
    // leaves nothing to parse and is rejected below.
    if (!word.empty() && word.front() == '+')
        ++first;
    auto [ptr, ec] = std::from_chars(first, last, v);
    // Two cases share this message: digits too large for long long, and a fully read value outside
    // the limits. For example "tap 40000 5" gives "tap: x '40000' is out of range (-32768 to
    // 32767)".
    if (ec == std::errc::result_out_of_range || (ec == std::errc() && ptr == last && (v < lo || v > hi))) {
        error = std::string(verb) + ": " + std::string(what) + " '" + std::string(word) +
                "' is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")";
        return false;
    }
    // The whole word must be used up: for "12ab" the conversion succeeds but stops at the "a", so
    // ptr differs from last.
    if (ec != std::errc() || ptr != last || first == last) {
        error = std::string(verb) + ": " + std::string(what) + " '" + std::string(word) + "' is not a number";
        return false;
    }
    // The limits passed in this file all fit an int, the largest being 86400000, so the cast loses
    // nothing. On failure out keeps its earlier value.
    out = static_cast<int>(v);
    return true;
}

// Fills out[0] and out[1] from args[at] and args[at + 1]. It does not check the count, so callers
// must do that first.
bool coordinates(std::string_view verb, const std::vector<std::string_view>& args, std::size_t at, int* out,
                 std::string& error) {
    // The && stops at a bad x, so the error describes the first wrong argument and is not
    // overwritten by one for y.
    return number(verb, "x", args[at], kMinCoordinate, kMaxCoordinate, out[0], error) &&
           number(verb, "y", args[at + 1], kMinCoordinate, kMaxCoordinate, out[1], error);
}

std::string usage(ScriptVerb v) {
    switch (v) {
    case ScriptVerb::Tap:
        return "tap: expected 'tap X Y'";
    case ScriptVerb::Press:
        return "press: expected 'press X Y'";
    case ScriptVerb::Move:
        return "move: expected 'move X Y'";
    case ScriptVerb::Release:
        return "release: expected 'release X Y'";
    case ScriptVerb::Drag:
        return "drag: expected 'drag X1 Y1 X2 Y2 MS'";
    case ScriptVerb::Hold:
        return "hold: expected 'hold X Y [MS]'";
    case ScriptVerb::Key:
        return "key: expected 'key NAME'";
    case ScriptVerb::Type:
        return "type: expected 'type TEXT'";
    case ScriptVerb::Wait:
        return "wait: expected 'wait MS'";
    case ScriptVerb::Command:
        return "command: expected 'command ID'";
    case ScriptVerb::AnswerFile:
        return "answer-file: expected 'answer-file PATH' or 'answer-file cancel'";
    case ScriptVerb::Screenshot:
        return "screenshot: expected 'screenshot FILE'";
    case ScriptVerb::Dump:
        return "dump: expected 'dump [FILE]'";
    }
    // Reached only for a value outside the enumerators; each verb above returns its own text.
    return {};
}

// Takes modifiers off the front one by one: "ctrl+shift+a" sets ctrl, then shift, and leaves "a"
// for keyByName. Order and repetition of modifiers do not matter. On failure chord may be partly
// filled, which is harmless because the caller drops the command.
bool parseKey(std::string_view chordText, KeyChord& chord, std::string& error) {
    std::string_view rest = chordText;
    for (;;) {
        // A plus at the very end does not separate anything, so "ctrl+" is looked up whole and
        // reported as an unknown key.
        std::size_t plus = rest.find('+');
        if (plus == std::string_view::npos || plus + 1 == rest.size())
            break;
        std::string_view mod = rest.substr(0, plus);
        if (equalsAscii(mod, "ctrl"))
            chord.ctrl = true;
        else if (equalsAscii(mod, "shift"))
            chord.shift = true;
        else {
            error = "key: unknown modifier '" + std::string(mod) + "' (ctrl or shift)";
            return false;
        }
        rest = rest.substr(plus + 1);
    }
    chord.virtualKey = keyByName(rest);
    if (chord.virtualKey == 0) {
        error = "key: unknown key '" + std::string(rest) + "'";
        return false;
    }
    return true;
}

bool validUtf8(std::string_view s) {
    // Converts to UTF-16 and back: text that does not return byte for byte is rejected.
    return toUtf8(fromUtf8(s)) == s;
}
} // namespace

UINT keyByName(std::string_view name) {
    struct Named {
        std::string_view name;
        UINT vk;
    };
    static constexpr Named kNamed[] = {
        {"up", VK_UP},           {"down", VK_DOWN},        {"left", VK_LEFT},     {"right", VK_RIGHT},
        {"return", VK_RETURN},   {"tab", VK_TAB},          {"escape", VK_ESCAPE}, {"backspace", VK_BACK},
        {"softleft", VK_TSOFT1}, {"softright", VK_TSOFT2},
    };
    for (const Named& n : kNamed)
        if (equalsAscii(name, n.name))
            return n.vk;
    // Virtual key codes of letters and digits equal their upper-case ASCII codes, so "a" and "A"
    // both give 65 and "7" gives 55.
    if (name.size() == 1) {
        char c = lower(name[0]);
        if (c >= 'a' && c <= 'z')
            return static_cast<UINT>('A' + (c - 'a'));
        if (c >= '0' && c <= '9')
            return static_cast<UINT>(c);
    }
    return 0;
}

ParsedLine parseScriptLine(std::string_view line) {
    ParsedLine result;
    // Trimming comes before the split, so blanks at the end of a type text are lost while those
    // inside it survive.
    line = trimRight(trimLeft(line));
    if (line.empty() || line.front() == '#')
        return result;

    std::size_t verbEnd = 0;
    while (verbEnd < line.size() && !isSpace(line[verbEnd]))
        ++verbEnd;
    const std::string_view verbWord = line.substr(0, verbEnd);
    // The text after the verb and the one blank that separates it, kept as written (type, file names).
    const std::string_view rawRest = verbEnd < line.size() ? line.substr(verbEnd + 1) : std::string_view();
    // Used by the verbs with separate arguments. Type and the file verbs read rawRest instead,
    // which keeps blanks inside a text or path.
    const std::vector<std::string_view> args = words(rawRest);

    const Verb* verb = nullptr;
    for (const Verb& v : kVerbs)
        if (verbWord == v.name)
            verb = &v;
    if (!verb) {
        result.error = "unknown command '" + std::string(verbWord) + "'";
        return result;
    }

    ScriptCommand cmd;
    cmd.verb = verb->verb;
    const std::string_view name = verb->name;
    // Stores the message and returns a copy of result, whose command is still empty at that point.
    auto fail = [&](std::string message) {
        result.error = std::move(message);
        return result;
    };
    auto need = [&](std::size_t n) { return args.size() == n; };

    switch (cmd.verb) {
    case ScriptVerb::Tap:
    case ScriptVerb::Press:
    case ScriptVerb::Move:
    case ScriptVerb::Release:
        if (!need(2))
            return fail(usage(cmd.verb));
        if (!coordinates(name, args, 0, cmd.numbers, result.error))
            return result;
        break;
    case ScriptVerb::Drag:
        if (!need(5))
            return fail(usage(cmd.verb));
        // The four coordinates land in numbers[0] to numbers[3] and the time in numbers[4], the
        // order expand() in the driver reads them in.
        if (!coordinates(name, args, 0, cmd.numbers, result.error) ||
            !coordinates(name, args, 2, cmd.numbers + 2, result.error) ||
            !number(name, "time", args[4], 0, kMaxMilliseconds, cmd.numbers[4], result.error))
            return result;
        break;
    case ScriptVerb::Hold:
        if (!need(2) && !need(3))
            return fail(usage(cmd.verb));
        if (!coordinates(name, args, 0, cmd.numbers, result.error))
            return result;
        // Set before the optional word is parsed, so "hold 5 6" ends with the default and "hold 5
        // 6 200" replaces it with 200.
        cmd.numbers[2] = kDefaultHoldMs;
        if (args.size() == 3 &&
            !number(name, "time", args[2], 0, kMaxMilliseconds, cmd.numbers[2], result.error))
            return result;
        break;
    case ScriptVerb::Key:
        if (!need(1))
            return fail(usage(cmd.verb));
        if (!parseKey(args[0], cmd.key, result.error))
            return result;
        break;
    case ScriptVerb::Type:
        // Only the one blank after the verb is dropped, so "type  hi" with two blanks types a
        // blank first.
        if (rawRest.empty())
            return fail(usage(cmd.verb));
        if (!validUtf8(rawRest))
            return fail("type: the text is not valid UTF-8");
        cmd.text = std::string(rawRest);
        break;
    case ScriptVerb::Wait:
        if (!need(1))
            return fail(usage(cmd.verb));
        if (!number(name, "time", args[0], 0, kMaxMilliseconds, cmd.numbers[0], result.error))
            return result;
        break;
    case ScriptVerb::Command:
        if (!need(1))
            return fail(usage(cmd.verb));
        // The upper limit is that of a WORD, to which the driver casts the id when it posts
        // WM_COMMAND.
        if (!number(name, "id", args[0], 0, 65535, cmd.numbers[0], result.error))
            return result;
        break;
    case ScriptVerb::AnswerFile: {
        std::string_view path = trimLeft(rawRest);
        if (path.empty())
            return fail(usage(cmd.verb));
        if (!validUtf8(path))
            return fail("answer-file: the path is not valid UTF-8");
        // Only this exact lower-case word cancels; anything else, such as "Cancel", is taken as a
        // path.
        if (path == "cancel")
            cmd.cancel = true;
        else
            cmd.text = std::string(path);
        break;
    }
    case ScriptVerb::Screenshot: {
        std::string_view file = trimLeft(rawRest);
        if (file.empty())
            return fail(usage(cmd.verb));
        cmd.text = std::string(file);
        break;
    }
    case ScriptVerb::Dump:
        // No check for emptiness here, because the file name is optional for this verb.
        cmd.text = std::string(trimLeft(rawRest));
        break;
    }
    // The command is set only after every check has passed, so a result never carries both a
    // command and an error.
    result.command = std::move(cmd);
    return result;
}

} // namespace port::automation
