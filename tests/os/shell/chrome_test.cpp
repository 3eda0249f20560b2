// The navigation bar: the foreground window's title and its Done or Cancel button; full-screen dialogs.
#include "shell_fixture.h"

#include "os/automation/dump.h"
#include "os/backend/screen.h"
#include "os/kernel/kernel.h"
#include "os/shell/shell_dialog.h"
#include "support/dump_json.h"

#include <cstdint>
#include <string>
#include <utility>

using namespace tess::test;

namespace {

constexpr int kButtonX = 230; // inside the button at the right end of the navigation bar
constexpr int kNavY = 13;

struct Chrome : ShellTest {};

// The navigation bar's title and the window it stands for, as the dump shows them.
std::pair<std::string, std::uint64_t> navBar() {
    // Reads a fresh dump at each call, so callers pump first to let a changed title or activation
    // reach the bar. The fallbacks turn a missing key into "(no bar)" or 0, which then shows up in
    // the failed comparison.
    const json bar = at(windowOfClass(json::parse(port::automation::dumpJson()), "HHTaskBar"), "/content");
    return {bar.value("title", "(no bar)"), bar.value("target", std::uint64_t{0})};
}

TEST_F(Chrome, TheButtonSendsItsCommandToTheForegroundWindow) {
    struct Case {
        DWORD mode;
        std::vector<WORD> commands;
    };
    // A Cancel button sends command 2, a Done button 1, and a hidden button nothing. The three
    // modes are applied in turn to the same window, so each one must also replace the mode before
    // it.
    const Case cases[] = {{SHDB_SHOWCANCEL, {2}}, {SHDB_SHOW, {1}}, {SHDB_HIDE, {}}};
    HWND back = makeOwner(u"Back");
    // The window behind keeps a Done button of its own throughout, so a command sent to the wrong
    // window would show.
    SHDoneButton(back, SHDB_SHOW);
    HWND front = makeOwner(u"Front");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_TRUE(SHDoneButton(front, c.mode));
        SetForegroundWindow(front);
        pump();
        // Drops what the activation recorded, so that only the tap's commands are counted.
        rec.clear();
        tap(kButtonX, kNavY);
        EXPECT_EQ(commandsOf(front), c.commands);
        EXPECT_TRUE(commandsOf(back).empty());
        EXPECT_EQ(GetForegroundWindow(), front) << "a tap on the chrome does not take the activation";
    }
    // The window behind comes forward: its own button and title.
    SetForegroundWindow(back);
    pump();
    rec.clear();
    tap(kButtonX, kNavY);
    // The last mode given to the front window was SHDB_HIDE; a command of 1 here shows that the
    // button state is kept per window.
    EXPECT_EQ(commandsOf(back), (std::vector<WORD>{1}));
    EXPECT_EQ(navBar(), (std::pair<std::string, std::uint64_t>{"Back", port::automation::dumpHandle(back)}));

    // 3 is none of the three modes above.
    EXPECT_FALSE(SHDoneButton(front, 3));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(SHDoneButton(nullptr, SHDB_SHOW));
}

TEST_F(Chrome, TheTitleFollowsTheForegroundWindow) {
    HWND w = makeOwner(u"First");
    SetForegroundWindow(w);
    pump();
    const std::uint64_t handle = port::automation::dumpHandle(w);
    EXPECT_EQ(navBar(), (std::pair<std::string, std::uint64_t>{"First", handle}));
    SetWindowTextW(w, u"Second");
    pump();
    EXPECT_EQ(navBar(), (std::pair<std::string, std::uint64_t>{"Second", handle}));
}

TEST_F(Chrome, AFullScreenDialogFillsTheWorkAreaWithADoneButton) {
    // Starts small and away from the corner, so its final rectangle can only come from
    // SHInitDialog.
    HWND dlg = CreateWindowExW(0, cls.c_str(), u"About", WS_POPUP | WS_VISIBLE, 40, 60, 100, 100, nullptr,
                               nullptr, nullptr, nullptr);
    owners.push_back(dlg);
    SHINITDLGINFO info{SHIDIM_FLAGS, dlg, SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN};
    ASSERT_TRUE(SHInitDialog(&info));
    RECT r{};
    GetWindowRect(dlg, &r);
    const RECT wa = port::Screen::get().workArea();
    EXPECT_EQ(r.left, wa.left);
    EXPECT_EQ(r.top, wa.top);
    EXPECT_EQ(r.right, wa.right);
    EXPECT_EQ(r.bottom, wa.bottom);
    SetForegroundWindow(dlg);
    pump();
    rec.clear();
    tap(kButtonX, kNavY);
    // SHDoneButton is not called in this test: the button comes from SHIDIF_DONEBUTTON alone.
    EXPECT_EQ(commandsOf(dlg), (std::vector<WORD>{1}));

    info.dwMask = 0;
    EXPECT_FALSE(SHInitDialog(&info));
    // The mask is valid again here, so the null dialog is the only reason left to refuse.
    info.dwMask = SHIDIM_FLAGS;
    info.hDlg = nullptr;
    EXPECT_FALSE(SHInitDialog(&info));
}

} // namespace
