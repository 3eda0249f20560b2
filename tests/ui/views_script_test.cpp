// The File Explorer and Contacts views as a person uses them, through scripts of the real executable on a
// prepared root folder and contact folder: what the lists show, taps, keys and the soft key, the contact card
// and Done, contacts that another program adds and removes while the program runs, the real vCards of the
// shared corpus, and bad input of every kind (nothing crashes or hangs).
#include "support/corpora.h"
#include "support/env_override.h"
#include "ui/run_program.h"

#include "os/automation/png_file.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

using nlohmann::json;
using ui_test::ProgramRun;
using ui_test::RunningProgram;
using ui_test::runTessarine;
using ui_test::TempDir;

namespace {

namespace fs = std::filesystem;

// The home screen's entries at 96 dpi, and the first row of a view (the pane starts at y = 26).
constexpr const char* kOpenContacts = "tap 38 130\n";
// Both taps are meant for the home screen, where every new run begins, so a script has to return
// there before it uses the other one.
constexpr const char* kOpenExplorer = "tap 38 200\n";
// Taps on rows and pixel checks are both measured from here, so a change of the title bar's height
// is made in this one place.
constexpr int kPaneTop = 26;

// Cuts the output at each closing brace that stands alone at the start of a line; the braces of
// nested objects are indented and do not match. For "{\n}\n" the match is at 1, the piece is 4
// characters long and the next search starts at 4. Text after the last such brace is left out, and
// a piece that is not JSON throws, which fails the test.
std::vector<json> dumps(const std::string& out) {
    std::vector<json> all;
    for (std::size_t start = 0, end; (end = out.find("\n}\n", start)) != std::string::npos; start = end + 3)
        all.push_back(json::parse(out.substr(start, end + 3 - start)));
    return all;
}

// The content of the first window of class `cls` anywhere in the dump (null when there is none).
const json* contentOf(const json& dump, const std::string& cls) {
    // Depth first, and held in a std::function so that it can call itself. A hidden window never
    // matches, but its children are still searched. The pointer found leads into `dump`, so the
    // caller must keep the dump alive while using it.
    std::function<const json*(const json&)> find = [&](const json& w) -> const json* {
        if (w["class"] == cls && w["visible"] == true)
            return &w["content"];
        // Asks first, because reading a missing key of a constant JSON object with [] is not
        // allowed.
        if (w.contains("children"))
            for (const json& c : w["children"])
                if (const json* f = find(c))
                    return f;
        return nullptr;
    };
    for (const json& w : dump["windows"])
        if (const json* f = find(w))
            return f;
    return nullptr;
}

// "kind text" of every row of the view.
std::vector<std::string> rowsOf(const json& dump, const std::string& cls) {
    // A view that is not on screen and a view with no rows both give an empty list. Where the
    // difference matters, focusOf tells them apart.
    std::vector<std::string> rows;
    if (const json* c = contentOf(dump, cls))
        for (const json& row : (*c)["rows"])
            rows.push_back(row["kind"].get<std::string>() + " " + row["text"].get<std::string>());
    return rows;
}

// Gives -2 when no visible window has the class, which stays clear of the -1 that a view reports
// when no row has the focus.
int focusOf(const json& dump, const std::string& cls) {
    const json* c = contentOf(dump, cls);
    return c ? (*c)["focus"].get<int>() : -2;
}

// The texts of the buttons of the soft-key bar in front.
std::vector<std::string> frontBar(const json& dump) {
    // Looks at the top-level windows only and keeps the order of the dump, which the tests compare
    // from first to last.
    std::vector<std::string> texts;
    for (const json& w : dump["windows"])
        if (w["class"] == "menu_worker" && w["content"]["front"] == true)
            for (const json& b : w["content"]["buttons"])
                texts.push_back(b["text"]);
    return texts;
}

// Gives the tap on the middle of a row in a list that is not scrolled. With rows of 40, row 0 is
// hit at 26 + 20 = 46 and row 2 at 26 + 40 + 40 + 20 = 126. A negative firstRowHeight means that
// the first row is as high as the others.
std::string tapRow(int index, int rowHeight, int x = 60, int firstRowHeight = -1) {
    const int first = firstRowHeight < 0 ? rowHeight : firstRowHeight;
    const int y =
        index == 0 ? kPaneTop + first / 2 : kPaneTop + first + (index - 1) * rowHeight + rowHeight / 2;
    return "tap " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

// Copies a screenshot into the folder that TESS_SCREENSHOT_DIR names (the README's pictures), when it is set.
void keepScreenshot(const std::string& file, const std::string& name) {
    // Without the variable nothing is copied, so ordinary test runs leave no pictures behind. A
    // picture from an earlier run is replaced.
    if (const char* keep = std::getenv("TESS_SCREENSHOT_DIR"))
        fs::copy_file(file, std::string(keep) + "/" + name, fs::copy_options::overwrite_existing);
}

// How many pixels of the view's pane (below the title bar, above the soft keys) are not white.
int colouredPanePixels(const std::string& file) {
    // An unreadable picture gives -1, which fails both kinds of check made with the result: more
    // than some number, and exactly 0.
    const auto png = port::automation::readPng(file);
    if (!png)
        return -1;
    int coloured = 0;
    // Only the low three bytes, the colour, are compared with white, so whatever the top byte of a
    // pixel holds does not count. Each comparison adds 0 or 1.
    for (int y = kPaneTop; y < 294; ++y)
        for (int x = 0; x < png->width; ++x)
            coloured += (png->at(x, y) & 0xFFFFFFu) != 0xFFFFFFu;
    return coloured;
}

// The first line of a file that another process writes, waiting a while for it to come.
std::string firstLineOf(const std::string& file) {
    std::string text;
    // Up to 500 tries with 10 ms between them, so about five seconds before it gives up and
    // returns an empty string. The file is opened anew each time, as it may not exist at first.
    for (int i = 0; i < 500 && text.empty(); ++i) {
        std::ifstream in(file);
        std::getline(in, text);
        if (text.empty())
            usleep(10000);
    }
    return text;
}

// `more` is put straight in front of the END line, so it has to consist of whole lines, each with
// its own CRLF.
std::string vcard(const std::string& n, const std::string& more = "") {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + n + "\r\n" + more + "END:VCARD\r\n";
}

class ViewsScript : public ::testing::Test {
protected:
    // Builds the folders and contacts that the tests count on: row numbers and totals below follow
    // from exactly these entries, so one more visible file or card here changes them.
    void SetUp() override {
        root_ = dir_.path("root");
        store_ = dir_.path("contacts");
        for (const char* folder :
             {"root/A", "root/A/inner", "root/.hidden", "root/empty", "root/closed", "contacts"})
            fs::create_directories(dir_.path(folder));
        // The exact length shows up again as the size in the list, 1536.
        dir_.write("root/notes.txt", std::string(1536, 'n'));
        dir_.write("root/.profile", "p");
        dir_.write("root/A/a.txt", "a");
        // Makes an empty file, closed at the end of the statement, because truncate() needs one
        // that exists.
        std::ofstream(dir_.path("root/big.iso"));
        // Sets the length without writing the data: 3 * 2^30 = 3221225472 bytes, more than a
        // signed 32-bit number can hold. The LL keeps the shift itself from overflowing an int.
        EXPECT_EQ(::truncate(dir_.path("root/big.iso").c_str(), 3LL << 30), 0);
        fs::permissions(dir_.path("root/closed"), fs::perms::none);
        // Ann has a mobile and a work number, Bob a work number and an address, and Bea neither,
        // so that the list's choice of number can be seen for each.
        dir_.write("contacts/1.vcf", vcard("Adams;Ann;;;", "TEL;TYPE=CELL:555-1\r\nTEL;TYPE=WORK:555-2\r\n"));
        dir_.write("contacts/2.vcf",
                   vcard("Baker;Bob;;;", "TEL;TYPE=WORK:555-2\r\nEMAIL:bob@baker.test\r\n"));
        dir_.write("contacts/3.vcf", vcard("Brown;Bea;;;"));
    }
    // Runs before dir_ is destroyed, so the closed folder can be opened again by the time the
    // private folder is removed. An error here is ignored, since a test may end without the
    // folder.
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(dir_.path("root/closed"), fs::perms::owner_all, ignored);
    }
    // Built anew for each run from the current members, so a test may point store_ elsewhere
    // first. The device folder is the same for all runs of one test: the first makes it and later
    // ones find it there.
    std::vector<std::string> args() const {
        return {"--headless", "--script", "-",          "--device", dir_.path("device"),
                "--root",     root_,      "--contacts", store_};
    }
    // Each call is a new process that starts at the home screen, with nothing left of the last
    // run's open view or focus. A bad status is recorded but does not stop the test, and the dumps
    // written until then are still returned.
    std::vector<json> run(const std::string& script) {
        ProgramRun r = runTessarine(args(), script);
        EXPECT_EQ(r.status, 0) << r.err;
        return dumps(r.out);
    }

    TempDir dir_;
    std::string root_;
    std::string store_;
};

TEST_F(ViewsScript, TheExplorerListsFoldersFirstWithWholeSizesAndNeverHiddenEntries) {
    const std::string shot = dir_.path("explorer.png");
    // The picture is taken after the dump with no command between, so both show the same list.
    const auto d = run(std::string(kOpenExplorer) + "dump\nscreenshot " + shot + "\n");
    ASSERT_EQ(d.size(), 1u);
    EXPECT_GT(colouredPanePixels(shot), 2000) << "icons, texts and the focused row's gradient";
    keepScreenshot(shot, "file_explorer.png");
    const auto rows = rowsOf(d[0], "FileExplorerView");
    // Three folders (A, empty, closed) and two files. The two names with a leading dot would make
    // it seven.
    ASSERT_EQ(rows.size(), 5u);
    // Only the kind is checked, because the order among the folders is the file system's own.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rows[static_cast<std::size_t>(i)].rfind("folder ", 0), 0u)
            << rows[static_cast<std::size_t>(i)];
    EXPECT_EQ(focusOf(d[0], "FileExplorerView"), 0);
    // Collected by name, so the checks do not depend on which file is listed first.
    std::map<std::string, std::string> sizes;
    for (const json& row : (*contentOf(d[0], "FileExplorerView"))["rows"]) {
        const std::string name = row["text"];
        EXPECT_NE(name.front(), '.') << "hidden entries are never shown";
        if (row.contains("size"))
            sizes[name] = row["size"];
    }
    // Must hold before the sizes are read, because [] on the map would quietly add an empty entry
    // for a missing name.
    ASSERT_TRUE(sizes.count("notes.txt") && sizes.count("big.iso")) << "both files are listed";
    EXPECT_EQ(sizes["notes.txt"], "1536");
    EXPECT_EQ(sizes["big.iso"], "3221225472");
}

// The names of the files opened in the watched folders since the last call (the program has ended by then, so
// every event is already queued).
class OpenWatch {
public:
    // Non-blocking, so that reading an empty queue returns at once and ends the loop in opened().
    // A watch covers a folder's direct entries and not the folders below, so each folder of
    // interest is passed by itself.
    explicit OpenWatch(const std::vector<std::string>& folders) : fd_(inotify_init1(IN_NONBLOCK)) {
        for (const std::string& f : folders)
            EXPECT_GE(inotify_add_watch(fd_, f.c_str(), IN_OPEN), 0) << f;
    }
    ~OpenWatch() { ::close(fd_); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    std::vector<std::string> opened() {
        std::vector<std::string> names;
        // The events are read in place through a cast, so the buffer needs the alignment of the
        // event type.
        alignas(inotify_event) char buffer[4096];
        // One read can bring several events, and several reads may be needed; a result of 0 or
        // less means that the queue is empty.
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                // An event without a name is about the watched folder itself and is kept as an
                // empty string.
                names.push_back(e->len ? e->name : "");
                // Events differ in length: `len` counts the name with its padding, so the next one
                // starts after the fixed part plus `len`.
                p += sizeof(inotify_event) + e->len;
            }
        return names;
    }

private:
    int fd_;
};

// The home screen shows no file icons: the File Explorer, made with the other views at the start, reads its
// icon theme only when it is opened, and then draws the theme's icon.
TEST_F(ViewsScript, TheIconThemeIsReadWhenTheExplorerOpensNotAtTheStart) {
    // The theme lies under the home folder that the test sets below, and the GTK settings file
    // names it, so the program has to follow both to find the icon.
    const std::string theme = dir_.path("home/.icons/Watched");
    fs::create_directories(theme + "/32x32/places");
    dir_.write("home/.icons/Watched/index.theme",
               "[Icon Theme]\nDirectories=32x32/places\n[32x32/places]\nSize=32\nType=Fixed\n");
    // One plain colour, at the size the theme declares for its folder, so that a single pixel of
    // the screenshot is enough to know the icon.
    port::automation::Image magenta;
    magenta.width = magenta.height = 32;
    magenta.pixels.assign(32 * 32, 0xFF00FFu);
    ASSERT_TRUE(port::automation::writePng(theme + "/32x32/places/folder.png", magenta));
    fs::create_directories(dir_.path("config/gtk-3.0"));
    dir_.write("config/gtk-3.0/settings.ini", "[Settings]\ngtk-icon-theme-name=Watched\n");

    // Both settings stay in force until the end of the test, so the two runs find the same theme.
    const tess::test::EnvOverride home("HOME", dir_.path("home"));
    const tess::test::EnvOverride config("XDG_CONFIG_HOME", dir_.path("config"));
    // Made only after the theme's files are written, because writing them opens them too and would
    // be in the queue.
    OpenWatch watch({theme, theme + "/32x32/places"});

    // The script is empty: the program starts, shows the home screen and ends.
    run("");
    // Reading the events also empties the queue, so the next call tells only what the second run
    // opened.
    EXPECT_EQ(watch.opened(), std::vector<std::string>{}) << "the home screen alone";

    const std::string shot = dir_.path("explorer.png");
    run(std::string(kOpenExplorer) + "screenshot " + shot + "\n");
    const std::vector<std::string> opened = watch.opened();
    // Searches for the name instead of comparing the list, since a file may be opened more than
    // once and the folder itself may appear as well.
    EXPECT_NE(std::find(opened.begin(), opened.end(), "index.theme"), opened.end());
    EXPECT_NE(std::find(opened.begin(), opened.end(), "folder.png"), opened.end());
    // The first row is a folder: its icon sits 2 pixels in from the row's corner.
    const auto png = port::automation::readPng(shot);
    ASSERT_TRUE(png);
    // The middle of the 32-pixel icon: x = 2 + 16 = 18 and y = 26 + 2 + 16 = 44.
    EXPECT_EQ(png->at(2 + 16, kPaneTop + 2 + 16), 0xFF00FFu);
}

TEST_F(ViewsScript, UpStaysAtTheRootAndComesBackFromAFolderAndTheStripOnlyHighlights) {
    // The folders are listed in the file system's order: find A's row first.
    const auto first = run(std::string(kOpenExplorer) + "dump\n");
    const auto rows = rowsOf(first[0], "FileExplorerView");
    // The place in the list is the row number for tapRow. A name that is not found would give the
    // list's size, which is why the number is checked before it is used.
    const int a = static_cast<int>(std::find(rows.begin(), rows.end(), "folder A") - rows.begin());
    const int empty = static_cast<int>(std::find(rows.begin(), rows.end(), "folder empty") - rows.begin());
    const int closed = static_cast<int>(std::find(rows.begin(), rows.end(), "folder closed") - rows.begin());
    // The three folders take rows 0 to 2, so anything higher means that A is missing or stands
    // among the files.
    ASSERT_LT(a, 3);

    // One run for all six dumps: Up at the root, a tap at x = 220 on the strip, a tap on the name,
    // Up again, the empty folder, then Up and the closed one. Each row number is valid only at the
    // root, so the script goes back up before every next folder.
    const auto d =
        run(std::string(kOpenExplorer) + "key softleft\ndump\n" + tapRow(a, 40, 220) + "dump\n" +
            tapRow(a, 40) + "dump\nkey softleft\ndump\n" + tapRow(empty, 40) + "dump\nscreenshot " +
            dir_.path("empty.png") + "\nkey softleft\n" + tapRow(closed, 40) + "dump\n");
    ASSERT_EQ(d.size(), 6u);
    EXPECT_EQ(rowsOf(d[0], "FileExplorerView"), rows) << "Up at the root does nothing";
    EXPECT_EQ(rowsOf(d[1], "FileExplorerView"), rows) << "the strip does not open the folder";
    // The tap on the strip did arrive: it moved the focus to A's row without opening it.
    EXPECT_EQ(focusOf(d[1], "FileExplorerView"), a);
    EXPECT_EQ(rowsOf(d[2], "FileExplorerView"), (std::vector<std::string>{"folder inner", "file a.txt"}));
    EXPECT_EQ(rowsOf(d[3], "FileExplorerView"), rows) << "Up from \\A\\ shows the root";
    EXPECT_TRUE(rowsOf(d[4], "FileExplorerView").empty());
    // The view is there but has no row to focus; had it vanished, the answer would be -2.
    EXPECT_EQ(focusOf(d[4], "FileExplorerView"), -1);
    EXPECT_EQ(colouredPanePixels(dir_.path("empty.png")), 0) << "an empty folder is all white";
    EXPECT_TRUE(rowsOf(d[5], "FileExplorerView").empty())
        << "a folder that cannot be read shows an empty list";
}

TEST_F(ViewsScript, CtrlOOpensTheFocusedFileWithTheDesktopsOpenerAndNothingForAFolder) {
    // The opener that the program starts is a script of the test's that writes down its argument.
    const std::string opened = dir_.path("opened");
    // Appends with >> so that a second call would leave a second line instead of replacing the
    // first.
    const std::string opener = dir_.write("opener", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + "'\n");
    fs::permissions(opener, fs::perms::owner_all);
    // Kept in an optional so that it can be ended in the middle of the test, once the runs that
    // need it are over.
    std::optional<tess::test::EnvOverride> withOpener(std::in_place, "TESS_OPENER", opener);
    const auto first = run(std::string(kOpenExplorer) + "dump\n");
    const auto rows = rowsOf(first[0], "FileExplorerView");
    const int notes = static_cast<int>(std::find(rows.begin(), rows.end(), "file notes.txt") - rows.begin());
    ASSERT_LT(notes, static_cast<int>(rows.size()));
    // On the first row (a folder) nothing opens; on the file its host path goes to the opener.
    run(std::string(kOpenExplorer) + "key ctrl+o\n" + tapRow(notes, 40) + "key ctrl+o\n");
    // Nothing started from here on needs the opener, so the variable goes back before the result
    // is read.
    withOpener.reset();
    // The opener is a process of its own and may write after the program has ended, so the file is
    // waited for.
    EXPECT_EQ(firstLineOf(opened), root_ + "/notes.txt");
    std::ifstream in(opened);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The whole file, and not its first line alone, shows that the key on the folder's row started
    // nothing.
    EXPECT_EQ(all, root_ + "/notes.txt\n") << "once, for the file only";
}

TEST_F(ViewsScript, AFolderWhoseNameIsNotUtf8OpensLikeAnyOther) {
    // The bytes E9 and E0 stand alone, without the further bytes that UTF-8 would require after
    // them, so the name cannot be turned into text and back without special care.
    fs::create_directories(dir_.path("root/d\xe9j\xe0"));
    dir_.write("root/d\xe9j\xe0/inside.txt", "x");
    const auto first = run(std::string(kOpenExplorer) + "dump\n");
    const auto rows = rowsOf(first[0], "FileExplorerView");
    // The dump shows each byte that is not UTF-8 as U+FFFD.
    const int index = static_cast<int>(
        std::find(rows.begin(), rows.end(), "folder d\xef\xbf\xbdj\xef\xbf\xbd") - rows.begin());
    // Stops when the name is not listed as expected, since the tap would then land below the last
    // row.
    ASSERT_LT(index, static_cast<int>(rows.size()));
    // A new run, so the row number relies on the folder being unchanged and listed in the same
    // order.
    const auto d = run(std::string(kOpenExplorer) + tapRow(index, 40) + "dump\n");
    // Seeing the file inside proves that the original bytes reached the file system: the
    // replacement characters of the dump name no folder.
    EXPECT_EQ(rowsOf(d[0], "FileExplorerView"), std::vector<std::string>{"file inside.txt"});
}

TEST_F(ViewsScript, ABackslashInANameIsPartOfItAndOpensThatFolderAndFile) {
    // Beside each stands what the backslash, taken for a separator, would open instead.
    fs::create_directories(dir_.path("root/a/b"));
    dir_.write("root/a/b/wrong.txt", "w");
    fs::create_directories(dir_.path("root/a\\b"));
    dir_.write("root/a\\b/x\\y.txt", "r");
    // Read with separators, the name would lead from A into "up", back to A and on to the root.
    fs::create_directories(dir_.path("root/A/up\\..\\.."));
    dir_.write("root/A/up\\..\\../deep.txt", "d");
    const std::string opened = dir_.path("opened");
    const std::string opener = dir_.write("opener", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + "'\n");
    fs::permissions(opener, fs::perms::owner_all);
    const auto first = run(std::string(kOpenExplorer) + "dump\n");
    const auto rows = rowsOf(first[0], "FileExplorerView");
    // The dump shows the backslash as it shows any unit that stands for a byte: U+FFFD.
    const auto indexOf = [](const std::vector<std::string>& list, const std::string& row) {
        // A missing row gives the list's size, so each result is checked against that size before
        // a tap is made from it.
        return static_cast<int>(std::find(list.begin(), list.end(), row) - list.begin());
    };
    // The literal is split in two because "b" is a hexadecimal digit: written in one piece, it
    // would be taken into the \xbd before it.
    const int ab = indexOf(rows, "folder a\xef\xbf\xbd"
                                 "b");
    const int a = indexOf(rows, "folder A");
    ASSERT_LT(ab, static_cast<int>(rows.size()));
    ASSERT_LT(a, static_cast<int>(rows.size()));

    std::optional<tess::test::EnvOverride> withOpener(std::in_place, "TESS_OPENER", opener);
    // The folder holds a single file, which has the focus when the folder opens, so ctrl+o needs
    // no tap first.
    const auto d = run(std::string(kOpenExplorer) + tapRow(ab, 40) + "dump\nkey ctrl+o\n");
    withOpener.reset();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(rowsOf(d[0], "FileExplorerView"), std::vector<std::string>{"file x\xef\xbf\xbdy.txt"});
    // The opener gets the host's path with both backslashes kept and a slash between folder and
    // file.
    EXPECT_EQ(firstLineOf(opened), root_ + "/a\\b/x\\y.txt");

    // The rows inside A are not known yet, so one run lists them and the next taps its way through
    // both levels.
    const auto inA = run(std::string(kOpenExplorer) + tapRow(a, 40) + "dump\n");
    const auto aRows = rowsOf(inA[0], "FileExplorerView");
    const int up = indexOf(aRows, "folder up\xef\xbf\xbd..\xef\xbf\xbd..");
    ASSERT_LT(up, static_cast<int>(aRows.size()));
    const auto d2 = run(std::string(kOpenExplorer) + tapRow(a, 40) + tapRow(up, 40) + "dump\n");
    EXPECT_EQ(rowsOf(d2[0], "FileExplorerView"), std::vector<std::string>{"file deep.txt"})
        << "a folder named up\\..\\.. opens itself and climbs nowhere";
}

TEST_F(ViewsScript, ContactsComeUnderLetterRowsAndTheKeysSkipThem) {
    // Five dumps follow the focus through the keys: at the start, after Up, after each of two
    // Downs, and after two Ups at once.
    const auto d =
        run(std::string(kOpenContacts) + "dump\nkey up\ndump\nkey down\ndump\nkey down\ndump\nkey up\n"
                                         "key up\ndump\n");
    ASSERT_EQ(d.size(), 5u);
    // Bob comes before Bea, so the order follows the family names, Baker and Brown, although the
    // given name is shown first. Ann's mobile number is preferred to her work number, and a
    // contact without a number still keeps its line break.
    EXPECT_EQ(rowsOf(d[0], "ContactView"),
              (std::vector<std::string>{"letter A", "contact Ann Adams\r\n555-1(Mobile)", "letter B",
                                        "contact Bob Baker\r\n555-2(Work)", "contact Bea Brown\r\n"}));
    EXPECT_EQ(focusOf(d[0], "ContactView"), 1);
    EXPECT_EQ(focusOf(d[1], "ContactView"), 1) << "Up from row 1 stays";
    EXPECT_EQ(focusOf(d[2], "ContactView"), 3) << "Down skips the letter row";
    EXPECT_EQ(focusOf(d[3], "ContactView"), 4);
    // From row 4 the first Up goes to 3 and the second passes over the letter in row 2 to reach 1.
    EXPECT_EQ(focusOf(d[4], "ContactView"), 1);
}

TEST_F(ViewsScript, ATapOnAContactOpensItsCardAndDoneClosesIt) {
    // Rows: A (20), Adams (40), B (20), Baker (40): Baker's middle is at 26 + 100.
    const std::string list = dir_.path("contacts.png");
    const std::string shot = dir_.path("card.png");
    // The second tap, at y = 13, lies in the title bar above the pane, where Done closes the card.
    // The second dump shows what is left after that.
    const auto d = run(std::string(kOpenContacts) + "screenshot " + list + "\ntap 60 126\ndump\nscreenshot " +
                       shot + "\ntap 225 13\ndump\n");
    ASSERT_EQ(d.size(), 2u);
    EXPECT_GT(colouredPanePixels(list), 2000);
    EXPECT_GT(colouredPanePixels(shot), 500) << "the card's name and rows";
    keepScreenshot(list, "contacts.png");
    keepScreenshot(shot, "contact_card.png");
    // Points into d[0], which stays alive and unchanged until the end of the test.
    const json* card = contentOf(d[0], "ContactCard");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ((*card)["title"], "Bob Baker");
    // One row for the number and one for the address, in that order, each with the link that it
    // opens.
    ASSERT_EQ((*card)["rows"].size(), 2u);
    EXPECT_EQ((*card)["rows"][0]["target"], "tel:555-2");
    EXPECT_EQ((*card)["rows"][1]["target"], "mailto:bob@baker.test");
    // No visible window of the card's class is left. The list behind it still has its focus on
    // Baker, row 3.
    EXPECT_EQ(contentOf(d[1], "ContactCard"), nullptr);
    EXPECT_EQ(focusOf(d[1], "ContactView"), 3);
    EXPECT_EQ(frontBar(d[1]), (std::vector<std::string>{"Options", "Menu"})) << "the frame's bar is back";
}

TEST_F(ViewsScript, ContactsThatAnotherProgramWritesOrDeletesComeAndGoWithoutARestart) {
    // A script given in one go could not be timed against changes to the folder, so the test talks
    // to a program that keeps running.
    RunningProgram program(args());
    ASSERT_TRUE(program.started());
    program.send(std::string(kOpenContacts) + "dump\n");
    // Every dump that is asked for is read before the next one is sent; an unread one would be
    // taken for the answer to a later question.
    ASSERT_EQ(rowsOf(json::parse(program.readDump()), "ContactView").size(), 5u);

    // Waits (in real time: the store's watcher runs on its own) until the list has `count` rows.
    auto waitForRows = [&](std::size_t count) {
        // At most 400 rounds with a 20 ms sleep, so at least eight seconds before it gives up. The
        // "wait" gives the program a turn to take in a change before it dumps. If the program ends
        // early, the empty answer does not parse and the test fails instead of looping.
        for (int i = 0; i < 400; ++i) {
            program.send("wait 10\ndump\n");
            if (rowsOf(json::parse(program.readDump()), "ContactView").size() == count)
                return true;
            usleep(20000);
        }
        return false;
    };
    // Written under another name and then renamed, so the card appears under its .vcf name
    // complete and in one step.
    dir_.write("contacts/.tmp", vcard("Cole;Cy;;;", "TEL;TYPE=CELL:555-3\r\n"));
    fs::rename(dir_.path("contacts/.tmp"), dir_.path("contacts/4.vcf"));
    // Two rows more than before: Cole and the new letter row C.
    ASSERT_TRUE(waitForRows(7));
    program.send("dump\n");
    const auto rows = rowsOf(json::parse(program.readDump()), "ContactView");
    EXPECT_EQ(rows[5], "letter C");
    EXPECT_EQ(rows[6], "contact Cy Cole\r\n555-3(Mobile)");

    // Adams goes, and with him the letter row A.
    fs::remove(dir_.path("contacts/1.vcf"));
    // Back from seven rows to five: one contact and one letter. B stays, as it still has Baker and
    // Brown.
    ASSERT_TRUE(waitForRows(5));
    EXPECT_EQ(program.finish().status, 0);
}

TEST_F(ViewsScript, TheRealVcardsOfTheCorpusAreListedWithTheirNamesAndNumbers) {
    TESS_NEEDS_CORPUS("vcard/ez-vcard");
    const fs::path corpus = fs::absolute(tess::test::corpus("vcard/ez-vcard"));
    // Changed before run() builds its arguments, so the program reads the corpus instead of the
    // three cards made in SetUp.
    store_ = corpus.string();
    const auto d = run(std::string(kOpenContacts) + "dump\n");
    ASSERT_EQ(d.size(), 1u);
    const auto rows = rowsOf(d[0], "ContactView");
    // Letter rows are left out of the count; each comparison adds 0 or 1.
    int contacts = 0;
    for (const std::string& r : rows)
        contacts += r.rfind("contact ", 0) == 0;
    EXPECT_EQ(contacts, 16) << "every card of the eight files";
    // Only their presence is checked, not their order. John Doe appears twice with different
    // numbers, so two cards with the same name must both stay in the list.
    for (const char* expected :
         {"contact John Doe\r\n905-555-1234(Mobile)", "contact Michael Angstadt\r\n(111) 555-4444(Mobile)",
          "contact Simon Perreault\r\n+1-418-262-6501(Mobile)", "contact Chris Beatle\r\n",
          "contact John Doe\r\n(905) 555-1234(Work)", "contact Tim Howes\r\n+1-415-937-3419(Work)"})
        EXPECT_NE(std::find(rows.begin(), rows.end(), expected), rows.end()) << expected;
}

TEST_F(ViewsScript, BadInputIsReadWithoutACrashOrAHang) {
    // Contacts: binary, cut off, endlessly folded, 10 MB long, an unknown charset, beside one good card.
    std::string binary;
    // The factor is odd, so 256 steps in a row go through every byte value once, and 4096 bytes
    // hold each of them 16 times: 0, 131, 6 (262 - 256), and so on. The content is the same in
    // every run.
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 131) & 0xFF);
    dir_.write("contacts/binary.vcf", binary);
    // Ends in the middle of the name, with no END line, so the card is never completed.
    dir_.write("contacts/cut.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Cut;C");
    // In a vCard a line that begins with a space continues the one before it. 300,000 such pieces
    // of 12 bytes make a single name of several million characters, which punishes a reader that
    // copies the whole value for each piece.
    std::string folded = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Fold";
    for (int i = 0; i < 300000; ++i)
        folded += "\r\n xxxxxxxxx";
    dir_.write("contacts/folded.vcf", folded + ";Fay\r\nEND:VCARD\r\n");
    // A photo value of 10 * 2^20 = 10485760 characters on one line. The name stands before it and
    // must still be listed.
    dir_.write("contacts/huge.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Huge;Hu\r\nPHOTO;ENCODING=b:" +
                                        std::string(10u << 20, 'A') + "\r\nEND:VCARD\r\n");
    // The charset does not exist, and the bytes of the name are valid UTF-8; the list is expected
    // to show them as such.
    dir_.write("contacts/charset.vcf",
               "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=X-NO-SUCH:Caf\xc3\xa9;Carl\r\n"
               "END:VCARD\r\n");
    // Files: a name that is not UTF-8, a folder of 100,000 entries, a link loop.
    dir_.write("root/caf\xe9.txt", "x");
    fs::create_directories(dir_.path("root/many"));
    // Empty files are enough here, as only the number of entries matters.
    for (int i = 0; i < 100000; ++i)
        std::ofstream(dir_.path("root/many/f" + std::to_string(i)));
    // The first argument is the target and the second the link: loop-a leads to loop-b and back
    // again, so neither ever reaches a file.
    fs::create_symlink(dir_.path("root/loop-b"), dir_.path("root/loop-a"));
    fs::create_symlink(dir_.path("root/loop-a"), dir_.path("root/loop-b"));
    // A link from inside A back to the root makes the tree endless for anything that follows links
    // downwards on its own.
    fs::create_directory_symlink(dir_.path("root"), dir_.path("root/A/up"));

    const auto first = run(std::string(kOpenExplorer) + "dump\n");
    // Taken after all the new entries exist, so the row numbers hold for the second run as well.
    const auto rows = rowsOf(first[0], "FileExplorerView");
    EXPECT_NE(std::find(rows.begin(), rows.end(), "file caf\xef\xbf\xbd.txt"), rows.end());
    // A link that leads nowhere is left out of the list, while the link to a folder is shown
    // further below.
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "file loop-a"), rows.end());
    const int many = static_cast<int>(std::find(rows.begin(), rows.end(), "folder many") - rows.begin());
    const int a = static_cast<int>(std::find(rows.begin(), rows.end(), "folder A") - rows.begin());
    ASSERT_LT(many, static_cast<int>(rows.size()));

    // Opens the folder of 100,000 entries, drags the list 210 pixels upwards and lets two seconds
    // pass for any movement to end. Then it goes back up, opens A, closes the explorer through the
    // title bar, and opens the contacts from the home screen.
    const auto d = run(std::string(kOpenExplorer) + tapRow(many, 40) +
                       "drag 120 250 120 40 100\nwait 2000\n"
                       "key softleft\n" +
                       tapRow(a, 40) + "dump\ntap 225 13\n" + kOpenContacts + "dump\n");
    ASSERT_EQ(d.size(), 2u);
    // This dump comes after the large folder in the same run, so it also shows that the explorer
    // still works once it has been there.
    const auto inA = rowsOf(d[0], "FileExplorerView");
    EXPECT_NE(std::find(inA.begin(), inA.end(), "folder up"), inA.end()) << "a link to a folder is a folder";
    const auto contacts = rowsOf(d[1], "ContactView");
    // The damaged cards must not take the others with them: the card with the unknown charset, the
    // one with the huge photo and the untouched one are each in the list.
    EXPECT_NE(std::find(contacts.begin(), contacts.end(), "contact Carl Caf\xc3\xa9\r\n"), contacts.end());
    EXPECT_NE(std::find(contacts.begin(), contacts.end(), "contact Hu Huge\r\n"), contacts.end());
    EXPECT_NE(std::find(contacts.begin(), contacts.end(), "contact Bea Brown\r\n"), contacts.end());
    // Goes through every row, letter rows included, so the name may not show up in any form.
    for (const std::string& r : contacts)
        EXPECT_EQ(r.find("Cut"), std::string::npos) << "a cut-off card is no contact";
}

} // namespace
