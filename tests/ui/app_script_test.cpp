// The program as a person uses it, through scripts of the real executable: the home screen and its entries,
// opening views by tap and by Enter, coming back with Cancel, ending the program, the About box from both
// bars, the inert commands, a second copy, and the settings kept in the device.
#include "support/dump_json.h"
#include "support/env_override.h"
#include "ui/run_program.h"

#include "os/automation/png_file.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using tess::test::childWithId;
using tess::test::json;
using ui_test::ProgramRun;
using ui_test::RunningProgram;
using ui_test::runTessarine;
using ui_test::TempDir;

namespace {

constexpr int kPaneId = 59648;

// Centres of the home screen's entries at 96 dpi: the list puts them in columns from the left, top to bottom.
constexpr const char* kTapDeviceInfo = "tap 38 50\n";
constexpr const char* kTapProvisioning = "tap 110 50\n";
// The title bar's Cancel button, and the soft-key bar's "Menu" button with its "About Tessarine" item.
constexpr const char* kTapCancel = "tap 225 13\n";
constexpr const char* kTapMenu = "tap 186 307\n";
constexpr const char* kTapAbout = "tap 170 264\n";

std::vector<json> dumpsOf(const std::string& out) {
    std::vector<json> dumps;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find("\n}\n", start);
        if (end == std::string::npos)
            break;
        dumps.push_back(json::parse(out.substr(start, end + 3 - start)));
        start = end + 3;
    }
    return dumps;
}

const json* topLevel(const json& dump, const std::string& cls) {
    for (const json& w : dump["windows"])
        if (w["class"] == cls)
            return &w;
    return nullptr;
}

// The view window that fills the main frame: its visible child with the client pane's identifier.
const json* pane(const json& dump) {
    const json* frame = topLevel(dump, "tessarine");
    if (!frame || !frame->contains("children"))
        return nullptr;
    for (const json& child : (*frame)["children"])
        if (child["id"] == kPaneId && child["visible"] == true)
            return &child;
    return nullptr;
}

std::vector<std::string> homeEntries(const json& dump) {
    std::vector<std::string> texts;
    const json* p = pane(dump);
    const json* list = p ? childWithId(*p, 1000) : nullptr;
    if (list)
        for (const json& row : (*list)["content"]["rows"])
            texts.push_back(row["text"]);
    return texts;
}

std::string selectedEntry(const json& dump) {
    const json* p = pane(dump);
    const json* list = p ? childWithId(*p, 1000) : nullptr;
    if (list)
        for (const json& row : (*list)["content"]["rows"])
            if (row["selected"] == true)
                return row["text"];
    return {};
}

// The bar in front and the texts of its buttons.
std::vector<std::string> frontBar(const json& dump, json* owner = nullptr) {
    for (const json& w : dump["windows"])
        if (w["class"] == "menu_worker" && w["content"]["front"] == true) {
            if (owner)
                *owner = w["content"]["owner"];
            std::vector<std::string> texts;
            for (const json& b : w["content"]["buttons"])
                texts.push_back(b["text"]);
            return texts;
        }
    return {};
}

bool isHome(const json& dump) {
    const json* p = pane(dump);
    return p && (*p)["class"] == "#32770" && childWithId(*p, 1000) != nullptr;
}

const std::vector<std::string> kEntries = {"Device Info", "Contacts", "File Explorer", "OMA Provisioning"};

TEST(Program, StartsOnTheHomeScreenWithItsFourEntriesTheFirstSelected) {
    TempDir dir;
    const std::string shot96 = dir.path("home.png");
    const std::string shot192 = dir.path("home_192dpi.png");
    ProgramRun r = runTessarine({"--script", dir.write("s", "dump\nscreenshot " + shot96 + "\n")});
    ASSERT_EQ(r.status, 0) << r.err;
    ProgramRun hi = runTessarine({"--script", dir.write("s2", "dump\nscreenshot " + shot192 + "\n"),
                                  "--screen", "480x640", "--dpi", "192"});
    ASSERT_EQ(hi.status, 0) << hi.err;

    for (const ProgramRun* run : {&r, &hi}) {
        std::vector<json> dumps = dumpsOf(run->out);
        ASSERT_EQ(dumps.size(), 1u);
        const json& dump = dumps[0];
        EXPECT_TRUE(isHome(dump));
        EXPECT_EQ(homeEntries(dump), kEntries);
        EXPECT_EQ(selectedEntry(dump), "Device Info");
        EXPECT_EQ(frontBar(dump), (std::vector<std::string>{"Options", "Menu"}));
        const json* frame = topLevel(dump, "tessarine");
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ((*frame)["text"], "tessarine");
        EXPECT_EQ(dump["foreground"], (*frame)["handle"]);
    }

    // Each entry's icon is drawn: the pixels under the first entry are not all the list's white. At 192 dpi
    // the icon is drawn for that density, twice as wide and high, so it covers about four times the pixels.
    std::vector<int> coloured;
    for (const auto& [file, scale] : {std::pair{shot96, 1}, std::pair{shot192, 2}}) {
        auto png = port::automation::readPng(file);
        ASSERT_TRUE(png) << file;
        int count = 0;
        for (int y = 34 * scale; y < 66 * scale; ++y)
            for (int x = 22 * scale; x < 54 * scale; ++x)
                count += png->pixels[static_cast<std::size_t>(y * png->width + x)] != 0x00FFFFFFu;
        EXPECT_GT(count, 100 * scale * scale) << file;
        coloured.push_back(count);
    }
    EXPECT_GT(coloured[1], 3 * coloured[0]);
    if (const char* keep = std::getenv("TESS_SCREENSHOT_DIR")) {
        std::filesystem::copy_file(shot96, std::string(keep) + "/home.png",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(shot192, std::string(keep) + "/home_192dpi.png",
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

TEST(Program, ATapOpensAViewAndCancelComesBackWithTheSameSelection) {
    TempDir dir;
    ProgramRun r = runTessarine(
        {"--script", dir.write("s", std::string(kTapProvisioning) + "dump\n" + kTapCancel + "dump\n" +
                                        kTapProvisioning + "dump\n" + kTapCancel + "dump\n")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<json> dumps = dumpsOf(r.out);
    ASSERT_EQ(dumps.size(), 4u);
    for (int i : {0, 2}) {
        SCOPED_TRACE(i);
        const json* view = pane(dumps[i]);
        ASSERT_NE(view, nullptr);
        // The provisioning view's own window: its query box under its label.
        EXPECT_NE(childWithId(*view, 1009), nullptr);
        EXPECT_FALSE(isHome(dumps[i]));
        EXPECT_EQ(frontBar(dumps[i]), (std::vector<std::string>{"Options", "Menu"}));
    }
    for (int i : {1, 3}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(isHome(dumps[i]));
        EXPECT_EQ(homeEntries(dumps[i]), kEntries);
        EXPECT_EQ(selectedEntry(dumps[i]), "OMA Provisioning");
    }
    // The view's window is made once and kept.
    EXPECT_EQ((*pane(dumps[0]))["handle"], (*pane(dumps[2]))["handle"]);
}

TEST(Program, EnterOnTheSelectedEntryOpensIt) {
    TempDir dir;
    // The list has the keyboard focus from the start; its columns run top to bottom, so Down from
    // "Device Info" selects "Contacts".
    ProgramRun r = runTessarine({"--script", dir.write("s", "key down\ndump\nkey return\ndump\n" +
                                                                std::string(kTapCancel) + "dump\n")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<json> dumps = dumpsOf(r.out);
    ASSERT_EQ(dumps.size(), 3u);
    EXPECT_EQ(selectedEntry(dumps[0]), "Contacts");
    const json* view = pane(dumps[1]);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ((*view)["class"], "ContactView");
    EXPECT_EQ(dumps[1]["focus"], (*view)["handle"]);
    // The contacts view puts the frame's own bar back in front.
    json owner;
    EXPECT_EQ(frontBar(dumps[1], &owner), (std::vector<std::string>{"Options", "Menu"}));
    EXPECT_EQ(owner, (*topLevel(dumps[1], "tessarine"))["handle"]);
    EXPECT_TRUE(isHome(dumps[2]));
    EXPECT_EQ(selectedEntry(dumps[2]), "Contacts");
}

TEST(Program, EveryViewAnswersCancelAndTheFileExplorerHasItsUpKey) {
    TempDir dir;
    // Device Info, then File Explorer (the third entry of the first column).
    ProgramRun r =
        runTessarine({"--script", dir.write("s", std::string(kTapDeviceInfo) + "dump\n" + kTapCancel +
                                                     "tap 38 195\ndump\n" + kTapCancel + "dump\n")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<json> dumps = dumpsOf(r.out);
    ASSERT_EQ(dumps.size(), 3u);
    // Device Info: a dialog of its own (neither the home list nor the query box).
    const json* deviceInfo = pane(dumps[0]);
    ASSERT_NE(deviceInfo, nullptr);
    EXPECT_EQ((*deviceInfo)["class"], "#32770");
    EXPECT_EQ(childWithId(*deviceInfo, 1000), nullptr);
    EXPECT_EQ(childWithId(*deviceInfo, 1009), nullptr);
    EXPECT_EQ(frontBar(dumps[0]), (std::vector<std::string>{"Options", "Menu"}));
    const json* explorer = pane(dumps[1]);
    ASSERT_NE(explorer, nullptr);
    EXPECT_EQ((*explorer)["class"], "FileExplorerView");
    EXPECT_EQ(frontBar(dumps[1]), (std::vector<std::string>{"Up", "Menu"}));
    EXPECT_TRUE(isHome(dumps[2]));
    EXPECT_EQ(selectedEntry(dumps[2]), "File Explorer");
}

TEST(Program, CancelOnTheHomeScreenEndsTheProgramWithExitCodeOne) {
    TempDir dir;
    ProgramRun r = runTessarine({"--script", dir.write("s", std::string(kTapCancel) + "dump\n")});
    EXPECT_EQ(r.status, 1) << r.err;
    // The program ended at the tap: the dump after it never ran.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

TEST(Program, TheAboutBoxOpensFromTheHomeBarAndFromTheFramesBar) {
    TempDir dir;
    // From the home view's bar, then from the bar that Device Info puts up (the frame's).
    const std::string about = std::string(kTapMenu) + kTapAbout + "dump\n" + kTapCancel + "dump\n";
    ProgramRun r =
        runTessarine({"--script", dir.write("s", about + kTapDeviceInfo + about + kTapCancel + kTapCancel)});
    EXPECT_EQ(r.status, 1) << r.err;
    std::vector<json> dumps = dumpsOf(r.out);
    ASSERT_EQ(dumps.size(), 4u);
    for (int i : {0, 2}) {
        SCOPED_TRACE(i);
        const json* box = topLevel(dumps[i], "#32770");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(dumps[i]["foreground"], (*box)["handle"]);
    }
    // Done closes the box and leaves the view where it was.
    EXPECT_EQ(topLevel(dumps[1], "#32770"), nullptr);
    EXPECT_TRUE(isHome(dumps[1]));
    EXPECT_EQ(topLevel(dumps[3], "#32770"), nullptr);
    EXPECT_FALSE(isHome(dumps[3]));
}

TEST(Program, OpenSaveAndNewKeysLeaveTheOpenViewAsItWas) {
    TempDir dir;
    // Ctrl+O and Ctrl+S go on to the open view, which has nothing to open or save yet; Ctrl+N stays with the
    // frame. None of them changes the screen, ends the program or leaves the view.
    ProgramRun r =
        runTessarine({"--script", dir.write("s", std::string(kTapDeviceInfo) +
                                                     "dump\nkey ctrl+o\nkey ctrl+s\nkey ctrl+n\ndump\n")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<json> dumps = dumpsOf(r.out);
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_FALSE(isHome(dumps[0]));
    EXPECT_EQ(dumps[1], dumps[0]);
}

TEST(Program, ResetAndOptionEntriesAndTheHomeBarsFileCommandsChangeNothing) {
    TempDir dir;
    // Soft Reset, Hard Reset and Option 1, from the frame and from the home view's own bar (Menu > Reset
    // Device > Soft Reset, Options > Option 1), and Menu > File > Open: none changes anything.
    const std::string script = "dump\n"
                               "command 1013\ncommand 1014\ncommand 42019\n"
                               "tap 186 307\ntap 170 226\ntap 100 226\n"
                               "tap 40 307\ntap 60 284\n"
                               "tap 186 307\ntap 170 245\ntap 100 245\n"
                               "dump\n";
    ProgramRun r = runTessarine({"--script", dir.write("s", script)});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<json> dumps = dumpsOf(r.out);
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_TRUE(isHome(dumps[1]));
    EXPECT_EQ(pane(dumps[1])->at("handle"), pane(dumps[0])->at("handle"));
    EXPECT_EQ(homeEntries(dumps[1]), kEntries);
}

// Each view opened from the home screen, with what its pane shows and the title bar names.
struct ViewCase {
    const char* tap;
    const char* paneClass;
    const char* title;
};
const ViewCase kViews[] = {
    {"tap 38 50\n", "#32770", "Device Info"},
    {"tap 38 122\n", "ContactView", "Contacts"},
    {"tap 38 195\n", "FileExplorerView", "File Explorer"},
    {"tap 110 50\n", "#32770", "OMA Provisioning"},
};

std::string titleOf(const json& dump) {
    const json* nav = topLevel(dump, "HHTaskBar");
    return nav ? std::string((*nav)["content"]["title"]) : std::string();
}

// The popup menus open now (the menus of a bar's drop-down buttons), by their first item's text.
std::vector<std::string> openMenus(const json& dump) {
    std::vector<std::string> menus;
    for (const json& w : dump["windows"])
        if (w["class"] == "#32768" && w["visible"] == true)
            menus.push_back(w["content"]["items"].empty() ? "" : w["content"]["items"][0]["text"]);
    return menus;
}

TEST(Program, TheTitleBarNamesTheActiveViewAndEscapeGoesBackHome) {
    TempDir dir;
    std::string script = "dump\n";
    for (const ViewCase& v : kViews)
        script += std::string(v.tap) + "dump\nkey escape\ndump\n";
    ProgramRun r = runTessarine({"--script", dir.write("s", script)});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<json> dumps = dumpsOf(r.out);
    ASSERT_EQ(dumps.size(), 1u + 2 * std::size(kViews));
    EXPECT_EQ(titleOf(dumps[0]), "tessarine");
    for (std::size_t i = 0; i < std::size(kViews); ++i) {
        SCOPED_TRACE(kViews[i].title);
        const json& open = dumps[1 + 2 * i];
        const json& back = dumps[2 + 2 * i];
        ASSERT_NE(pane(open), nullptr);
        EXPECT_EQ((*pane(open))["class"], kViews[i].paneClass);
        EXPECT_FALSE(isHome(open));
        EXPECT_EQ(titleOf(open), kViews[i].title);
        // The frame keeps its class name, by which a second copy finds it.
        EXPECT_EQ((*topLevel(open, "tessarine"))["text"], kViews[i].title);
        EXPECT_TRUE(isHome(back));
        EXPECT_EQ(titleOf(back), "tessarine");
    }
}

TEST(Program, EscapeOnTheHomeScreenEndsTheProgram) {
    TempDir dir;
    ProgramRun r = runTessarine({"--script", dir.write("s", "key escape\ndump\n")});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(Program, TheFirstDownMovesTheSelectionAtTheStartAndAfterEachReturn) {
    TempDir dir;
    // Down from "Device Info" is "Contacts"; after coming back from Contacts, Down is "File Explorer", and
    // Return opens it.
    ProgramRun r = runTessarine(
        {"--script",
         dir.write("s", "key down\ndump\nkey return\nkey escape\nkey down\ndump\nkey return\ndump\n")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<json> dumps = dumpsOf(r.out);
    ASSERT_EQ(dumps.size(), 3u);
    EXPECT_EQ(selectedEntry(dumps[0]), "Contacts");
    EXPECT_EQ(selectedEntry(dumps[1]), "File Explorer");
    const json* list = childWithId(*pane(dumps[1]), 1000);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(dumps[1]["focus"], (*list)["handle"]);
    ASSERT_NE(pane(dumps[2]), nullptr);
    EXPECT_EQ((*pane(dumps[2]))["class"], "FileExplorerView");
}

TEST(Program, TheSoftKeysOpenAndCloseTheBarsMenusOnEveryView) {
    TempDir dir;
    // On each screen: the left key, again, the right key, again. The File Explorer's left key is its plain
    // "Up" button, which sends its command and opens nothing.
    const std::string keys =
        "key softleft\ndump\nkey softleft\ndump\nkey softright\ndump\nkey softright\ndump\n";
    std::string script = keys;
    for (const ViewCase& v : kViews)
        script += std::string(v.tap) + keys + "key escape\n";
    ProgramRun r = runTessarine({"--script", dir.write("s", script)});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<json> dumps = dumpsOf(r.out);
    ASSERT_EQ(dumps.size(), 4u * (1 + std::size(kViews)));
    for (std::size_t screen = 0; screen <= std::size(kViews); ++screen) {
        const bool explorer = screen > 0 && std::string(kViews[screen - 1].title) == "File Explorer";
        SCOPED_TRACE(screen == 0 ? "home" : kViews[screen - 1].title);
        const json* d = &dumps[4 * screen];
        // The Options menu (the provisioning view puts its own entries first).
        EXPECT_EQ(openMenus(d[0]).size(), explorer ? 0u : 1u);
        EXPECT_EQ(openMenus(d[1]), std::vector<std::string>{});
        EXPECT_EQ(openMenus(d[2]), std::vector<std::string>{"File"});
        EXPECT_EQ(openMenus(d[3]), std::vector<std::string>{});
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(isHome(d[i]), screen == 0);
    }
}

TEST(Program, ACommandSentByAScriptStillReachesTheView) {
    TempDir dir;
    // The left key's own command, posted to the frame, goes on to the view, which has nothing to do with it.
    ProgramRun r = runTessarine({"--script", dir.write("s", "dump\ncommand 59283\ndump\n")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<json> dumps = dumpsOf(r.out);
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_EQ(dumps[1], dumps[0]);
}

TEST(Program, ExitAndAboutWorkFromTheHomeScreensAndTheFileExplorersBars) {
    TempDir dir;
    // Menu > About Tessarine, Done, Menu > Exit; on the home screen and in the File Explorer.
    const std::string aboutThenExit = std::string(kTapMenu) + kTapAbout + "dump\n" + kTapCancel + "dump\n" +
                                      kTapMenu + "tap 170 284\ndump\n";
    for (const std::string& before : {std::string(), std::string("tap 38 195\n")}) {
        SCOPED_TRACE(before);
        ProgramRun r = runTessarine({"--script", dir.write("s", before + aboutThenExit)});
        EXPECT_EQ(r.status, 1) << r.err;
        std::vector<json> dumps = dumpsOf(r.out);
        ASSERT_EQ(dumps.size(), 2u) << "the program ended at Exit";
        const json* box = topLevel(dumps[0], "#32770");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(dumps[0]["foreground"], (*box)["handle"]);
        EXPECT_EQ(topLevel(dumps[1], "#32770"), nullptr);
        EXPECT_EQ(isHome(dumps[1]), before.empty());
    }
}

TEST(Program, AHeadlessLinkTapIsRecordedAndStartsNothingOnTheHost) {
    TempDir dir;
    const std::string script = std::string(kTapMenu) + kTapAbout + "dump\ntap 60 230\ndump\n";
    const std::string mark = dir.path("opened.txt");
    // An opener that would leave a mark if it were started: headless runs start none...
    const std::string opener = dir.write("opener.sh", "#!/bin/sh\necho \"$1\" > '" + mark + "'\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    const std::string path = std::string(std::getenv("PATH") ? std::getenv("PATH") : "");
    std::filesystem::copy_file(opener, dir.path("xdg-open"));
    std::optional<tess::test::EnvOverride> withPath(std::in_place, "PATH", dir.path("") + ":" + path);
    ProgramRun r = runTessarine({"--script", dir.write("s", script)});
    withPath.reset();
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<json> dumps = dumpsOf(r.out);
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_EQ(dumps[0]["opened"], json::array());
    EXPECT_EQ(dumps[1]["opened"], json::array({"https://tessarine.example.org/"}));
    EXPECT_FALSE(std::filesystem::exists(mark));

    // ... unless TESS_OPENER names one.
    std::optional<tess::test::EnvOverride> opens(std::in_place, "TESS_OPENER", opener);
    ProgramRun withOpener = runTessarine({"--script", dir.write("s", script)});
    opens.reset();
    ASSERT_EQ(withOpener.status, 0) << withOpener.err;
    EXPECT_EQ(dumpsOf(withOpener.out).back()["opened"], json::array({"https://tessarine.example.org/"}));
    // The run ends after the opener that it started.
    std::ifstream f(mark);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "https://tessarine.example.org/\n");
}

TEST(Program, ASecondCopyBringsTheFirstForwardAndEndsWithExitCodeOne) {
    TempDir dir;
    const std::string device = dir.path("device");
    std::filesystem::create_directory(device);
    RunningProgram first({"--headless", "--device", device});
    ASSERT_TRUE(first.started());
    first.send("dump\n");
    const std::string before = first.readDump();
    ASSERT_FALSE(before.empty());

    // Its own options (another screen, a script) are not used: it hands its command line over and ends.
    ProgramRun second = runTessarine(
        {"--script", dir.write("s", "dump\n"), "--device", device, "--screen", "480x640", "--dpi", "192"});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err,
              "tessarine: a copy of the program already runs on this device; it was brought to the "
              "front and the script did not run\n");

    // Without a script the line says only that the running copy came to the front.
    ProgramRun plain = runTessarine({"--headless", "--device", device});
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.err,
              "tessarine: a copy of the program already runs on this device; it was brought to the "
              "front\n");

    // The first copy goes on as it was: the command line has no visible effect there.
    first.send("dump\n");
    const std::string after = first.readDump();
    EXPECT_EQ(after, before);
    ProgramRun end = first.finish();
    EXPECT_EQ(end.status, 0) << end.err;

    // A copy on another device folder is a first copy of its own.
    ProgramRun other = runTessarine({"--script", dir.write("s2", "dump\n")});
    EXPECT_EQ(other.status, 0) << other.err;
}

TEST(Program, ASecondCopyEndsWithAFailureWhenTheFirstDoesNotAnswer) {
    TempDir dir;
    const std::string device = dir.path("device");
    std::filesystem::create_directory(device);
    RunningProgram first({"--headless", "--device", device});
    ASSERT_TRUE(first.started());
    first.send("dump\n");
    ASSERT_FALSE(first.readDump().empty());

    // A first copy that hangs (here: stopped) costs the second one time-out; the first still holds the
    // device, so the second ends with the check's failure (E_FAIL, whose low byte is 5) and runs nothing.
    ASSERT_NO_FATAL_FAILURE(first.stop());
    ProgramRun second = runTessarine({"--script", dir.write("s", "dump\n"), "--device", device});
    first.resume();
    EXPECT_EQ(second.status, 5) << second.err;
    EXPECT_EQ(second.err,
              "tessarine: another copy holds this device but did not answer; the script did not run\n");
    EXPECT_TRUE(dumpsOf(second.out).empty()) << second.out;
    EXPECT_EQ(first.finish().status, 0);
}

TEST(Program, TheSettingsKeyIsMadeAtTheFirstStart) {
    TempDir dir;
    const std::string device = dir.path("device");
    std::filesystem::create_directory(device);
    ASSERT_EQ(runTessarine({"--script", dir.write("s", ""), "--device", device}).status, 0);
    const std::string out = dir.path("export.txt");
    const std::string command = std::string(TESSARINE_DEVICE_TOOL) + " --device '" + device +
                                "' reg export 'HKEY_CURRENT_USER\\Software\\WTL\\Tessarine' > '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream f(out);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\WTL\\Tessarine]"), std::string::npos) << text;
}

} // namespace
