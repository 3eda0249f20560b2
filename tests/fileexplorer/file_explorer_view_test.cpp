// The File Explorer view in its frame: its names and icon, its own white child window made once in the
// frame, its own soft-key bar at every focus from inside the program (its left key relabelled "Up" and
// reaching the view, the bar it replaces destroyed, the frame's bar left alone), "Up" going to the parent
// folder and stopping at the root, and Cancel returning to the home view.
#include "fileexplorer/file_explorer_view.h"
#include "os/user/keys.h"
#include "resources/resource_ids.h"
#include "support/plugin_view_fixture.h"

#include <string>

namespace {

using fileexplorer::FileExplorerView;
using FileExplorerViewTest = tess::test::PluginViewTest<FileExplorerView>;

// The menu bars that exist now, in front or not.
int barCount() {
    int count = 0;
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        WCHAR name[32] = {};
        GetClassNameW(w, name, 32);
        if (std::u16string(name) == u"menu_worker")
            ++count;
    }
    return count;
}

TEST_F(FileExplorerViewTest, NamesItselfAndCarriesA32x32Icon) {
    expectIdentity(u"File Explorer", u"File Explorer");
}

TEST_F(FileExplorerViewTest, ActivationMakesAWhiteChildAtTheRootWithAnUpBarOfItsOwn) {
    activate();
    expectShownInFrame();
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window(), GWL_STYLE)) & 0xFFFF0000u, 0x56000000u);
    EXPECT_EQ(view->CurrentFolder(), u"\\");

    EXPECT_EQ(tess::test::centrePixel(window()), RGB(255, 255, 255));

    HWND bar = view->MenuBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(port::shell::frontMenuBar(), bar);
    EXPECT_EQ(frame.bar, nullptr) << "the frame's bar is not the view's";
    tess::test::BarButton up = tess::test::barButton(bar, 0);
    EXPECT_EQ(up.text, u"Up");
    EXPECT_EQ(up.command, static_cast<int>(resources::ID_UP));
    EXPECT_EQ(tess::test::barButton(bar, 1).command, static_cast<int>(resources::ID_MENU));

    // The left soft key is the view's: it takes the view up.
    view->navigate(u"\\A\\", u"*.*");
    tess::test::key(VK_TSOFT1);
    EXPECT_EQ(view->CurrentFolder(), u"\\");
}

TEST_F(FileExplorerViewTest, BarsDoNotPileUpOverActivations) {
    const int before = barCount();
    activate();
    HWND first = view->MenuBar();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(barCount(), before + 1);

    for (int i = 0; i < 3; ++i) {
        cancel();
        activate();
    }
    EXPECT_NE(view->MenuBar(), first);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(barCount(), before + 1);
    EXPECT_EQ(port::shell::frontMenuBar(), view->MenuBar());

    // The frame passing the focus back is no new visit: the bar stays.
    HWND bar = view->MenuBar();
    SetFocus(frame.m_hWnd);
    tess::test::pump();
    EXPECT_EQ(view->MenuBar(), bar);
}

TEST_F(FileExplorerViewTest, UpGoesToTheParentFolderAndStaysAtTheRoot) {
    activate();
    struct Case {
        const char16_t* from;
        const char16_t* to;
    };
    for (const Case& c : {Case{u"\\", u"\\"}, Case{u"\\A\\", u"\\"}, Case{u"\\Windows\\", u"\\"},
                          Case{u"\\Windows\\Fonts\\", u"\\Windows\\"}, Case{u"\\a\\b\\c\\", u"\\a\\b\\"}}) {
        view->navigate(c.from, u"*.*");
        PostMessageW(window(), WM_COMMAND, resources::ID_UP, 0);
        tess::test::pump();
        EXPECT_EQ(view->CurrentFolder(), c.to) << std::string(c.from, c.from + std::u16string(c.from).size());
    }
}

TEST_F(FileExplorerViewTest, CancelBringsTheHomeViewBack) {
    expectCancelGoesHome();
}

} // namespace
