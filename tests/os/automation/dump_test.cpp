// The dump of a small window tree made in-process: valid JSON whatever the window texts hold, every window
// with its handle, class, id, text, visibility and screen rectangle, nested as the windows are, the focus
// naming the focused window, and content only from the writers registered for a class.
#include "os/automation/dump.h"
#include "os/backend/screen.h"
#include "os/user/describe.h"
#include "os/user/user.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace port::automation;
using nlohmann::json;

namespace {

// The test builds four nested windows of two classes, parses what dumpJson returns with a separate
// JSON library and compares it with the values the windows were created with. The classes have to
// exist before the windows, and the content writer before the first dump. Removing the writer and
// destroying the frame come last, because each changes what later dumps hold. Children are looked
// up by control id, so the checks on the two items don't depend on their order.
LRESULT plainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void registerClass(const char16_t* name) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = plainProc;
    wc.lpszClassName = name;
    RegisterClassW(&wc);
}

// The result points into the array passed in, so that array must outlive it. An id that isn't
// there gives null, which callers check before they dereference.
const json* byId(const json& windows, int id) {
    for (const json& w : windows)
        if (w["id"] == id)
            return &w;
    return nullptr;
}

json rect(int l, int t, int r, int b) {
    return json{{"left", l}, {"top", t}, {"right", r}, {"bottom", b}};
}

TEST(Dump, WindowTreeWithTextsRectanglesFocusAndContent) {
    registerClass(u"DumpFrame");
    registerClass(u"DumpItem");
    // Quotes, a backslash and control characters need escaping in JSON; the other characters take
    // two, three and four bytes in UTF-8, and the last is a surrogate pair in UTF-16.
    const std::u16string odd = u"Main \"frame\"\\\r\n\t\u00fcnic\u00f8de \u2713 \U0001F600";
    HWND frame = CreateWindowExW(0, u"DumpFrame", odd.c_str(), WS_POPUP | WS_VISIBLE, 10, 30, 200, 200,
                                 nullptr, nullptr, nullptr, nullptr);
    HWND shown = CreateWindowExW(0, u"DumpItem", u"first", WS_CHILD | WS_VISIBLE, 5, 6, 50, 40, frame,
                                 reinterpret_cast<HMENU>(1001), nullptr, nullptr);
    HWND hidden = CreateWindowExW(0, u"DumpItem", u"", WS_CHILD, 60, 6, 50, 40, frame,
                                  reinterpret_cast<HMENU>(1002), nullptr, nullptr);
    HWND inner = CreateWindowExW(0, u"DumpFrame", u"inner", WS_CHILD | WS_VISIBLE, 1, 2, 10, 10, shown,
                                 reinterpret_cast<HMENU>(7), nullptr, nullptr);
    ASSERT_TRUE(frame && shown && hidden && inner);
    SetFocus(shown);
    // Registered under another case: class names compare without case.
    port::user::registerDumpContent(u"dumpitem", [](HWND hwnd, port::user::DumpWriter& out) {
        out.beginObject();
        // Doubling the control id ties the content to its window: 1001 must give 2002 and 1002
        // must give 2004.
        out.member("rows", GetDlgCtrlID(hwnd) * 2);
        out.endObject();
    });

    json dump = json::parse(dumpJson());
    const auto& screen = port::Screen::get();
    EXPECT_EQ(dump["screen"],
              (json{{"width", screen.width()}, {"height", screen.height()}, {"dpi", screen.dpiY()}}));
    EXPECT_EQ(dump["cursor"], "arrow");
    // Focus and foreground differ on purpose: the focus is a child, the foreground window its
    // top-level frame.
    EXPECT_EQ(dump["focus"], dumpHandle(shown));
    EXPECT_EQ(dump["foreground"], dumpHandle(frame));

    ASSERT_EQ(dump["windows"].size(), 1u);
    const json& f = dump["windows"][0];
    EXPECT_EQ(f["handle"], dumpHandle(frame));
    EXPECT_EQ(f["class"], "DumpFrame");
    EXPECT_EQ(f["text"].get<std::string>(), "Main \"frame\"\\\r\n\t\u00fcnic\u00f8de \u2713 \U0001F600");
    EXPECT_EQ(f["visible"], true);
    // The dump holds edges, not sizes: 10 + 200 = 210 and 30 + 200 = 230.
    EXPECT_EQ(f["rect"], rect(10, 30, 210, 230));
    EXPECT_FALSE(f.contains("content"));
    ASSERT_EQ(f["children"].size(), 2u);

    const json* s = byId(f["children"], 1001);
    const json* h = byId(f["children"], 1002);
    ASSERT_TRUE(s && h);
    EXPECT_EQ((*s)["handle"], dumpHandle(shown));
    EXPECT_EQ((*s)["class"], "DumpItem");
    EXPECT_EQ((*s)["text"], "first");
    // Child positions are relative to the parent, while the dump uses screen coordinates: 10 + 5 =
    // 15 and 30 + 6 = 36, then 50 and 40 more for the far edges.
    EXPECT_EQ((*s)["rect"], rect(15, 36, 65, 76));
    EXPECT_EQ((*s)["content"], (json{{"rows", 2002}}));
    EXPECT_EQ((*h)["visible"], false);
    EXPECT_EQ((*h)["content"], (json{{"rows", 2004}}));
    ASSERT_EQ((*s)["children"].size(), 1u);
    const json& i = (*s)["children"][0];
    EXPECT_EQ(i["id"], 7);
    // Offsets add up through every level: 15 + 1 = 16 and 36 + 2 = 38.
    EXPECT_EQ(i["rect"], rect(16, 38, 26, 48));
    EXPECT_FALSE(i.contains("content"));
    EXPECT_TRUE(i["children"].empty());

    // Key order is part of the format: tests and people diff dumps.
    std::string text = dumpJson();
    // The raw text is searched because nlohmann::json sorts its keys, so a parsed dump can't show
    // the written order.
    EXPECT_LT(text.find("\"screen\""), text.find("\"cursor\""));
    EXPECT_LT(text.find("\"cursor\""), text.find("\"focus\""));
    EXPECT_LT(text.find("\"focus\""), text.find("\"windows\""));
    EXPECT_LT(text.find("\"handle\""), text.find("\"class\""));

    // An empty function takes the writer away again.
    port::user::registerDumpContent(u"DumpItem", {});
    EXPECT_FALSE(byId(json::parse(dumpJson())["windows"][0]["children"], 1001)->contains("content"));
    // Destroying the frame takes its children along, the focused one included, so the focus
    // becomes null.
    DestroyWindow(frame);
    EXPECT_TRUE(json::parse(dumpJson())["windows"].empty());
    EXPECT_TRUE(json::parse(dumpJson())["focus"].is_null());
}

} // namespace
