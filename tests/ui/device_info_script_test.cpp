// Device Info as a person uses it, through the real executable: the nine facts under their groups with the
// host's facts on two screens, the fallbacks on a device without the user-agent key and with an unknown trust
// level, a tap on a group header collapsing and restoring its rows, typing into the User Agent row with the
// input panel up, and dragging and flicking the list.
#include "ui/run_program.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using nlohmann::json;
using ui_test::RunningProgram;
using ui_test::TempDir;

namespace {

constexpr const char* kOpenDeviceInfo = "tap 38 50\n";
// At 96 dpi the list starts below the 26-pixel navigation bar and every row is 20 pixels high; x = 40 is in
// the caption column, left of any editor.
int rowY(int index) {
    return 26 + index * 20 + 10;
}
std::string tapRow(int index) {
    return "tap 40 " + std::to_string(rowY(index)) + "\n";
}

// The property list's content in a dump, or null.
const json* propertyList(const json& dump) {
    std::function<const json*(const json&)> find = [&](const json& w) -> const json* {
        if (w["class"] == "PropertyListCtrl" && w["visible"] == true)
            return &w;
        for (const json& child : w["children"])
            if (const json* found = find(child))
                return found;
        return nullptr;
    };
    for (const json& w : dump["windows"])
        if (const json* found = find(w))
            return found;
    return nullptr;
}

bool sipShown(const json& dump) {
    for (const json& w : dump["windows"])
        if (w["class"] == "SipWndClass" && w["visible"] == true)
            return true;
    return false;
}

// One copy of the program on a device of the test's own.
struct Session {
    TempDir dir;
    std::string device = dir.path("device");
    std::unique_ptr<RunningProgram> program;

    explicit Session(std::vector<std::string> extra = {}, const std::string& prepare = "") {
        std::filesystem::create_directory(device);
        if (!prepare.empty()) {
            // A first start seeds the device; the tool then changes it as an engineer would.
            RunningProgram seed({"--headless", "--device", device});
            EXPECT_EQ(seed.finish().status, 0);
            const std::string command = std::string(TESSARINE_DEVICE_TOOL) + " --device '" + device +
                                        "' reg import '" + dir.write("prepare.reg", prepare) + "'";
            EXPECT_EQ(std::system(command.c_str()), 0);
        }
        std::vector<std::string> args{"--headless", "--device", device};
        args.insert(args.end(), extra.begin(), extra.end());
        program = std::make_unique<RunningProgram>(args);
    }
    ~Session() {
        if (program) {
            EXPECT_EQ(program->finish().status, 0);
        }
    }
    json dump(const std::string& commands = "") {
        program->send(commands + "dump\n");
        const std::string text = program->readDump();
        return text.empty() ? json() : json::parse(text);
    }
    json list(const std::string& commands = "") {
        json d = dump(commands);
        const json* l = propertyList(d);
        return l ? (*l)["content"] : json();
    }
};

std::vector<std::string> texts(const json& content, const char* member) {
    std::vector<std::string> out;
    for (const json& row : content["rows"])
        out.push_back(row.value(member, ""));
    return out;
}

std::string hostName() {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return host;
}

TEST(DeviceInfoProgram, ShowsTheNineFactsUnderTheirGroupsWithTheHostsFacts) {
    for (const auto& [args, resolution] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{}, "240x320"}, {{"--screen", "480x640", "--dpi", "192"}, "480x640"}}) {
        Session s(args);
        const std::string open = args.empty() ? kOpenDeviceInfo : "tap 76 100\n";
        const json content = s.list(open);
        ASSERT_TRUE(content.is_object()) << resolution;
        EXPECT_EQ(texts(content, "caption"),
                  (std::vector<std::string>{"General", "Device Name", "OEM Name", "Platform Name",
                                            "Platform Type", "Processor", "Resolution", "Security",
                                            "Trusted Mode", "Security Mode", "Internet", "User Agent"}));
        const std::vector<std::string> values = texts(content, "value");
        EXPECT_EQ(values[1], hostName());
        EXPECT_EQ(values[3], "NA");
        EXPECT_EQ(values[4], "PocketPC");
        EXPECT_EQ(values[6], resolution);
        EXPECT_EQ(values[8], "OEM_CERTIFY_TRUST");
        EXPECT_EQ(values[9], "Not yet implemented");
        EXPECT_EQ(values[11].rfind("Mozilla/4.0 (compatible; MSIE 6.0; Windows CE; PPC", 0), 0u)
            << values[11];
        EXPECT_EQ(content["focus"], 0);
        for (int group : {0, 7, 10}) {
            EXPECT_EQ(content["rows"][group]["kind"], "group");
            EXPECT_EQ(content["rows"][group]["expanded"], true);
        }
        EXPECT_EQ(content["rows"][1]["readOnly"], true);
        EXPECT_EQ(content["rows"][11]["readOnly"], false);
    }
}

TEST(DeviceInfoProgram, AnUnknownTrustLevelAndAMissingUserAgentKeyShowTheirFallbacks) {
    Session s({},
              "Windows Registry Editor Version 5.00\n\n"
              "[-HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\5.0\\"
              "User Agent]\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\TessarinePort\\Device]\n\"TrustLevel\"=dword:00000003\n");
    const std::vector<std::string> values = texts(s.list(kOpenDeviceInfo), "value");
    ASSERT_EQ(values.size(), 12u);
    EXPECT_EQ(values[8], "UNKNOWN TRUST MODE");
    EXPECT_EQ(values[11], " (; ; )");
}

TEST(DeviceInfoProgram, TappingSecurityCollapsesItsRowsAndTappingAgainBringsThemBack) {
    Session s;
    json content = s.list(kOpenDeviceInfo + tapRow(7));
    EXPECT_EQ(content["count"], 10);
    EXPECT_EQ(content["rows"][7]["expanded"], false);
    EXPECT_EQ(content["rows"][8]["caption"], "Internet");
    content = s.list(tapRow(7));
    EXPECT_EQ(content["count"], 12);
    EXPECT_EQ(content["rows"][8]["caption"], "Trusted Mode");
    EXPECT_EQ(content["rows"][9]["caption"], "Security Mode");
}

TEST(DeviceInfoProgram, TextTypedIntoTheUserAgentRowStaysInTheRow) {
    Session s;
    json d = s.dump(kOpenDeviceInfo + tapRow(11));
    EXPECT_TRUE(sipShown(d));
    const json* list = propertyList(d);
    ASSERT_TRUE(list);
    EXPECT_EQ((*list)["content"]["rows"][11]["editing"], true);
    // Focusing another row closes the editor, keeps the text and puts the panel away.
    d = s.dump("type My Browser 1.0\n" + tapRow(6));
    EXPECT_FALSE(sipShown(d));
    list = propertyList(d);
    ASSERT_TRUE(list);
    EXPECT_EQ((*list)["content"]["rows"][11]["value"], "My Browser 1.0");
    EXPECT_EQ((*list)["content"]["rows"][11]["editing"], false);
    // A read-only row's editor leaves the panel down.
    EXPECT_EQ((*list)["content"]["rows"][6]["editing"], true);
}

TEST(DeviceInfoProgram, TheListFollowsADragAndAFlickRunsOnToTheEnd) {
    // A short screen leaves the twelve rows (240 pixels) more room than the list has.
    Session s({"--screen", "240x150"});
    const json d = s.dump(kOpenDeviceInfo);
    const json* list = propertyList(d);
    ASSERT_TRUE(list);
    const int listHeight = (*list)["rect"]["bottom"].get<int>() - (*list)["rect"]["top"].get<int>();
    ASSERT_EQ(listHeight, 98);
    const int maxOffset = (*list)["content"]["contentHeight"].get<int>() - listHeight;

    // Steps of one pixel stay under the drag threshold.
    json content = s.list("drag 40 90 40 60 300\n");
    EXPECT_EQ(content["offset"]["y"], 0);
    // Two steps of 10 move the content by 20; moves within one tick leave no interval, so no flick.
    content = s.list("press 40 90\nmove 40 80\nmove 40 70\nwait 300\nrelease 40 70\n");
    EXPECT_EQ(content["offset"]["y"], 20);
    EXPECT_EQ(content["flicking"], false);

    // The press at list y 94 lands on row 5 (80-100 at offset 20), which is first scrolled fully into view
    // (by 2); then twenty 5-pixel steps 10 ms apart move the content by 100, and the release flicks on at 5
    // pixels a tick until the end stops it.
    content = s.list("drag 40 120 40 20 200\n");
    EXPECT_EQ(content["offset"]["y"], 122);
    EXPECT_EQ(content["flicking"], true);
    content = s.list("wait 20\n");
    EXPECT_EQ(content["offset"]["y"], 132);
    content = s.list("wait 200\n");
    EXPECT_EQ(content["offset"]["y"], maxOffset);
    EXPECT_EQ(content["flicking"], false);
    EXPECT_EQ(content["indicator"]["visible"], true);
}

} // namespace
