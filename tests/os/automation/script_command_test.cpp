// The script language's lines: each command with its arguments, and the message for each kind of bad line.
#include "os/automation/script_command.h"

#include "os/user/keys.h"

#include <gtest/gtest.h>

using namespace port::automation;

namespace {

// The tests feed single lines to parseScriptLine and check one of three outcomes: a command,
// nothing to do, or an error message. Lines that should work go through good, which reports a
// failed parse with the line and then hands back a default command, so the remaining checks still
// run. Lines that should be skipped or refused call the parser directly, since they have no
// command to return. Most checks are tables, and each failure names the line that caused it.
ScriptCommand good(const std::string& line) {
    ParsedLine p = parseScriptLine(line);
    EXPECT_TRUE(p.ok()) << line << ": " << p.error;
    EXPECT_TRUE(p.command.has_value()) << line;
    return p.command.value_or(ScriptCommand{});
}

// A skipped line is ok yet has no command, which sets it apart from a bad line. A lone carriage
// return counts as blank, so files with CRLF line ends work.
TEST(ScriptLine, BlankLinesAndCommentsAreNotCommands) {
    for (const char* line : {"", "   ", "\t", "# tap 1 2", "   # indented comment", "\r"}) {
        ParsedLine p = parseScriptLine(line);
        EXPECT_TRUE(p.ok()) << line;
        EXPECT_FALSE(p.command) << line;
    }
}

TEST(ScriptLine, StylusCommandsTakeTheirCoordinatesAndTimes) {
    struct Case {
        const char* line;
        ScriptVerb verb;
        std::vector<int> numbers;
    };
    // Signs, outer blanks and a trailing carriage return are accepted. A hold without a time gets
    // kDefaultHoldMs, but an explicit 0 stays 0. The id 57665 lies above the coordinate limit of
    // 32767, so ids need a range of their own.
    const Case cases[] = {
        {"tap 10 20", ScriptVerb::Tap, {10, 20}},
        {"press 0 0", ScriptVerb::Press, {0, 0}},
        {"move -5 +7", ScriptVerb::Move, {-5, 7}},
        {"release 239 319\r", ScriptVerb::Release, {239, 319}},
        {"  drag 1 2 3 4 250  ", ScriptVerb::Drag, {1, 2, 3, 4, 250}},
        {"hold 5 6", ScriptVerb::Hold, {5, 6, kDefaultHoldMs}},
        {"hold 5 6 0", ScriptVerb::Hold, {5, 6, 0}},
        {"wait 1500", ScriptVerb::Wait, {1500}},
        {"command 57665", ScriptVerb::Command, {57665}},
    };
    for (const Case& c : cases) {
        ScriptCommand cmd = good(c.line);
        EXPECT_EQ(cmd.verb, c.verb) << c.line;
        // Only the numbers listed in the case are compared; further entries of the command go
        // unchecked.
        for (std::size_t i = 0; i < c.numbers.size(); ++i)
            EXPECT_EQ(cmd.numbers[i], c.numbers[i]) << c.line << " #" << i;
    }
}

TEST(ScriptLine, KeysWithModifiers) {
    struct Case {
        const char* line;
        UINT vk;
        bool ctrl;
        bool shift;
    };
    // Key and modifier names ignore case, and modifiers may come in either order. A letter gives
    // its upper-case virtual key without implying Shift: q becomes 'Q' with shift false.
    const Case cases[] = {
        {"key up", VK_UP, false, false},
        {"key DOWN", VK_DOWN, false, false},
        {"key left", VK_LEFT, false, false},
        {"key right", VK_RIGHT, false, false},
        {"key return", VK_RETURN, false, false},
        {"key tab", VK_TAB, false, false},
        {"key escape", VK_ESCAPE, false, false},
        {"key backspace", VK_BACK, false, false},
        {"key softleft", VK_F1, false, false},
        {"key softright", VK_F1 + 1, false, false},
        {"key q", 'Q', false, false},
        {"key 7", '7', false, false},
        {"key ctrl+q", 'Q', true, false},
        {"key Shift+Tab", VK_TAB, false, true},
        {"key shift+ctrl+z", 'Z', true, true},
    };
    for (const Case& c : cases) {
        ScriptCommand cmd = good(c.line);
        EXPECT_EQ(cmd.verb, ScriptVerb::Key) << c.line;
        EXPECT_EQ(cmd.key.virtualKey, c.vk) << c.line;
        EXPECT_EQ(cmd.key.ctrl, c.ctrl) << c.line;
        EXPECT_EQ(cmd.key.shift, c.shift) << c.line;
    }
}

TEST(ScriptLine, TextAndFileArgumentsKeepTheirInnerBlanks) {
    // A # starts a comment only at the front of a line; after the verb it belongs to the text.
    ScriptCommand t = good("type hello,  world # not a comment");
    EXPECT_EQ(t.verb, ScriptVerb::Type);
    EXPECT_EQ(t.text, "hello,  world # not a comment");
    // One blank separates the verb from its text, so of the two blanks here the second is kept.
    EXPECT_EQ(good("type  two").text, " two");
    EXPECT_EQ(good("type caf\xc3\xa9").text, "caf\xc3\xa9");

    ScriptCommand a = good("answer-file \\My Documents\\prov one.xml");
    EXPECT_FALSE(a.cancel);
    EXPECT_EQ(a.text, "\\My Documents\\prov one.xml");
    // The word cancel sets the flag instead of naming a file.
    EXPECT_TRUE(good("answer-file cancel").cancel);

    EXPECT_EQ(good("screenshot out/home screen.png").text, "out/home screen.png");
    // The file name of dump is optional, and leaving it out gives an empty text rather than an
    // error.
    EXPECT_EQ(good("dump").text, "");
    EXPECT_EQ(good("dump state.json").text, "state.json");
}

TEST(ScriptLine, BadLinesSayWhatIsWrong) {
    struct Case {
        const char* line;
        const char* error;
    };
    // Verbs are case-sensitive, unlike key names. A word with trailing characters such as 2x or
    // 1.5 is not a number, while twenty digits are a number out of range, so overflow must not be
    // reported as bad syntax. Range messages name the limits, which differ for coordinates, times
    // and ids.
    const Case cases[] = {
        {"tapp 1 2", "unknown command 'tapp'"},
        {"TAP 1 2", "unknown command 'TAP'"},
        {"tap 1", "tap: expected 'tap X Y'"},
        {"tap 1 2 3", "tap: expected 'tap X Y'"},
        {"tap a 2", "tap: x 'a' is not a number"},
        {"move 1 2x", "move: y '2x' is not a number"},
        {"press 40000 1", "press: x '40000' is out of range (-32768 to 32767)"},
        {"release 1 99999999999999999999",
         "release: y '99999999999999999999' is out of range (-32768 to 32767)"},
        {"drag 1 2 3 4", "drag: expected 'drag X1 Y1 X2 Y2 MS'"},
        {"drag 1 2 3 4 -1", "drag: time '-1' is out of range (0 to 86400000)"},
        {"hold 1 2 3 4", "hold: expected 'hold X Y [MS]'"},
        {"hold 1 2 soon", "hold: time 'soon' is not a number"},
        {"key", "key: expected 'key NAME'"},
        {"key ctrl q", "key: expected 'key NAME'"},
        {"key f5", "key: unknown key 'f5'"},
        {"key alt+q", "key: unknown modifier 'alt' (ctrl or shift)"},
        {"key ctrl+", "key: unknown key 'ctrl+'"},
        {"type", "type: expected 'type TEXT'"},
        {"type \xff\xfe", "type: the text is not valid UTF-8"},
        {"wait", "wait: expected 'wait MS'"},
        {"wait 1.5", "wait: time '1.5' is not a number"},
        {"command 65536", "command: id '65536' is out of range (0 to 65535)"},
        {"command", "command: expected 'command ID'"},
        {"answer-file", "answer-file: expected 'answer-file PATH' or 'answer-file cancel'"},
        {"screenshot", "screenshot: expected 'screenshot FILE'"},
    };
    for (const Case& c : cases) {
        ParsedLine p = parseScriptLine(c.line);
        // A refused line must not carry a half-filled command, or a caller could run it.
        EXPECT_FALSE(p.command) << c.line;
        EXPECT_EQ(p.error, c.error) << c.line;
    }
}

} // namespace
