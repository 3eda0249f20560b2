/*
 * Drives the open-file dialog through its public call and checks the path, the offsets and the
 * error it leaves. GetOpenFileNameEx returns only when the dialog has ended, so a test prepares
 * its actions beforehand: either idle steps that tap on the screen during the call, or a script
 * answer that ends the dialog without taps. The device root and the pending answer outlast a
 * single test, so the fixture resets the root and drops any old answer. The buffers belong to the
 * fixture and are cleared by each new request.
 */
#include "os/shell/filedialog.h"

#include "os/automation/dump.h"
#include "os/backend/screen.h"
#include "os/kernel/kernel.h"
#include "os/shell/device_path.h"
#include "os/shell/file_answer.h"
#include "os/user/user.h"
#include "shell_fixture.h"
#include "support/dump_json.h"
#include "support/input_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using port::shell::FileAnswer;
using port::shell::setFileAnswer;

// Pairs of a label and its pattern, each ended by a NUL. The literal's own terminator adds the
// second NUL that ends the list.
constexpr WCHAR kFilter[] = u"Provisioning Files (*.xml)\0*.xml\0All Files (*.*)\0*.*\0";

// A device root with a visible and a hidden folder, and files of two kinds (one hidden).
class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        root_ = fs::temp_directory_path() / ("tess_chooser_" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "configs");
        fs::create_directories(root_ / ".git");
        // The folders must exist by now, since ofstream does not create them. Names that begin
        // with a dot are the hidden ones and must not appear in any listing.
        for (const char* name : {"top.xml", "Notes.txt", ".secret.xml", "configs/a.xml", "configs/b.txt"})
            std::ofstream(root_ / name) << "x";
        port::shell::setDeviceRoot(root_.string());
        // An answer left pending would end the next dialog before its first step.
        port::shell::takeFileAnswer();
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"ChooserOwner";
        // The class stays registered after a test, so later registrations in the same process may
        // fail; CreateWindowExW then uses the class that is already there.
        RegisterClassW(&wc);
        owner_ = CreateWindowExW(0, u"ChooserOwner", u"owner", WS_POPUP | WS_VISIBLE, 0, 26, 240, 268,
                                 nullptr, nullptr, nullptr, nullptr);
        // The starting point for the tests that expect the owner to be disabled during the dialog
        // and enabled after it.
        ASSERT_TRUE(IsWindowEnabled(owner_));
    }
    void TearDown() override {
        DestroyWindow(owner_);
        tess::test::pump();
        port::shell::setDeviceRoot("/");
        fs::remove_all(root_);
    }

    // The structure points into the fixture's buffers, so only one request can be in use at a
    // time. Both sizes count WCHAR units, not bytes. Clearing the first unit keeps an earlier test
    // step's result from passing for a new one.
    OPENFILENAMEEX request() {
        OPENFILENAMEEX ofn{};
        ofn.lStructSize = sizeof(ofn);
        ofn.hwndOwner = owner_;
        ofn.lpstrFilter = kFilter;
        ofn.lpstrFile = file_;
        ofn.nMaxFile = 260;
        ofn.lpstrFileTitle = title_;
        ofn.nMaxFileTitle = 256;
        ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_ENABLEHOOK | OFN_EXPLORER;
        file_[0] = u'\0';
        title_[0] = u'\0';
        return ofn;
    }

    static HWND chooser() { return FindWindowW(u"FileChooser", nullptr); }

    // The chooser's folder and row names as its dump shows them.
    static std::string shown() {
        const tess::test::json dump = tess::test::json::parse(port::automation::dumpJson());
        const tess::test::json content = tess::test::at(
            tess::test::windowWithHandle(dump, port::automation::dumpHandle(chooser())), "/content");
        // Gives the folder, a colon, and then a space before each row, as in "\: configs top.xml".
        std::string result = content.value("folder", "") + ":";
        if (content.contains("rows"))
            for (const tess::test::json& row : content["rows"])
                result += " " + row.value("text", "");
        return result;
    }

    // Screen points of the chooser's parts at 96 dpi.
    static RECT work() { return port::Screen::get().workArea(); }
    // Rows begin 24 pixels below the top of the work area and are 20 high; the extra 10 hits the
    // middle, so row 1 is tapped at top + 54. The index counts rows on the screen, not in the
    // list, which matters after scrolling.
    static void tapRow(int index) { tess::test::tap(100, work().top + 24 + index * 20 + 10); }
    static void tapUp() { tess::test::tap(20, work().top + 12); }
    static void tapFilter() { tess::test::tap(40, work().bottom - 12); }
    static void tapOk() { tess::test::tap(164, work().bottom - 12); }
    static void tapCancel() { tess::test::tap(214, work().bottom - 12); }

    fs::path root_;
    HWND owner_ = nullptr;
    WCHAR file_[260]{};
    WCHAR title_[256]{};
};

TEST_F(FileDialogTest, FilterFoldersUpAndOkChooseAFile) {
    OPENFILENAMEEX ofn = request();
    std::vector<std::string> seen;
    bool ownerDisabled = false;
    // Each step notes what the tap of the step before led to, then makes the next tap. Looking and
    // tapping in the same step would show the old rows.
    tess::test::IdleSteps steps({
        [&] {
            // Noted here because the owner is enabled again by the time the call returns.
            ownerDisabled = !IsWindowEnabled(owner_);
            seen.push_back(shown());
            tapFilter();
        },
        [&] {
            seen.push_back(shown());
            // The filter has two entries, so the second tap wraps round to the first.
            tapFilter();
        },
        [&] {
            seen.push_back(shown());
            // Row 0 is the folder, which a tap opens at once. A file is only selected by a tap and
            // needs OK as well.
            tapRow(0);
        },
        [&] {
            seen.push_back(shown());
            tapUp();
        },
        [&] {
            seen.push_back(shown());
            tapRow(1);
            tapOk();
        },
    });
    ASSERT_TRUE(GetOpenFileNameEx(&ofn));
    EXPECT_TRUE(steps.finished());
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner_));
    EXPECT_EQ(chooser(), nullptr);
    // One entry per step. Folders come before files and are listed whatever the filter.
    const std::vector<std::string> expected = {
        "\\: configs top.xml", "\\: configs Notes.txt top.xml", "\\: configs top.xml",
        "\\configs\\: a.xml",  "\\: configs top.xml",
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(std::u16string(file_), u"\\top.xml");
    EXPECT_EQ(std::u16string(title_), u"top.xml");
    // Both offsets count from 0 in "\top.xml": the name begins at 1, after the backslash, and the
    // extension at 5, after the dot. The filter index counts from 1.
    EXPECT_EQ(ofn.nFileOffset, 1);
    EXPECT_EQ(ofn.nFileExtension, 5);
    EXPECT_EQ(ofn.nFilterIndex, 1u);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

// A file whose host name is not UTF-8 is listed, and the path chosen leads back to that very file.
TEST_F(FileDialogTest, ANameThatIsNotUtf8LeadsBackToItsFile) {
    // The byte E9 followed by a dot is not valid UTF-8.
    const std::string bad = "caf\xE9.xml";
    std::ofstream(root_ / bad) << "x";
    OPENFILENAMEEX ofn = request();
    std::string listed;
    tess::test::IdleSteps steps({[&] {
        listed = shown();
        tapRow(1);
        tapOk();
    }});
    ASSERT_TRUE(GetOpenFileNameEx(&ofn));
    EXPECT_TRUE(steps.finished());
    // The dump shows the bad byte as the replacement character, from which the name could not be
    // recovered. The path in the buffer must therefore carry the byte in another form, which
    // toHostPath turns back.
    EXPECT_EQ(listed, "\\: configs caf\xEF\xBF\xBD.xml top.xml");
    const auto host = port::shell::toHostPath(file_);
    ASSERT_TRUE(host.has_value());
    EXPECT_EQ(*host, (root_ / bad).string());
}

TEST_F(FileDialogTest, CancelAndQuitEndWithoutAFile) {
    {
        OPENFILENAMEEX ofn = request();
        // A file is selected first, so cancelling must also discard a choice already made. An
        // error code of 0 tells a cancel from a failure.
        tess::test::IdleSteps steps({[] { tapRow(1); }, [] { tapCancel(); }});
        EXPECT_FALSE(GetOpenFileNameEx(&ofn));
        EXPECT_EQ(CommDlgExtendedError(), 0u);
        EXPECT_EQ(file_[0], u'\0');
    }
    {
        // A quit during the dialog ends it and stays queued for the caller's loop.
        OPENFILENAMEEX ofn = request();
        tess::test::IdleSteps steps({[] { PostQuitMessage(3); }});
        EXPECT_FALSE(GetOpenFileNameEx(&ofn));
        MSG msg{};
        // PM_REMOVE also takes the quit out of the queue, so that it cannot end a message loop of
        // a later test.
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
        EXPECT_EQ(msg.wParam, 3u);
    }
    EXPECT_EQ(chooser(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(owner_));
}

TEST_F(FileDialogTest, ADragScrollsALongFolderAndIsNoTap) {
    // Two-digit numbers keep the order by name the same as the order by number.
    for (int i = 10; i < 40; ++i)
        std::ofstream(root_ / "configs" / ("f" + std::to_string(i) + ".xml")) << "x";
    OPENFILENAMEEX ofn = request();
    ofn.lpstrInitialDir = u"\\configs";
    tess::test::IdleSteps steps({
        // Five rows up: row 0 on screen is then the sixth name. The drag starts on a row and opens nothing.
        // Moves without advancing the clock, so that no later step runs inside the drag.
        [] {
            // 150 pixels into the list is the middle of row 7. The drag of 100 pixels moves the
            // list by 100 / 20 = 5 rows, past a.xml and f10 to f13, so f14.xml is then in row 0.
            const int y = work().top + 24 + 150;
            tess::test::press(100, y);
            for (int dy = 10; dy <= 100; dy += 10)
                tess::test::move(100, y - dy);
            tess::test::release(100, y - 100);
        },
        [] { tapRow(0); },
        [] { tapOk(); },
    });
    ASSERT_TRUE(GetOpenFileNameEx(&ofn));
    EXPECT_EQ(std::u16string(file_), u"\\configs\\f14.xml");
}

TEST_F(FileDialogTest, ScriptAnswersEndTheDialogWithTheirChoice) {
    struct Case {
        FileAnswer answer;
        const WCHAR* initialDir;
        BOOL result;
        std::u16string file;
        DWORD error;
    };
    // A bare name is joined to the initial folder, and dots inside the root are resolved. A
    // cancelled answer fails with error 0, while a path that leaves the root or ends in a
    // separator, and so names no file, is an invalid file name.
    const Case cases[] = {
        {{false, u"\\configs\\a.xml"}, nullptr, TRUE, u"\\configs\\a.xml", 0},
        {{false, u"b.txt"}, u"\\configs", TRUE, u"\\configs\\b.txt", 0},
        {{false, u"\\configs\\..\\top.xml"}, nullptr, TRUE, u"\\top.xml", 0},
        {{true, u""}, nullptr, FALSE, u"", 0},
        {{false, u"\\..\\etc\\passwd"}, nullptr, FALSE, u"", FNERR_INVALIDFILENAME},
        {{false, u"\\configs\\"}, nullptr, FALSE, u"", FNERR_INVALIDFILENAME},
    };
    for (const auto& c : cases) {
        OPENFILENAMEEX ofn = request();
        ofn.lpstrInitialDir = c.initialDir;
        // No idle steps are prepared: the answer alone has to end the call.
        setFileAnswer(c.answer);
        EXPECT_EQ(GetOpenFileNameEx(&ofn), c.result)
            << std::string(c.answer.path.begin(), c.answer.path.end());
        EXPECT_EQ(std::u16string(file_), c.file);
        EXPECT_EQ(CommDlgExtendedError(), c.error);
    }

    // An answer given while the chooser is up ends it too.
    OPENFILENAMEEX ofn = request();
    HWND during = nullptr;
    tess::test::IdleSteps steps({[&] {
        during = chooser();
        setFileAnswer({false, u"\\top.xml"});
        // WM_NULL asks for nothing; it only gives the waiting message loop a turn in which to
        // notice the answer.
        PostMessageW(during, WM_NULL, 0, 0);
    }});
    EXPECT_TRUE(GetOpenFileNameEx(&ofn));
    // Shows that the chooser was really open when the answer came.
    EXPECT_NE(during, nullptr);
    EXPECT_EQ(std::u16string(file_), u"\\top.xml");
}

TEST_F(FileDialogTest, BuffersFollowThePlatformRules) {
    OPENFILENAMEEX ofn = request();
    ofn.nMaxFile = 15; // "\configs\a.xml" needs 15 units with its NUL
    setFileAnswer({false, u"\\configs\\a.xml"});
    ASSERT_TRUE(GetOpenFileNameEx(&ofn));

    ofn = request();
    ofn.nMaxFile = 14;
    setFileAnswer({false, u"\\configs\\a.xml"});
    EXPECT_FALSE(GetOpenFileNameEx(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    // When the path does not fit, the first unit of the buffer holds the size needed, NUL
    // included.
    EXPECT_EQ(file_[0], 15);

    ofn = request();
    ofn.nMaxFileTitle = 3;
    setFileAnswer({false, u"\\configs\\a.xml"});
    ASSERT_TRUE(GetOpenFileNameEx(&ofn));
    // A title that does not fit is cut, unlike the path, and the call still succeeds: 3 units hold
    // two characters and the NUL.
    EXPECT_EQ(std::u16string(title_), u"a.");

    // No answer is pending for the last two calls, so they must fail before a dialog opens; it
    // would wait for input that nobody gives.
    ofn = request();
    ofn.lStructSize = 12;
    EXPECT_FALSE(GetOpenFileNameEx(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
    ofn = request();
    ofn.lpstrFile = nullptr;
    EXPECT_FALSE(GetOpenFileNameEx(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
}

} // namespace
