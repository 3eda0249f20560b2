// The OMA Provisioning view as a person uses it, through scripts of the real executable on a fresh device:
// the 21 predefined queries and the seeded device's answers in the tree, the three modes and the "Options"
// menu after coming back, Select All, "None", the network test, provisioning files at and over the limit or
// malformed, and Save.
#include "ui/run_program.h"

#include "os/automation/png_file.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using nlohmann::json;
using ui_test::ProgramRun;
using ui_test::runTessarine;
using ui_test::TempDir;

namespace {

// The home screen's "OMA Provisioning" entry and the title bar's Cancel button, at 96 dpi.
constexpr const char* kOpenView = "tap 110 50\n";
constexpr const char* kTapCancel = "tap 225 13\n";
// In the open list the arrow keys move over the lines and Return chooses one: a single query.
constexpr const char* kOpenBox = "tap 120 60\n";
// Opening and closing the box leaves the focus on it, so that the arrow keys move its selection one line at a
// time, each move a query as on the device.
constexpr const char* kFocusBox = "tap 120 60\nkey escape\n";

// Builds script lines for one key pressed `count` times. Each line ends in a newline, so the
// result can be joined to other commands; a count of 0 gives an empty string.
std::string keys(const char* key, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += std::string("key ") + key + "\n";
    return out;
}

// Splits the program's output into its JSON dumps. A closing brace alone at the start of a line
// ends a dump, so this relies on nested braces being indented. An unfinished dump at the end is
// dropped, and `run` then notices it by the count.
std::vector<json> dumpsOf(const std::string& out) {
    std::vector<json> dumps;
    std::size_t start = 0;
    // For "{\n "a": 1\n}\n" the match is at 9, so 12 characters are parsed and the next dump
    // starts at 12.
    for (std::size_t end; (end = out.find("\n}\n", start)) != std::string::npos; start = end + 3)
        dumps.push_back(json::parse(out.substr(start, end + 3 - start)));
    return dumps;
}

// Searches depth first, a window before its children, and returns the first match or nullptr. The
// pointer leads into `window`, so the dump must outlive it.
const json* findIn(const json& window, const std::function<bool(const json&)>& match) {
    if (match(window))
        return &window;
    // The [] of a const json needs the key to be present, hence the test before the loop.
    if (window.contains("children"))
        for (const json& child : window["children"])
            if (const json* found = findIn(child, match))
                return found;
    return nullptr;
}

// The content of the view's control `id`, and whether it is visible.
const json& control(const json& dump, int id, bool* visible = nullptr) {
    // A static object, because the function returns a reference. Callers that use value() get
    // their default from it, while those that index a key with [] need the control to be in the
    // dump.
    static const json none = json::object();
    for (const json& w : dump["windows"])
        if (w["class"] == "tessarine")
            if (const json* found = findIn(w, [id](const json& c) { return c["id"] == id; })) {
                // Written only when the control is found; otherwise the caller's variable keeps
                // its earlier value.
                if (visible)
                    *visible = (*found)["visible"];
                return (*found).contains("content") ? (*found)["content"] : none;
            }
    return none;
}

// A window that is in the dump but hidden counts as absent.
bool hasTopLevel(const json& dump, const std::string& cls) {
    for (const json& w : dump["windows"])
        if (w["class"] == cls && w["visible"] == true)
            return true;
    return false;
}

// Gives "" for an empty box and also when the control or its text is missing, so a test that
// expects "" can't tell these apart.
std::string editText(const json& dump) {
    return control(dump, 1010).value("text", "");
}

// The tree as "text[children]" to a depth, siblings separated by ",".
std::string treeOf(const json& items, int depth) {
    // With A holding B and B holding C, depth 1 gives "A", depth 2 "A[B]" and depth 3 "A[B[C]]". A
    // node cut off by the depth looks the same as one without children.
    std::string out;
    for (const json& item : items) {
        if (!out.empty())
            out += ",";
        out += item["text"].get<std::string>();
        if (depth > 1 && !item["children"].empty())
            out += "[" + treeOf(item["children"], depth - 1) + "]";
    }
    return out;
}

std::string tree(const json& dump, int depth) {
    return treeOf(control(dump, 1011)["items"], depth);
}

std::string htmlText(const json& dump) {
    // Holds just the lines that the dump lists for the page, which can be fewer than the page has.
    std::string out;
    for (const json& line : control(dump, 1012)["lines"])
        out += line.get<std::string>() + "\n";
    return out;
}

std::string readFile(const std::string& path) {
    // Binary mode keeps the "\r\n" line ends for exact comparison. A file that can't be opened
    // reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct ProvisioningScript : ::testing::Test {
    // Declared before `device` and `root`, whose initialisers use it. Both paths stay the same for
    // the whole test, so a second `run` meets the device and files that the first one left, while
    // another test starts with a new folder.
    TempDir dir;
    std::string device = dir.path("device");
    std::string root = dir.path("root");
    void SetUp() override { std::filesystem::create_directory(root); }
    std::vector<json> run(const std::string& script, int dumps) {
        // Runs the program to its end on one script and returns its dumps in script order. `dumps`
        // must equal the number of "dump" lines in the script.
        ProgramRun r =
            runTessarine({"--script", dir.write("script", script), "--device", device, "--root", root});
        // EXPECT and not ASSERT, here and for the count, because a fatal assertion needs a
        // function that returns void.
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<json> out = dumpsOf(r.out);
        EXPECT_EQ(static_cast<int>(out.size()), dumps) << r.err;
        // After a wrong count, which has already failed the test, this keeps the callers' fixed
        // indexes within the vector.
        out.resize(static_cast<std::size_t>(dumps), json::object());
        return out;
    }
    // A file in the device's root folder; its device path is "\NAME".
    std::string file(const std::string& name, const std::string& bytes) const {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the program starts. Zero bytes in `bytes` are written too.
        std::ofstream(root + "/" + name, std::ios::binary) << bytes;
        return "\\" + name;
    }
    // Asks the device through the separate command-line tool, so a test can check what was stored
    // and not just what the view shows. The quotes keep a path with spaces in one piece for the
    // shell.
    std::string deviceQuery(const std::string& csp) {
        const std::string out = dir.path("query.txt");
        const std::string command = std::string(TESSARINE_DEVICE_TOOL) + " --device '" + device + "' query " +
                                    csp + " > '" + out + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return readFile(out);
    }
};

TEST_F(ProvisioningScript, EveryLineQueriesTheSeededDeviceAndShowsItsAnswerAsATree) {
    std::string script = std::string(kOpenView) + "dump\n" + kFocusBox;
    for (int line = 1; line <= 20; ++line)
        script += "key down\ndump\n";
    const std::vector<json> dumps = run(script, 21);

    const std::vector<std::string> labels = {"None",
                                             "OEM",
                                             "Bluetooth",
                                             "BrowserFavorite",
                                             "CertificateStore_Unpriv",
                                             "CertificateStore_Priv",
                                             "CertificateStore_SPC",
                                             "CM_GPRSEntries",
                                             "CM_Mappings",
                                             "CM_NetEntries",
                                             "CM_Networks",
                                             "CM_Planner",
                                             "CM_PPPEntries",
                                             "CM_ProxyEntries",
                                             "CM_VPNEntries",
                                             "CM_WiFiEntries",
                                             "CMPLANNER",
                                             "DevDetail",
                                             "DeviceInformation",
                                             "Obex",
                                             "UnInstall"};
    EXPECT_EQ(control(dumps[0], 1009)["lines"].get<std::vector<std::string>>(), labels);
    EXPECT_EQ(control(dumps[0], 1009)["selection"], 0);
    // With "None" selected no query has been made, so the tree has no items.
    EXPECT_EQ(tree(dumps[0], 1), "");

    for (int line = 1; line <= 20; ++line) {
        const json& dump = dumps[static_cast<std::size_t>(line)];
        SCOPED_TRACE(labels[static_cast<std::size_t>(line)]);
        EXPECT_EQ(control(dump, 1009)["selection"], line);
        EXPECT_EQ(dump["cursor"], "arrow");
        // The root and the provider it answered for, the root open.
        const json& items = control(dump, 1011)["items"];
        // Fatal, because the lines below index the first item.
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0]["text"], "wap-provisioningdoc");
        EXPECT_EQ(items[0]["expanded"], true);
        std::string provider = labels[static_cast<std::size_t>(line)];
        if (line >= 4 && line <= 6)
            provider = "CertificateStore";
        EXPECT_EQ(items[0]["children"][0]["text"], provider);
    }
    // The query forms that nest: the favourite's URL, and the store that a certificate row names.
    EXPECT_EQ(tree(dumps[3], 4).rfind("wap-provisioningdoc[BrowserFavorite[MSN Mobile[URL=http://", 0), 0u)
        << tree(dumps[3], 4);
    EXPECT_EQ(tree(dumps[6], 3), "wap-provisioningdoc[CertificateStore[SPC]]");
    // The whole string is compared, so an additional value, another order or a key shown in clear
    // would fail. Depth 4 is needed to reach the values: root, provider, network, value.
    EXPECT_EQ(tree(dumps[15], 4),
              "wap-provisioningdoc[CM_WiFiEntries[HomeWLAN[DestId={436EF144-B4FB-4863-A041-8F905A62C572},"
              "PresharedKey=********,Enabled=0]]]");
    EXPECT_EQ(tree(dumps[19], 3), "wap-provisioningdoc[Obex[IsEnabled=1]]");
}

TEST_F(ProvisioningScript, ModesNoneSelectAllAndTheOptionsMenuAfterComingBack) {
    const std::vector<json> dumps = run(std::string(kOpenView) + kFocusBox + keys("down", 15) +
                                            "command 42012\ndump\n" // 0: the text
                                            "command 42013\ndump\n" // 1: the page
                                            "command 59283\ndump\n" // 2: all text selected
                                            + kOpenBox + keys("up", 15) + "key return\ndump\n" // 3: None
                                            + "command 42011\ndump\n" // 4: the tree again
                                            + kTapCancel + kOpenView + "command 42012\n" + kTapCancel +
                                            kOpenView + "dump\n", // 5: back once more, ListView checked
                                        6);
    // The checks below expect true, false, true, false in turn. As `control` leaves the variable
    // alone for a control it can't find, a missing one would keep the opposite value and fail its
    // check.
    bool visible = false;
    const std::string text = editText(dumps[0]);
    control(dumps[0], 1010, &visible);
    EXPECT_TRUE(visible);
    // rfind with position 0 tests for a prefix. The text has "\r\n" line ends and one space of
    // indent per level, which is why the parm below, at level 3, starts with three spaces.
    EXPECT_EQ(text.rfind("<wap-provisioningdoc>\r\n <characteristic type=\"CM_WiFiEntries\">\r\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("   <parm name=\"PresharedKey\" value=\"********\"/>\r\n"), std::string::npos)
        << text;
    control(dumps[0], 1011, &visible);
    EXPECT_FALSE(visible);

    control(dumps[1], 1012, &visible);
    EXPECT_TRUE(visible);
    // The page shows the XML itself as readable text, tags included.
    EXPECT_NE(htmlText(dumps[1]).find("<characteristic type=\"HomeWLAN\">"), std::string::npos)
        << htmlText(dumps[1]);
    control(dumps[1], 1010, &visible);
    EXPECT_FALSE(visible);

    // Select All reaches the text box even while the page is shown.
    const json& selection = control(dumps[2], 1010)["selection"];
    EXPECT_EQ(selection[0], 0);
    // The selection is a start and an end. Its end is compared with the caret, and the check for
    // more than 0 keeps an empty box, where both would be 0, from passing.
    EXPECT_EQ(selection[1], control(dumps[2], 1010)["caret"]);
    EXPECT_GT(selection[1].get<int>(), 0);

    // "None" empties the text box only; the tree, drawn again from the answer, still shows it.
    EXPECT_EQ(control(dumps[3], 1009)["selection"], 0);
    EXPECT_EQ(editText(dumps[3]), "");
    EXPECT_NE(tree(dumps[4], 2).find("CM_WiFiEntries"), std::string::npos);

    // After Cancel and coming back, the fresh bar's "Options" menu holds exactly the three entries.
    const json* bar = nullptr;
    // More than one bar can be in the dump; the one marked as front is taken. The pointer stays
    // null if there is none, so it is asserted before use.
    for (const json& w : dumps[5]["windows"])
        if (w["class"] == "menu_worker" && w["content"]["front"] == true)
            bar = &w;
    ASSERT_NE(bar, nullptr);
    const json& options = (*bar)["content"]["buttons"][0]["menu"];
    // The exact size matters: entries added a second time on coming back would make the menu
    // longer.
    ASSERT_EQ(options.size(), 3u) << options.dump();
    EXPECT_EQ(options[0]["text"], "Map networks");
    EXPECT_EQ(options[0]["command"], 42010);
    EXPECT_EQ(options[1]["text"], "View mode");
    EXPECT_EQ(options[2]["text"], "Export");
    EXPECT_EQ(options[2]["command"], 42014);
    const json& modes = options[1]["submenu"];
    ASSERT_EQ(modes.size(), 3u);
    EXPECT_EQ(modes[0]["text"], "&TreeView");
    EXPECT_EQ(modes[0]["checked"], false);
    EXPECT_EQ(modes[1]["text"], "&ListView");
    // 42012 was sent on the first return, and the view was then cancelled and opened again, so the
    // check mark must have outlasted the view.
    EXPECT_EQ(modes[1]["checked"], true);
    EXPECT_EQ(modes[2]["text"], "&HtmlView");
    EXPECT_EQ(modes[2]["checked"], false);
}

TEST_F(ProvisioningScript, ExportTwiceAppendsItsFourLinesTwice) {
    const std::vector<json> dumps =
        run(std::string(kOpenView) + "command 42012\ncommand 42014\ncommand 42014\n"
                                     "command 42010\ndump\n",
            1);
    const std::string four = "ConnMgrMapURL : GUID : {46B17095-A9C4-D1EA-9C53-283AE1A683F5}\r\n"
                             "Trying to Map Telstra WAP return 0x0\r\n"
                             "ConnMgrEstablishConnectionSync returns 0x0 with dwStatus=0x10\r\n"
                             "ConnMgrProviderMessage returns 0x0 with Proxy : wap.operator.example:8080\r\n";
    // No query is chosen first and the whole text is compared, so the second four lines must
    // follow the first four with nothing before, between or after them.
    EXPECT_EQ(editText(dumps[0]), four + four);
}

TEST_F(ProvisioningScript, OpenAppliesAFileBelowTheLimitAndRefusesTheRestWithoutAChange) {
    // Makes a valid document of exactly `size` bytes by putting spaces before the end tag. `size`
    // must be at least the length of the rest, or the unsigned subtraction would wrap to a huge
    // count.
    auto setting = [](const std::string& description, std::size_t size) {
        std::string doc = "<wap-provisioningdoc><characteristic type=\"DeviceInformation\"><parm "
                          "name=\"Description\" value=\"" +
                          description + "\"/></characteristic>";
        const std::string end = "</wap-provisioningdoc>";
        // For the first file 134 characters come before the padding and 22 after it, so 65535 -
        // 134 - 22 = 65379 spaces are added.
        doc += std::string(size - doc.size() - end.size(), ' ') + end;
        return doc;
    };
    // This file and the next are both valid and one byte apart in size, so their different
    // outcomes come from the limit alone.
    const std::string atLimit = file("limit.xml", setting("Applied at the limit", 65535));
    const std::string overLimit = file("over.xml", setting("Over the limit", 65536));
    std::string wideBytes;
    // A zero byte after each ASCII character gives UTF-16 in little-endian order, and the FF FE
    // put in front below is its byte order mark.
    for (char c : std::string("<wap-provisioningdoc><characteristic type=\"DeviceInformation\"><parm "
                              "name=\"Description\" value=\"Wide\"/></characteristic></wap-provisioningdoc>"))
        wideBytes += std::string{c, '\0'};
    const std::string wide = file("wide.xml", "\xFF\xFE" + wideBytes);
    // The length is given because the literal has zero bytes inside; without it the string would
    // end at the first one.
    const std::string binary = file("binary.xml", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\xFF\x01", 18));
    const std::string empty = file("empty.xml", "");
    // Here too the length carries the text past the zero byte: 21 + 1 + 17 = 39 characters, and
    // the 40th is the literal's own terminator.
    const std::string nul = file("nul.xml", std::string("<wap-provisioningdoc>\0<characteristic/>", 40));
    // Well-formed XML that sets its value through an entity declared in the document. The device
    // query at the end makes sure that the expanded text was not stored.
    const std::string entities =
        file("entities.xml", "<!DOCTYPE wap-provisioningdoc [<!ENTITY a \"Entity text\">]>"
                             "<wap-provisioningdoc><characteristic type=\"DeviceInformation\"><parm "
                             "name=\"Description\" value=\"&a;\"/></characteristic></wap-provisioningdoc>");

    // The answer must be given before the command that asks for a file. The good file goes first,
    // so that there is a known tree and setting for the refused ones to leave alone.
    std::string script = std::string(kOpenView) + "answer-file " + atLimit + "\ncommand 57601\ndump\n";
    for (const std::string& refused : {overLimit, wide, binary, empty, nul, entities})
        script += "answer-file " + refused + "\ncommand 57601\ndump\n";
    script += kFocusBox + keys("down", 18) + "dump\n";
    const std::vector<json> dumps = run(script, 8);

    // The file's answer: its set echoed under the root.
    const std::string applied = tree(dumps[0], 3);
    EXPECT_EQ(applied, "wap-provisioningdoc[DeviceInformation[Description=Applied at the limit]]");
    for (std::size_t i = 1; i <= 6; ++i)
        EXPECT_EQ(tree(dumps[i], 3), applied) << i;
    EXPECT_NE(tree(dumps[7], 3).find("Description=Applied at the limit"), std::string::npos)
        << tree(dumps[7], 3);
    // This local string hides the fixture's `device` path from here on; `deviceQuery` still uses
    // the path.
    const std::string device = deviceQuery("DeviceInformation");
    EXPECT_NE(device.find("Applied at the limit"), std::string::npos) << device;
    EXPECT_EQ(device.find("Entity text"), std::string::npos) << device;
}

TEST_F(ProvisioningScript, SaveWritesTheAnswerShownAndAsksBeforeReplacingAFile) {
    const std::string saved = root + "/answer.xml";
    // The first Save comes before any query and must open nothing. The second, after ten steps
    // down to CM_Networks, is given "\answer" and has to create answer.xml, so the extension is
    // added. It is saved from the tree, and the text mode is chosen afterwards to have something
    // to compare with.
    const std::vector<json> first =
        run(std::string(kOpenView) + "command 57603\ndump\n" // 0: no answer yet, no chooser
                + kFocusBox + keys("down", 10) +
                "answer-file \\answer\ncommand 57603\n"
                "command 42012\ndump\n", // 1: the text shown
            2);
    EXPECT_FALSE(hasTopLevel(first[0], "SaveFileChooser"));
    ASSERT_TRUE(std::filesystem::exists(saved));
    const std::string text = readFile(saved);
    // Byte for byte the same as the text box, line ends included.
    EXPECT_EQ(text, editText(first[1]));
    EXPECT_NE(text.find("<characteristic type=\"CM_Networks\">"), std::string::npos);
    const std::string check = std::string(TESSARINE_XML_TOOL) + " check '" + saved + "' > /dev/null";
    EXPECT_EQ(std::system(check.c_str()), 0);

    // A new process on the same root, where answer.xml already exists, so the same name now leads
    // to the question. The names are typed because no answer was given in advance, which lets the
    // chooser appear. The last Save has no dump; its result is checked on disk.
    const std::vector<json> dumps =
        run(std::string(kOpenView) + kOpenBox + keys("down", 11) + "key return\n" // CM_Planner
                + "command 57603\ndump\n"                                         // 0: the chooser
                  "type answer\nkey return\ndump\n"                               // 1: the question
                  "command 1\ndump\n"                                             // 2: replaced, chooser gone
                + kOpenBox + "key down\nkey return\n"                             // CM_PPPEntries
                + "command 57603\ntype answer\nkey return\ncommand 2\ndump\n"     // 3: No: the name again
                  "key escape\ndump\n"                                            // 4: cancelled
                  "answer-file \\..\\..\\outside\ncommand 57603\n",               // refused: above the root
            5);
    EXPECT_TRUE(hasTopLevel(dumps[0], "SaveFileChooser"));
    // Stays false if the chooser is missing. The file name shows that ".xml" was added to the
    // typed "answer" before the check for an existing file.
    bool asked = false;
    for (const json& w : dumps[1]["windows"])
        if (w["class"] == "SaveFileChooser")
            asked = w["content"].value("question", "") == "Replace the existing file?" &&
                    w["content"].value("file", "") == "\\answer.xml";
    EXPECT_TRUE(asked) << dumps[1].dump();
    EXPECT_FALSE(hasTopLevel(dumps[2], "SaveFileChooser"));
    const std::string replaced = readFile(saved);
    EXPECT_NE(replaced.find("<characteristic type=\"CM_Planner\">"), std::string::npos) << replaced;

    // "No" goes back to the name; the chooser then cancelled writes nothing.
    EXPECT_TRUE(hasTopLevel(dumps[3], "SaveFileChooser"));
    for (const json& w : dumps[3]["windows"])
        if (w["class"] == "SaveFileChooser") {
            EXPECT_FALSE(w["content"].contains("question"));
        }
    EXPECT_FALSE(hasTopLevel(dumps[4], "SaveFileChooser"));
    // The answer on view was by then CM_PPPEntries, so equal bytes prove that neither "No" nor the
    // cancelled chooser wrote it.
    EXPECT_EQ(readFile(saved), replaced);
    // Nothing is left beside the saved file, and a name above the device's root is refused.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root), {}), 1);
    // Two steps up from the root pass the test's own folder and reach the one that holds it, so
    // that is where the file would have appeared.
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::path(root).parent_path().parent_path() / "outside.xml"));
}

TEST_F(ProvisioningScript, ASaveThatCannotBeWrittenSaysSoInTheTextBox) {
    // The chosen name lies in a folder that is not there: nothing can be written.
    const std::vector<json> dumps =
        run(std::string(kOpenView) + kFocusBox + keys("down", 10) +
                "command 42012\nanswer-file \\missing\\answer.xml\ncommand 57603\ndump\n",
            1);
    const std::string text = editText(dumps[0]);
    EXPECT_NE(text.find("Save: the answer could not be written to "), std::string::npos) << text;
    // The message gives the path with forward slashes, although the name was entered with
    // backslashes.
    EXPECT_NE(text.find("missing/answer.xml"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(root + "/missing"));
}

TEST_F(ProvisioningScript, AnAnswerOfAMegabyteShowsInEveryMode) {
    // An empty script, run so that the device exists with its seeded entries before the tool adds
    // to it.
    run("", 0);
    std::string doc = "<wap-provisioningdoc><characteristic type=\"CM_WiFiEntries\">";
    for (int i = 0; i < 6000; ++i)
        doc += "<characteristic type=\"Bench WLAN " + std::to_string(100000 + i) +
               "\"><parm name=\"DestId\" value=\"{436EF144-B4FB-4863-A041-8F905A62C572}\"/>"
               "<parm name=\"Enabled\" value=\"1\"/></characteristic>";
    doc += "</characteristic></wap-provisioningdoc>";
    const std::string command = std::string(TESSARINE_DEVICE_TOOL) + " --device '" + device + "' config '" +
                                dir.write("big.xml", doc) + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);

    const std::vector<json> dumps = run(std::string(kOpenView) + kOpenBox + keys("down", 15) +
                                            "key return\ndump\ncommand 42012\ndump\ncommand 42013\ndump\n",
                                        3);
    const json& items = control(dumps[0], 1011)["items"];
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["children"][0]["text"], "CM_WiFiEntries");
    // The 6000 new networks and the seeded HomeWLAN.
    EXPECT_EQ(items[0]["children"][0]["children"].size(), 6001u);
    const std::string text = editText(dumps[1]);
    // In the indented text one network takes 45 + 73 + 37 + 21 = 176 characters, so 6000 of them
    // make 1,056,000. Finding the last name then shows that the text was not cut short.
    EXPECT_GT(text.size(), 1000000u);
    EXPECT_NE(text.find("Bench WLAN 105999"), std::string::npos);
    // The page is laid out whole; the dump holds the lines in view.
    EXPECT_EQ(control(dumps[2], 1012)["lines"][0], "<wap-provisioningdoc>");
    // A network takes four lines: its opening tag, two values and its closing tag.
    EXPECT_GT(control(dumps[2], 1012)["lineCount"].get<int>(), 6000 * 4);
}

TEST_F(ProvisioningScript, TapAndHoldOnTheTextOpensItsMenuWithIconsAndSelectAllOnlyOverText) {
    const std::string shot = dir.path("menu.png");
    // The first hold meets an empty text box. Command 42014 then fills it, so the second hold
    // finds text. The screenshot is taken right before the dump with the menu still open, so that
    // the dump's rectangle fits the picture.
    const std::vector<json> dumps =
        run(std::string(kOpenView) +
                "command 42012\nhold 120 200\ndump\nkey escape\n"
                "command 42014\nhold 120 200\nscreenshot " +
                shot + "\ndump\ntap 160 210\ndump\n", // the last: "Select All" chosen
            3);
    // "#32768" is the window class of menus on Windows. The return type is written out because a
    // pointer and nullptr would not deduce to one type.
    auto popup = [](const json& dump) -> const json* {
        for (const json& w : dump["windows"])
            if (w["class"] == "#32768")
                return &w;
        return nullptr;
    };
    for (int i = 0; i < 2; ++i) {
        const json* menu = popup(dumps[static_cast<std::size_t>(i)]);
        ASSERT_NE(menu, nullptr) << i;
        const json& items = (*menu)["content"]["items"];
        ASSERT_EQ(items.size(), 5u);
        EXPECT_EQ(items[1].value("separator", false), true);
        // The 0 stands at the separator's index, which the loop leaves out.
        const int commands[] = {57642, 0, 57635, 57634, 57637};
        for (int k : {0, 2, 3, 4}) {
            EXPECT_EQ(items[static_cast<std::size_t>(k)]["ownerDraw"], true);
            EXPECT_EQ(items[static_cast<std::size_t>(k)]["command"], commands[k]);
            // Select All only when there is text; the clipboard commands always.
            EXPECT_EQ(items[static_cast<std::size_t>(k)]["enabled"], k != 0 || i == 1) << k;
        }
    }
    EXPECT_EQ(popup(dumps[2]), nullptr);
    const json& selection = control(dumps[2], 1010)["selection"];
    EXPECT_EQ(selection[0], 0);
    EXPECT_EQ(selection[1].get<std::size_t>(), editText(dumps[2]).size());

    // The icons of Cut, Copy and Paste are drawn in colour in the items' first column.
    const auto image = port::automation::readPng(shot);
    ASSERT_TRUE(image);
    // Taken from dumps[1], the menu in the screenshot; in dumps[2] it has closed.
    const json& rect = (*popup(dumps[1]))["rect"];
    int coloured = 0;
    for (int y = rect["top"].get<int>(); y < rect["bottom"].get<int>(); ++y)
        for (int x = rect["left"].get<int>(); x < rect["left"].get<int>() + 20; ++x) {
            const std::uint32_t p = image->at(x, y);
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // Grey has equal channels, so text and background add nothing as long as they are
            // grey. A pixel of 0xC08040 has 192, 128 and 64; the difference of 64 is over 40, and
            // it counts.
            coloured += std::abs(r - g) > 40 || std::abs(g - b) > 40;
        }
    EXPECT_GT(coloured, 20);
}

} // namespace
