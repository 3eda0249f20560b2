// Whole screens of the shell: a window with its menu bar's popup open, and the file chooser, each checked in
// the dump and on the pixels that must hold. With TESS_SCREENSHOT_DIR set the screens are also written there
// as PNG (docs/ keeps the pictures made that way).
#include "shell_fixture.h"

#include "os/automation/dump.h"
#include "os/automation/png_file.h"
#include "os/backend/screen.h"
#include "os/gdi/gdi.h"
#include "os/shell/device_path.h"
#include "os/shell/file_answer.h"
#include "os/shell/filedialog.h"
#include "os/user/input.h"
#include "support/dump_json.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace tess::test;
namespace fs = std::filesystem;

namespace {

void keepScreenshot(const char* name) {
    if (const char* dir = std::getenv("TESS_SCREENSHOT_DIR")) {
        EXPECT_TRUE(port::automation::writeScreenshot(std::string(dir) + "/" + name));
    }
}

COLORREF screenAt(int x, int y) {
    const port::gdi::Surface& s = port::Screen::get().surface();
    const std::uint32_t p = s.pixels[y * s.stride + x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

struct Screens : ShellTest {};

TEST_F(Screens, AWindowWithItsMenuOpen) {
    HWND owner = makeOwner(u"Provisioning");
    HWND bar = makeBar(owner);
    pump();
    TBBUTTONINFOW info{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_LPARAM | TBIF_BYINDEX;
    ASSERT_EQ(SendMessageW(bar, TB_GETBUTTONINFOW, 1, reinterpret_cast<LPARAM>(&info)), 1);
    const HMENU menu = reinterpret_cast<HMENU>(info.lParam);

    std::string dump;
    RECT item{};
    COLORREF highlighted = CLR_INVALID;
    IdleSteps steps({[&] {
                         // The popup is open: move onto its first item so that it shows the selection.
                         ASSERT_TRUE(GetMenuItemRect(nullptr, menu, 0, &item));
                         port::input::stylusDown(item.left + 4, (item.top + item.bottom) / 2);
                     },
                     [&] {
                         dump = port::automation::dumpJson();
                         highlighted = screenAt(item.right - 3, (item.top + item.bottom) / 2);
                         keepScreenshot("menu_open.png");
                         port::input::stylusMove(2, 2); // off the menu, so that the release chooses nothing
                         port::input::stylusUp(2, 2);
                     }});
    tap(200, 307); // the right button: "Menu"
    pump();
    EXPECT_TRUE(steps.finished());
    // The popup is open and shown; the bar in front is the owner's, whose "Menu" button holds "About"; the
    // navigation bar names the owner.
    const json screen = json::parse(dump);
    const json* popup = windowOfClass(screen, "#32768");
    ASSERT_NE(popup, nullptr) << dump;
    EXPECT_EQ(at(popup, "/visible"), true);
    const json* front = findWindow(screen, [](const json& w) {
        return w.value("class", "") == "menu_worker" && at(&w, "/content/front") == true;
    });
    ASSERT_NE(front, nullptr) << dump;
    EXPECT_EQ(at(front, "/content/owner"), port::automation::dumpHandle(owner));
    EXPECT_EQ(at(front, "/content/buttons/1/text"), "Menu");
    std::vector<std::string> items;
    for (const json& item : at(front, "/content/buttons/1/menu"))
        items.push_back(item.value("text", ""));
    EXPECT_EQ(items, (std::vector<std::string>{"About", "Exit"}));
    EXPECT_EQ(at(windowOfClass(screen, "HHTaskBar"), "/content/title"), "Provisioning");
    EXPECT_EQ(highlighted, GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_TRUE(commandsOf(owner).empty());
}

TEST_F(Screens, TheFileChooserOverTheWorkArea) {
    const fs::path root = fs::temp_directory_path() / ("tess_screens_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "configs");
    std::ofstream(root / "top.xml") << "<wap-provisioningdoc/>";
    std::ofstream(root / "notes.txt") << "x";
    port::shell::setDeviceRoot(root.string());

    HWND owner = makeOwner(u"Provisioning");
    makeBar(owner);
    pump();
    WCHAR file[260] = {};
    OPENFILENAMEEX ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = u"Provisioning Files (*.xml)\0*.xml\0All Files (*.*)\0*.*\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = 260;
    std::string dump;
    RECT chooser{};
    IdleSteps steps({[&] {
        HWND w = FindWindowW(u"FileChooser", nullptr);
        ASSERT_NE(w, nullptr);
        GetWindowRect(w, &chooser);
        dump = port::automation::dumpJson();
        keepScreenshot("file_chooser.png");
        // The chooser's own (empty) bar is in front: the soft keys do not reach the disabled owner.
        port::input::keyDown(VK_TSOFT1);
        port::input::keyUp(VK_TSOFT1);
        port::shell::setFileAnswer({true, u""});
        PostMessageW(w, WM_NULL, 0, 0);
    }});
    EXPECT_FALSE(GetOpenFileNameEx(&ofn));
    EXPECT_TRUE(steps.finished());
    // It covers the work area, lists the folder and the matching file, and leaves out what the filter hides.
    const RECT work = port::Screen::get().workArea();
    EXPECT_EQ(chooser.top, work.top);
    EXPECT_EQ(chooser.bottom, work.bottom);
    const json screen = json::parse(dump);
    const json* list = windowOfClass(screen, "FileChooser");
    ASSERT_NE(list, nullptr) << dump;
    std::vector<std::pair<std::string, bool>> rows;
    for (const json& row : at(list, "/content/rows"))
        rows.emplace_back(row.value("text", ""), row.value("folder", false));
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, bool>>{{"configs", true}, {"top.xml", false}}));
    pump();
    EXPECT_TRUE(commandsOf(owner).empty());
    port::shell::setDeviceRoot("/");
    fs::remove_all(root);
}

} // namespace
