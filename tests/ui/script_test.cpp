// Scripted runs of the real executable: the command line's bad input, every script command, bad script lines
// with their line numbers, the dump and the screenshot as files, and standard input as the script.
#include "ui/run_program.h"

#include "os/automation/png_file.h"
#include "os/gdi/gdi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>

using ui_test::ProgramRun;
using ui_test::runTessarine;
using ui_test::TempDir;

namespace {

// Counts newline characters, so text after the last newline adds nothing: "a\nb" gives 1. A
// program message that lacks its line end would therefore count as no line.
int lines(const std::string& s) {
    return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

// Runs the program once per case with a command line that must be refused. Several cases put paths
// of the private folder into both the argument and the expected message, so the folder is made
// first and outlives the table.
TEST(CommandLine, BadInputGivesOneLineNamingTheProblem) {
    TempDir dir;
    // A plain file that serves two cases: given directly as the device folder, and as the parent
    // of a device folder that would have to be made beneath it.
    const std::string notAFolder = dir.write("file", "x");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The size cases fix which message wins. '0x320' reads as two numbers, so its zero width is
    // out of range. '99999999999x2' has the right shape too, but the program is to answer with the
    // format message rather than the range one. After "--" even a known option counts as a plain
    // argument.
    const Case cases[] = {
        {{"--bogus"}, "tessarine: unknown option '--bogus' (see --help)"},
        {{"-x"}, "tessarine: unknown option '-x' (see --help)"},
        {{"stray"}, "tessarine: unexpected argument 'stray' (see --help)"},
        {{"--headless=yes"}, "tessarine: option '--headless' takes no value"},
        {{"--script"}, "tessarine: option '--script' needs a value"},
        {{"--screen", "240"}, "tessarine: --screen: '240' is not WIDTHxHEIGHT (for example 240x320)"},
        {{"--screen=240x"}, "tessarine: --screen: '240x' is not WIDTHxHEIGHT (for example 240x320)"},
        {{"--screen", "0x320"}, "tessarine: --screen: '0x320' is out of range (each side 16 to 4096)"},
        {{"--screen", "99999999999x2"},
         "tessarine: --screen: '99999999999x2' is not WIDTHxHEIGHT (for example 240x320)"},
        {{"--dpi", "lots"}, "tessarine: --dpi: 'lots' is not a density from 24 to 960"},
        {{"--scale", "0"}, "tessarine: --scale: '0' is not a factor from 1 to 8"},
        {{"--root", dir.path("missing")}, "tessarine: --root: '" + dir.path("missing") + "' is not a folder"},
        {{"--device", notAFolder}, "tessarine: --device: '" + notAFolder + "' is not a folder"},
        {{"--contacts", ""}, "tessarine: --contacts: '' is not a folder"},
        {{"--headless", "--script", dir.path("none.txt")},
         "tessarine: " + dir.path("none.txt") + ": no such file"},
        {{"--script", dir.path("")}, "tessarine: " + dir.path("") + ": is a folder"},
        {{"--", "--headless"}, "tessarine: unexpected argument '--headless' (see --help)"},
        // A device folder below a file cannot be made.
        {{"--device", notAFolder + "/device", "--script", dir.write("empty.txt", "")},
         "tessarine: " + notAFolder + ": not a folder"},
    };
    for (const Case& c : cases) {
        // The cases need no script input, because a refused command line must end the program
        // before it reads any.
        ProgramRun r = runTessarine(c.args);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(r.status, 2);
        // The whole error text is compared, so a second line, such as a usage text or a follow-up
        // error, fails the case as surely as a wrong message.
        EXPECT_EQ(r.err, c.message + "\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
    ProgramRun help = runTessarine({"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match only at the very start, which makes it a prefix test: a
    // usage line further down would not do.
    EXPECT_EQ(help.out.rfind("usage: tessarine", 0), 0u);
    // Keeps the help text in step with the options: dropping one of these from the help fails
    // here, and the option's name is printed with the failure.
    for (const char* option : {"--headless", "--script", "--screen", "--dpi", "--scale", "--device", "--root",
                               "--contacts", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    ProgramRun version = runTessarine({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tessarine 1.0\n");

    // Either wins wherever it stands, whatever else the line holds, up to "--".
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--bogus", "--help"}, std::vector<std::string>{"--screen", "1x1", "-h"}}) {
        // '--bogus' alone ends with status 2, as does a screen side below 16, so status 0 and an
        // empty error output show that the request for help overrides the earlier error rather
        // than being printed next to it.
        ProgramRun r = runTessarine(args);
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(r.out, help.out);
        EXPECT_EQ(r.err, "");
    }
    // The same rule for the version: the bad density comes first and is still not reported.
    ProgramRun late = runTessarine({"--dpi", "lots", "--version"});
    EXPECT_EQ(late.status, 0);
    EXPECT_EQ(late.out, "tessarine 1.0\n");
    // Behind "--" the word is an ordinary argument, which the program does not take, so it is
    // refused like 'stray' above.
    EXPECT_EQ(runTessarine({"--", "--help"}).status, 2);
}

TEST(CommandLine, ValidFoldersAreAccepted) {
    TempDir dir;
    // The script is standard input with nothing in it, so the program starts, finds the end of the
    // script and leaves. The device folder does not exist yet and may be made, while the root must
    // be there already.
    ProgramRun r = runTessarine({"--headless", "--script", "-", "--device", dir.path("new-device"), "--root",
                                 dir.path(""), "--contacts", dir.path("")});
    EXPECT_EQ(r.status, 0) << r.err;
    // The first start makes and seeds the device.
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path("new-device/registry.db")));
}

TEST(CommandLine, ADeviceThatCannotBeOpenedIsSaidOnceAndTheProgramRuns) {
    TempDir dir;
    // A folder stands where the program expects its registry file, so opening it as a file fails
    // whatever the user's permissions are.
    std::filesystem::create_directories(dir.path("device/registry.db"));
    ProgramRun r = runTessarine({"--headless", "--script", "-", "--device", dir.path("device")}, "dump\n");
    // The failure is a notice and no refusal: the script still runs to its end with status 0.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("the device's services will fail"), std::string::npos) << r.err;
    // accept() takes the whole output as one JSON document, so a notice that strayed into standard
    // output would fail here.
    EXPECT_TRUE(nlohmann::json::accept(r.out));
}

TEST(CommandLine, WithoutADisplayTheProgramSaysSoAndRunsHeadless) {
    // No display server at all, and SDL's own display-less driver picked by the user: both are no display.
    for (const char* driver : {"", "offscreen", "dummy"}) {
        SCOPED_TRACE(driver);
        // The variable is set for one run only and taken away again before the checks, so a driver
        // chosen in one round does not reach the next. The round with the empty entry sets
        // nothing.
        if (*driver)
            ::setenv("SDL_VIDEODRIVER", driver, 1);
        // No --headless here: the program has to find out about the display by itself, then read
        // its script from standard input as a headless run does.
        ProgramRun r = runTessarine({}, "dump\n");
        ::unsetenv("SDL_VIDEODRIVER");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "tessarine: no display; running headless\n");
        EXPECT_TRUE(nlohmann::json::accept(r.out)) << r.out;
    }
}

TEST(Script, EveryCommandRunsAndTheScriptEndsWithStatusZero) {
    TempDir dir;
    // Each action command stands here in a valid form, "hold" both with and without its time. The
    // two dumps come last with nothing between them, so the file and standard output describe the
    // same state.
    const std::string script = dir.write("all.txt", "# every command once\n"
                                                    "\n"
                                                    "tap 10 20\n"
                                                    "press 5 5\n"
                                                    "move 6 7\n"
                                                    "release 6 7\n"
                                                    "drag 0 0 100 100 50\n"
                                                    "hold 30 40 500\n"
                                                    "hold 30 40\n"
                                                    "key down\n"
                                                    "key ctrl+n\n"
                                                    "type hello w\xc3\xb6rld\n"
                                                    "wait 250\n"
                                                    "answer-file \\My Documents\\a.xml\n"
                                                    "answer-file cancel\n"
                                                    "screenshot " +
                                                        dir.path("shot.png") +
                                                        "\n"
                                                        "dump " +
                                                        dir.path("dump.json") +
                                                        "\n"
                                                        "dump\n");
    // The size and density are given so that the dump can show that both options arrived: without
    // --screen the width would be 240.
    ProgramRun r = runTessarine({"--headless", "--script", script, "--screen", "480x640", "--dpi", "192"});
    // Must stop the test on failure, since parsing an empty or broken output below would throw and
    // hide the program's own error text.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    auto dump = nlohmann::json::parse(r.out);
    // Compares the whole object, so an extra or missing key under "screen" fails as well as a
    // wrong number.
    EXPECT_EQ(dump["screen"], (nlohmann::json{{"width", 480}, {"height", 640}, {"dpi", 192}}));
    EXPECT_EQ(dump["cursor"], "arrow");
    EXPECT_FALSE(dump["focus"].is_null());
    ASSERT_TRUE(dump["windows"].is_array());
    EXPECT_TRUE(std::any_of(dump["windows"].begin(), dump["windows"].end(),
                            [](const nlohmann::json& w) { return w["class"] == "tessarine"; }));

    std::ifstream f(dir.path("dump.json"));
    // Both sides are parsed first, so this compares contents and not spacing or the order of keys.
    EXPECT_EQ(nlohmann::json::parse(f), dump);

    // The screen as the program left it: the title band at the top, the soft-key bar at the bottom.
    auto shot = port::automation::readPng(dir.path("shot.png"));
    // Stops here when the picture is missing or unreadable, because the lines below look into it.
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width, 480);
    EXPECT_EQ(shot->height, 640);
    // Pixels are stored row by row, so the index is y * width + x: 2 * 480 + 2 = 962 is the point
    // (2, 2), and 638 * 480 + 2 = 306242 is the point (2, 638), one row above the last.
    EXPECT_NE(shot->pixels[2 * 480 + 2], 0x00FFFFFFu);
    EXPECT_NE(shot->pixels[638 * 480 + 2], 0x00FFFFFFu);
}

TEST(Script, ABadLineStopsTheRunWithItsLineNumber) {
    TempDir dir;
    // `line` goes into the script as it stands; `error` is what must follow the script's path and
    // line number.
    struct Case {
        std::string line;
        std::string error;
    };
    // One bad form of each command, and commands that cannot be carried out, which stop the run the same way.
    const Case cases[] = {
        {"frobnicate 1", "unknown command 'frobnicate'"},
        {"tap 1", "tap: expected 'tap X Y'"},
        {"press x 1", "press: x 'x' is not a number"},
        {"move 1 70000", "move: y '70000' is out of range (-32768 to 32767)"},
        {"release", "release: expected 'release X Y'"},
        {"drag 1 2 3 4", "drag: expected 'drag X1 Y1 X2 Y2 MS'"},
        {"hold 1 2 -5", "hold: time '-5' is out of range (0 to 86400000)"},
        {"key hyper+q", "key: unknown modifier 'hyper' (ctrl or shift)"},
        {"type", "type: expected 'type TEXT'"},
        {"wait soon", "wait: time 'soon' is not a number"},
        {"command", "command: expected 'command ID'"},
        {"answer-file", "answer-file: expected 'answer-file PATH' or 'answer-file cancel'"},
        {"screenshot", "screenshot: expected 'screenshot FILE'"},
        {"screenshot " + dir.path("no/such/dir.png"),
         "screenshot: cannot write '" + dir.path("no/such/dir.png") + "'"},
        {"dump " + dir.path("no/such/dump.json"),
         "dump: cannot write '" + dir.path("no/such/dump.json") + "'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The same file is written anew for each case. The bad line is the fourth: a dump, a
        // comment and an empty line come before it, so the expected number 4 shows that lines
        // without a command are counted too.
        ProgramRun r = runTessarine(
            {"--headless", "--script", dir.write("bad.txt", "dump\n# comment\n\n" + c.line + "\ndump\n")});
        EXPECT_EQ(r.status, 2);
        // Path, line number and message together must be all of the error output, so the run may
        // add no summary after the first bad line.
        EXPECT_EQ(r.err, dir.path("bad.txt") + ":4: " + c.error + "\n");
        // Exactly one document: the first dump ran, the one after the bad line did not.
        EXPECT_TRUE(nlohmann::json::accept(r.out)) << r.out;
    }
}

TEST(Script, StandardInputIsTheScriptWithDashOrWithoutScript) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--headless", "--script", "-"}, std::vector<std::string>{"--headless"}}) {
        // Runs the same two scripts with both command lines; the answers must agree, which makes
        // "-" and leaving out --script one and the same thing.
        ProgramRun ok = runTessarine(args, "wait 10\ndump\n");
        EXPECT_EQ(ok.status, 0) << ok.err;
        // No prompt: standard input is not a terminal.
        ASSERT_FALSE(ok.out.empty());
        // A prompt would stand before the first dump, so the first character is enough to tell
        // that there was none.
        EXPECT_EQ(ok.out.front(), '{');
        // No --screen was given, so this also fixes the default width.
        EXPECT_EQ(nlohmann::json::parse(ok.out)["screen"]["width"], 240);

        ProgramRun bad = runTessarine(args, "wait\n");
        EXPECT_EQ(bad.status, 2);
        // Standard input is called "-" in messages, even when the command line never said "-".
        EXPECT_EQ(bad.err, "-:1: wait: expected 'wait MS'\n");
    }
}

TEST(Script, ATerminalGetsAPromptBeforeEachCommand) {
    ProgramRun r = ui_test::runTessarineOnTerminal({"--headless"}, "wait 1\ndump\n");
    EXPECT_EQ(r.status, 0) << r.out;
    // Before "wait", before "dump" and before the end of input.
    std::size_t prompts = 0;
    // Each search starts one character past the last hit, so a prompt is counted once and the loop
    // ends when none is left.
    for (std::size_t at = r.out.find("tessarine> "); at != std::string::npos;
         at = r.out.find("tessarine> ", at + 1))
        ++prompts;
    EXPECT_EQ(prompts, 3u) << r.out;
    // Looks for a key instead of parsing, because the terminal's output mixes the dump with the
    // prompts and the echoed commands.
    EXPECT_NE(r.out.find("\"screen\""), std::string::npos) << r.out;
}

TEST(Script, ABadLineShowsItsTextSafely) {
    TempDir dir;
    // Invalid UTF-8 and a control character in the quoted word come out escaped; valid UTF-8 stays.
    ProgramRun r = runTessarine({"--script", dir.write("bad.txt", "wait 1\nkey \xC3\xA9\xFF\x1B\xE2\x82\n")});
    EXPECT_EQ(r.status, 2);
    // Each bad byte is written out as its own backslash code, and the whole error output is
    // compared. The run has no --headless, so this also expects no word about a missing display
    // when a script file is given.
    EXPECT_EQ(r.err, dir.path("bad.txt") + ":2: key: unknown key '\xC3\xA9\\xFF\\x1B\\xE2\\x82'\n");
}

TEST(Script, AtATerminalABadLineIsReportedAndThePromptComesBack) {
    TempDir dir;
    const std::string dump = dir.path("after.json");
    ProgramRun r =
        ui_test::runTessarineOnTerminal({"--headless"}, "tpa 1 2\nhelp\ndump " + dir.path("no/such.json") +
                                                            "\ndump " + dump + "\nquit\ndump\n");
    // The typo and the failed dump are reported, the run goes on to "quit", which ends it; the dump after it
    // never runs.
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("-:1: unknown command 'tpa'"), std::string::npos) << r.out;
    // The number 3 shows that the lines before it, the refused one included, were counted.
    EXPECT_NE(r.out.find("-:3: dump: cannot write"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("softleft softright"), std::string::npos) << "help lists the commands\n" << r.out;
    EXPECT_TRUE(std::filesystem::exists(dump));
    EXPECT_EQ(r.out.find("\"screen\""), std::string::npos) << r.out;
}

TEST(Script, ADeviceFolderIsMadeWithItsParents) {
    TempDir dir;
    const std::string device = dir.path("a/b/c");
    // The script file is empty, so starting the program is all it takes to make the folders.
    ProgramRun r = runTessarine({"--script", dir.write("s", ""), "--device", device});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const std::string& folder : {dir.path("a"), dir.path("a/b"), device}) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(std::filesystem::is_directory(folder));
        // The mask leaves the nine read, write and execute bits and drops special ones. The owner
        // must have all three of his and nobody else any, for the parents made on the way as well
        // as for the device folder itself.
        EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);
    }
    EXPECT_TRUE(std::filesystem::exists(device + "/registry.db"));
}

TEST(Script, CarriageReturnLineEndsAreAccepted) {
    TempDir dir;
    // A carriage return left on the line would spoil both commands: "5\r" is not a number, and
    // "dump\r" is not a command's name.
    ProgramRun r = runTessarine({"--headless", "--script", dir.write("crlf.txt", "wait 5\r\ndump\r\n")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(nlohmann::json::accept(r.out)) << r.out;
}

} // namespace
