// The File Explorer view in its frame: its names and icon, its own child window made once in the frame, its
// own soft-key bar at every focus from inside the program (its left key relabelled "Up" and reaching the
// view, the bar it replaces destroyed, the frame's bar left alone), "Up" going to the parent folder and
// stopping at the root, Cancel returning to the home view; and on a root folder of the test's own: folders
// first, hidden entries never, the size and date texts, taps and keys on folder and file rows, empty and
// unreadable folders, Open with the desktop's opener, and the focused row's look.
#include "fileexplorer/file_explorer_view.h"
#include "os/kernel/text.h"
#include "os/shell/device_path.h"
#include "os/shell/shellexec.h"
#include "os/user/keys.h"
#include "resources/resource_ids.h"
#include "support/env_override.h"
#include "support/plugin_view_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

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

namespace fs = std::filesystem;

// The view on a root folder of the test's own:
//   \Alpha\ (with a file and a hidden file), \Beta\, \.cache\, \empty\, \closed\ (not readable),
//   \notes.txt (1536 bytes), \big.iso (a sparse 3 GiB), \.profile
class FileExplorerRootTest : public FileExplorerViewTest {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tess-explorer-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (const char* folder : {"Alpha", "Beta", ".cache", "empty", "closed"})
            fs::create_directory(root_ / folder);
        std::ofstream(root_ / "Alpha" / "inside.txt") << "x";
        std::ofstream(root_ / "Alpha" / ".inside") << "x";
        std::ofstream(root_ / "notes.txt") << std::string(1536, 'n');
        std::ofstream(root_ / ".profile") << "p";
        std::ofstream(root_ / "big.iso");
        ASSERT_EQ(::truncate((root_ / "big.iso").c_str(), 3LL << 30), 0);
        fs::permissions(root_ / "closed", fs::perms::none);
        port::shell::setDeviceRoot(root_.string());
        FileExplorerViewTest::SetUp();
        activate();
    }
    void TearDown() override {
        FileExplorerViewTest::TearDown();
        port::shell::setDeviceRoot("/");
        std::error_code ignored;
        fs::permissions(root_ / "closed", fs::perms::owner_all, ignored);
        fs::remove_all(root_, ignored);
    }

    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (int i = 0; i < view->itemCount(); ++i)
            out.push_back(std::string(view->rowAt(i)->kind()) + " " + port::toUtf8(view->rowAt(i)->name()));
        return out;
    }
    POINT pointIn(int index, int fromRight = -1) const {
        return tess::test::screenPointInRow(window(), view->itemRect(index), fromRight);
    }

    fs::path root_;
};

TEST_F(FileExplorerRootTest, FoldersComeFirstAndHiddenEntriesNever) {
    EXPECT_EQ(view->CurrentFolder(), u"\\");
    std::vector<std::string> shown = rows();
    // Within each group the order is the file system's; the groups are what matters.
    ASSERT_EQ(shown.size(), 6u);
    std::vector<std::string> folders(shown.begin(), shown.begin() + 4), files(shown.begin() + 4, shown.end());
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(folders,
              (std::vector<std::string>{"folder Alpha", "folder Beta", "folder closed", "folder empty"}));
    EXPECT_EQ(files, (std::vector<std::string>{"file big.iso", "file notes.txt"}));
    EXPECT_EQ(view->focusIndex(), 0);
}

TEST_F(FileExplorerRootTest, SizesAreWholeAndDatesFallBackToInvalidDateTime) {
    for (int i = 0; i < view->itemCount(); ++i) {
        const auto* row = view->rowAt(i);
        if (row->name() == u"notes.txt") {
            EXPECT_EQ(fileexplorer::sizeText(row->entry), u"1536");
        } else if (row->name() == u"big.iso") {
            EXPECT_EQ(fileexplorer::sizeText(row->entry), u"3221225472");
        }
        if (!row->isFolder()) {
            EXPECT_NE(fileexplorer::dateText(row->entry), u"Invalid DateTime");
        }
    }
    WIN32_FIND_DATAW entry{};
    entry.nFileSizeLow = 0x80000000u;
    EXPECT_EQ(fileexplorer::sizeText(entry), u"2147483648");
    entry.ftLastAccessTime = FILETIME{0, 0x80000000u};
    EXPECT_EQ(fileexplorer::dateText(entry), u"Invalid DateTime");
}

TEST_F(FileExplorerRootTest, TapsOpenFoldersLeftOfTheStripAndOnlyHighlightFiles) {
    auto indexOf = [&](const std::u16string& name) {
        for (int i = 0; i < view->itemCount(); ++i)
            if (view->rowAt(i)->name() == name)
                return i;
        return -1;
    };
    // The right-most 70 pixels of a folder row highlight and select it without opening it.
    const int beta = indexOf(u"Beta");
    POINT strip = pointIn(beta, 30);
    tess::test::tap(strip.x, strip.y);
    EXPECT_EQ(view->CurrentFolder(), u"\\");
    EXPECT_EQ(view->focusIndex(), beta);

    // A file row is highlighted and selected, and nothing else happens.
    const int notes = indexOf(u"notes.txt");
    POINT file = pointIn(notes);
    tess::test::tap(file.x, file.y);
    EXPECT_EQ(view->CurrentFolder(), u"\\");
    EXPECT_EQ(view->focusIndex(), notes);
    EXPECT_EQ(view->selection(), std::vector<int>{notes});

    // Left of the strip a tap opens the folder, focused on its first row.
    POINT alpha = pointIn(indexOf(u"Alpha"));
    tess::test::tap(alpha.x, alpha.y);
    EXPECT_EQ(view->CurrentFolder(), u"\\Alpha\\");
    EXPECT_EQ(rows(), std::vector<std::string>{"file inside.txt"});
    EXPECT_EQ(view->focusIndex(), 0);

    // The action key opens a focused folder too.
    tess::test::key(VK_TSOFT1);
    view->setFocusItem(indexOf(u"Beta"));
    tess::test::key(VK_RETURN);
    EXPECT_EQ(view->CurrentFolder(), u"\\Beta\\");
}

TEST_F(FileExplorerRootTest, EmptyAndUnreadableFoldersShowNothingAndUpStillWorks) {
    for (const char16_t* folder : {u"\\empty\\", u"\\closed\\", u"\\gone\\"}) {
        view->navigate(folder, u"*.*");
        tess::test::pump();
        EXPECT_EQ(view->itemCount(), 0) << port::toUtf8(folder);
        EXPECT_EQ(view->focusIndex(), -1);
        EXPECT_EQ(tess::test::centrePixel(window()), RGB(255, 255, 255));
        tess::test::key(VK_DOWN);
        EXPECT_EQ(view->focusIndex(), -1);
        tess::test::key(VK_TSOFT1);
        EXPECT_EQ(view->CurrentFolder(), u"\\");
    }
}

TEST_F(FileExplorerRootTest, TheFocusedRowIsDrawnOnTheBlueGradientAndTheCursorComesBack) {
    const HCURSOR before = GetCursor();
    view->navigate(u"\\", u"*.*");
    EXPECT_EQ(GetCursor(), before);
    tess::test::pump();
    const RECT r = view->itemRect(0);
    HDC dc = GetDC(window());
    // The gradient's first line, within the rounding of its fill.
    const COLORREF top = GetPixel(dc, r.right - 2, r.top);
    EXPECT_NEAR(GetRValue(top), 18, 3);
    EXPECT_NEAR(GetGValue(top), 137, 3);
    EXPECT_NEAR(GetBValue(top), 229, 3);
    const RECT next = view->itemRect(1);
    EXPECT_EQ(GetPixel(dc, next.right - 2, next.top + 1), RGB(255, 255, 255));
    ReleaseDC(window(), dc);
}

TEST_F(FileExplorerRootTest, OpenHandsTheFocusedFileToTheDesktopsOpener) {
    const fs::path opener = fs::temp_directory_path() / ("tess-explorer-opener-" + std::to_string(getpid()));
    const fs::path args = opener.string() + ".args";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" << args.string() << "\"\n";
    fs::permissions(opener, fs::perms::owner_all);
    const tess::test::EnvOverride withOpener("TESS_OPENER", opener.string());

    auto openFocused = [&](int index) {
        view->setFocusItem(index);
        SendMessageW(window(), WM_COMMAND, resources::ID_FILE_OPEN, 0);
        port::shell::waitForOpeners();
    };
    for (int i = 0; i < view->itemCount(); ++i)
        if (view->rowAt(i)->isFolder())
            openFocused(i);
    openFocused(-1);
    EXPECT_FALSE(fs::exists(args)) << "folders and no focus open nothing";
    for (int i = 0; i < view->itemCount(); ++i)
        if (view->rowAt(i)->name() == u"notes.txt")
            openFocused(i);
    std::ifstream in(args);
    std::stringstream opened;
    opened << in.rdbuf();
    EXPECT_EQ(opened.str(), (root_ / "notes.txt").string() + "\n");
    fs::remove(opener);
    fs::remove(args);
}

} // namespace
