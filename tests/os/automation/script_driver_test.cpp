// The script driver inside a real message loop on the headless backend: each command reaches the window that
// the platform would route it to, at the virtual time it says; waits let every timer fire at its time; a
// command that opens a modal loop lets the next line run inside that loop; the end of the script, a bad line
// and the program's own end give the right statuses.
#include "os/automation/script_driver.h"
#include "os/backend/headless/headless_backend.h"
#include "os/backend/screen.h"
#include "os/kernel/kernel.h"
#include "os/shell/file_answer.h"
#include "os/user/user.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <stdexcept>

using namespace port::automation;

namespace {

// Each test plays a script against a real window and then inspects what arrived. The fixture's run
// gives the script to a ScriptDriver and pumps messages; when the loop has to wait, the headless
// backend calls the driver's idle, which moves the script on. The window procedure stores chosen
// messages with their tick in g_events, while g_trace keeps the order in which the nested dialog
// loop opens and ends. Time is virtual, so ticks are compared exactly with the start taken in
// SetUp. These records are globals, so SetUp must clear them before each test.
struct Event {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    DWORD tick;
    bool ctrl;
};
std::vector<Event> g_events;
std::vector<std::string> g_trace;
// Set by the dialog's procedure and read by the loop in recorderProc, which runs further up the
// same call stack.
bool g_dialogDone = false;

// Messages outside this list are not stored, so tests can compare exact counts and sequences.
constexpr UINT kRecorded[] = {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_KEYDOWN,
                              WM_KEYUP,       WM_CHAR,      WM_TIMER,     WM_DESTROY};
// The scripts below spell these ids out as numbers, such as "command 100", so both must change
// together.
constexpr int kOpenDialog = 100;
constexpr int kCloseDialog = 101;
constexpr int kQuitSeven = 102;

LRESULT dialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && LOWORD(wParam) == kCloseDialog) {
        g_trace.push_back("close inside the dialog's loop");
        // The flag makes the modal loop stop right after this dispatch. Without it the loop would
        // wait again, and later script lines would run inside it.
        g_dialogDone = true;
        DestroyWindow(hwnd);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT recorderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Recording comes before handling, so the tick and the Ctrl state are those at delivery.
    // GetKeyState is negative while the key is down.
    for (UINT m : kRecorded)
        if (m == msg)
            g_events.push_back({hwnd, msg, wParam, lParam, GetTickCount(), GetKeyState(VK_CONTROL) < 0});
    if (msg == WM_COMMAND && LOWORD(wParam) == kOpenDialog) {
        g_trace.push_back("open");
        HWND dialog = CreateWindowExW(0, u"ScriptDialog", u"Dialog", WS_POPUP | WS_VISIBLE, 20, 40, 200, 100,
                                      hwnd, nullptr, nullptr, nullptr);
        // Cleared before the loop starts, or the flag left by an earlier dialog would end this one
        // at once.
        g_dialogDone = false;
        MSG m{};
        // Two things end this loop: the dialog's flag, or the quit message, for which GetMessageW
        // returns 0.
        while (!g_dialogDone && GetMessageW(&m, nullptr, 0, 0) > 0) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        g_trace.push_back(IsWindow(dialog) ? "returned with the dialog open" : "returned");
        return 0;
    }
    if (msg == WM_COMMAND && LOWORD(wParam) == kQuitSeven) {
        PostQuitMessage(7);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void registerClasses() {
    // A window class stays registered for the whole process, and registering the name again fails,
    // so only the first test does it.
    static bool done = false;
    if (done)
        return;
    done = true;
    WNDCLASSW wc{};
    wc.lpfnWndProc = recorderProc;
    wc.lpszClassName = u"ScriptRecorder";
    ASSERT_NE(RegisterClassW(&wc), 0);
    wc.lpfnWndProc = dialogProc;
    wc.lpszClassName = u"ScriptDialog";
    ASSERT_NE(RegisterClassW(&wc), 0);
}

class ScriptRun : public ::testing::Test {
protected:
    void SetUp() override {
        registerClasses();
        g_events.clear();
        g_trace.clear();
        (void)port::shell::takeFileAnswer();
        // A frame of its own at (30, 50), so that screen and client coordinates differ.
        window = CreateWindowExW(0, u"ScriptRecorder", u"Recorder", WS_POPUP | WS_VISIBLE, 30, 50, 180, 200,
                                 nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        SetFocus(window);
        // Read last, so that expected times count from the moment the script can begin.
        start = GetTickCount();
    }
    void TearDown() override {
        // The end of a script has usually destroyed the window already, but a program that quits
        // by itself leaves it standing.
        if (IsWindow(window))
            DestroyWindow(window);
        // The backend's callback reaches the driver through this fixture, so it must be gone
        // before the fixture is.
        port::Screen::get().setBackend(nullptr);
    }

    // Runs `script` in a message loop until the quit message; returns the loop's value.
    int run(const std::string& script) {
        std::istringstream in(script);
        return run(in);
    }
    int run(std::istream& in) {
        // The driver has to exist before the backend whose callback uses it. It stays alive after
        // the loop, so tests can read its exit status and line number.
        driver = std::make_unique<ScriptDriver>(in, false, out, err);
        port::Screen::get().setBackend(
            std::make_unique<port::HeadlessBackend>([this](DWORD timeout) { driver->idle(timeout); }));
        MSG msg{};
        BOOL got = 0;
        while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        port::Screen::get().setBackend(nullptr);
        // GetMessageW gives 0 for the quit message, whose wParam is the exit value, and -1 for an
        // error, which is passed on as -1.
        return got == 0 ? static_cast<int>(msg.wParam) : -1;
    }

    // Keeps the order of arrival and doesn't look at the window, so events of each recorder window
    // are included.
    std::vector<Event> only(std::initializer_list<UINT> messages) const {
        std::vector<Event> r;
        for (const Event& e : g_events)
            for (UINT m : messages)
                if (e.msg == m)
                    r.push_back(e);
        return r;
    }

    HWND window = nullptr;
    DWORD start = 0;
    std::ostringstream out;
    std::ostringstream err;
    std::unique_ptr<ScriptDriver> driver;
};

TEST_F(ScriptRun, StylusCommandsArriveAtClientPointsInOrder) {
    EXPECT_EQ(run("tap 40 60\npress 50 70\nmove 55 75\nrelease 56 76\nhold 100 150 700\n"), 0);
    struct Expected {
        UINT msg;
        int x;
        int y;
        DWORD at;
    };
    // The window's origin (30, 50) is subtracted from the script's screen points: tap 40 60
    // arrives at (10, 10), hold 100 150 at (70, 100). Only the hold uses time, so its release
    // comes at 700 and all else at 0.
    const Expected expected[] = {
        {WM_LBUTTONDOWN, 10, 10, 0},  {WM_LBUTTONUP, 10, 10, 0}, {WM_LBUTTONDOWN, 20, 20, 0},
        {WM_MOUSEMOVE, 25, 25, 0},    {WM_LBUTTONUP, 26, 26, 0}, {WM_LBUTTONDOWN, 70, 100, 0},
        {WM_LBUTTONUP, 70, 100, 700},
    };
    auto got = only({WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP});
    // The count must match before the loop, which indexes both lists together.
    ASSERT_EQ(got.size(), std::size(expected));
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].msg, expected[i].msg);
        EXPECT_EQ(GET_X_LPARAM(got[i].lParam), expected[i].x);
        EXPECT_EQ(GET_Y_LPARAM(got[i].lParam), expected[i].y);
        EXPECT_EQ(got[i].tick - start, expected[i].at);
    }
    // Entry 3 is the move between press and release, so it must report the button as held.
    EXPECT_EQ(got[3].wParam & MK_LBUTTON, MK_LBUTTON);
}

TEST_F(ScriptRun, DragSpreadsItsMovesEvenlyOverItsTime) {
    EXPECT_EQ(run("drag 40 240 40 140 100\n"), 0);
    auto got = only({WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP});
    // One press, ten moves and one release: 100 ms in steps of 10 ms.
    ASSERT_EQ(got.size(), 12u);
    EXPECT_EQ(got.front().msg, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(GET_Y_LPARAM(got.front().lParam), 190);
    for (int i = 1; i <= 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].msg, static_cast<UINT>(WM_MOUSEMOVE));
        // The path of 100 pixels is split into ten steps. It starts at 240 - 50 = 190, so the
        // third move is at 160 on tick 30.
        EXPECT_EQ(GET_Y_LPARAM(got[i].lParam), 190 - 10 * i);
        EXPECT_EQ(got[i].tick - start, static_cast<DWORD>(10 * i));
    }
    EXPECT_EQ(got.back().msg, static_cast<UINT>(WM_LBUTTONUP));
    EXPECT_EQ(GET_Y_LPARAM(got.back().lParam), 90);
    // The release shares its tick with the last move; it adds no time of its own.
    EXPECT_EQ(got.back().tick - start, 100u);
}

TEST_F(ScriptRun, WaitLetsEveryTimerFireAtItsTime) {
    ASSERT_NE(SetTimer(window, 1, 100, nullptr), 0u);
    EXPECT_EQ(run("wait 350\n"), 0);
    auto ticks = only({WM_TIMER});
    // The timer fires at 100, 200 and 300; the next would be at 400, after the wait is over.
    ASSERT_EQ(ticks.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(ticks[i].tick - start, 100u * (i + 1));
    // The clock also has to cover the last 50 ms, in which no timer fires.
    EXPECT_EQ(GetTickCount() - start, 350u);
}

TEST_F(ScriptRun, KeysComeWithTheirModifiersHeldAndTextAsCharacters) {
    EXPECT_EQ(run("key ctrl+q\nkey shift+return\ntype \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\n"), 0);
    std::vector<std::pair<UINT, WPARAM>> keys;
    for (const Event& e : only({WM_KEYDOWN, WM_KEYUP}))
        keys.emplace_back(e.msg, e.wParam);
    // A modifier goes down before its key and comes up after it, so the key is handled while the
    // modifier is held.
    const std::vector<std::pair<UINT, WPARAM>> expected = {
        {WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, 'Q'},       {WM_KEYUP, 'Q'},       {WM_KEYUP, VK_CONTROL},
        {WM_KEYDOWN, VK_SHIFT},   {WM_KEYDOWN, VK_RETURN}, {WM_KEYUP, VK_RETURN}, {WM_KEYUP, VK_SHIFT},
    };
    EXPECT_EQ(keys, expected);
    auto downs = only({WM_KEYDOWN});
    EXPECT_TRUE(downs[1].ctrl) << "Ctrl is down while Q is handled";
    // Entry 3 is Return, pressed with Shift; Ctrl from the first line must have been released by
    // then.
    EXPECT_FALSE(downs[3].ctrl);

    // The typed text's characters follow the key translations' ones: the last four are the text's units.
    auto chars = only({WM_CHAR});
    // TranslateMessage makes characters from the key presses as well, so only a minimum is
    // required. The three typed characters give four units, since the last one is a surrogate
    // pair.
    ASSERT_GE(chars.size(), 4u);
    std::u16string typed;
    for (std::size_t i = chars.size() - 4; i < chars.size(); ++i)
        typed += static_cast<char16_t>(chars[i].wParam);
    EXPECT_EQ(typed, u"\u00e9\u20ac\U0001F600");
}

TEST_F(ScriptRun, TheNextLineRunsInsideTheModalLoopThatACommandOpened) {
    // The second command arrives while the window procedure is still busy with the first, which
    // the trace order proves. The dump runs after the dialog is gone, so it lists one window.
    EXPECT_EQ(run("command 100\ncommand 101\ndump\n"), 0);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"open", "close inside the dialog's loop", "returned"}));
    auto dump = nlohmann::json::parse(out.str());
    ASSERT_EQ(dump["windows"].size(), 1u);
    EXPECT_EQ(dump["windows"][0]["class"], "ScriptRecorder");
}

TEST_F(ScriptRun, TheEndOfTheScriptClosesTheProgramWithStatusZero) {
    EXPECT_EQ(run("wait 10\n"), 0);
    EXPECT_EQ(driver->exitStatus(), 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(only({WM_DESTROY}).size(), 1u);
    EXPECT_EQ(err.str(), "");
}

TEST_F(ScriptRun, AScriptThatEndsInsideAModalLoopStillClosesTheProgram) {
    // The modal loop ends on the quit message without posting it again; the main loop still gets one.
    EXPECT_EQ(run("command 100\n"), 0);
    // Plain "returned" means the dialog was already destroyed when the loop ended, not left open.
    EXPECT_EQ(g_trace, (std::vector<std::string>{"open", "returned"}));
    EXPECT_EQ(driver->exitStatus(), 0);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(ScriptRun, ABadLineStopsTheScriptThere) {
    run("tap 40 60\n\n# fine so far\nbogus 1 2\ntap 40 60\n");
    EXPECT_EQ(driver->exitStatus(), ScriptDriver::kBadLine);
    // Blank and comment lines count too, so the bad line is number 4.
    EXPECT_EQ(err.str(), "script:4: unknown command 'bogus'\n");
    // The tap before the bad line ran, the one after it did not.
    EXPECT_EQ(only({WM_LBUTTONDOWN}).size(), 1u);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(ScriptRun, AScriptThatCannotBeReadIsABadLineNotAnEnd) {
    // Serves one line, then fails as a disk or a pipe can.
    struct FailingBuffer : std::streambuf {
        std::string first = "tap 40 60\n";
        bool served = false;
        // The stream calls this whenever its buffer is empty. The first call hands out the line,
        // the second throws; the stream turns that into its bad state, which the driver must tell
        // apart from a normal end.
        int_type underflow() override {
            if (served)
                throw std::runtime_error("read error");
            served = true;
            setg(first.data(), first.data(), first.data() + first.size());
            return traits_type::to_int_type(*gptr());
        }
    } buffer;
    std::istream in(&buffer);
    run(in);
    EXPECT_EQ(driver->exitStatus(), ScriptDriver::kBadLine);
    // The number is that of the line that could not be read, not of the last good one.
    EXPECT_EQ(err.str(), "script:2: cannot read the script\n");
    EXPECT_EQ(only({WM_LBUTTONDOWN}).size(), 1u);
}

TEST_F(ScriptRun, AProgramThatEndsDuringTheScriptKeepsItsOwnStatus) {
    EXPECT_EQ(run("command 102\ndump\n"), 7);
    // No status is set because the program ended itself, not the driver; the loop's value 7 is
    // what counts.
    EXPECT_FALSE(driver->exitStatus().has_value());
    EXPECT_EQ(out.str(), "") << "the line after the program's end never runs";
    EXPECT_EQ(driver->lineNumber(), 1);
}

TEST_F(ScriptRun, AnswerFileLeavesOneAnswerForTheNextDialog) {
    run("answer-file \\My Documents\\prov.xml\n");
    auto answer = port::shell::takeFileAnswer();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->cancel);
    EXPECT_EQ(answer->path, u"\\My Documents\\prov.xml");
    // Taking the answer uses it up, so a second dialog would find none.
    EXPECT_FALSE(port::shell::takeFileAnswer());

    // The end of the first script destroyed the window, so the second run needs a new one.
    window = CreateWindowExW(0, u"ScriptRecorder", u"Recorder", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr,
                             nullptr, nullptr, nullptr);
    run("answer-file a.xml\nanswer-file cancel\n");
    // Two answers were given and none taken in between; the later one replaces the earlier, and
    // its path is empty.
    answer = port::shell::takeFileAnswer();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->cancel);
    EXPECT_EQ(answer->path, u"");
}

} // namespace
