// The hyperlink control: the platform's link colours until the registry can be read, the registry's after;
// a tap opens the target through the link opener and only a successful open makes the link visited.
#include "os/kernel/text.h"
#include "os/services/device.h"
#include "os/services/registry.h"
#include "os/user/user.h"
#include "support/input_helpers.h"
#include "ui/hyperlink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace ui;

// Whether the window shows a pixel of about that colour (the screen keeps 16-bit colour).
bool shows(HWND hwnd, COLORREF c) {
    // Invalidating and then updating forces the paint to happen here and now, so the pixels read
    // below show the link's present state and not an earlier drawing.
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateWindow(hwnd);
    CClientDC dc(hwnd);
    RECT r;
    GetClientRect(hwnd, &r);
    // A channel may be off by at most 8 either way. A channel cut to five bits loses up to 7, so
    // 255 read back as 248 still counts as the same colour.
    auto near = [](int a, int b) { return a - b < 9 && b - a < 9; };
    for (int y = 0; y < r.bottom; ++y)
        for (int x = 0; x < r.right; ++x) {
            COLORREF p = dc.GetPixel(x, y);
            if (near(GetRValue(p), GetRValue(c)) && near(GetGValue(p), GetGValue(c)) &&
                near(GetBValue(p), GetBValue(c)))
                return true;
        }
    return false;
}

// The parent's top left corner is at (0, 40) and the label sits at (10, 10) inside it, so the
// label covers x 10 to 109 and y 50 to 69 on the screen. The tap points of the tests depend on
// these numbers.
struct Link : ::testing::Test {
    HWND parent = nullptr;
    HWND label = nullptr;
    void SetUp() override {
        // The class is registered once per process, because registering the same name again fails.
        // The static keeps that first result for every later test of the fixture.
        static bool registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.lpszClassName = u"UiLinkTest";
            return RegisterClassW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        parent = CreateWindowExW(0, u"UiLinkTest", u"", WS_POPUP | WS_VISIBLE, 0, 40, 200, 100, nullptr,
                                 nullptr, nullptr, nullptr);
        label = CreateWindowExW(0, u"UiLinkTest", u"www.example.invalid", WS_CHILD | WS_VISIBLE, 10, 10, 100,
                                20, parent, reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(1016)),
                                nullptr, nullptr);
        tess::test::pump();
    }
    void TearDown() override {
        // The opener is shared by the whole process and outlives a test, while the one set below
        // refers to that test's local variables. It must be cleared before another test can
        // navigate.
        setLinkOpener(nullptr);
        // Destroying the parent also destroys the child windows still under it, so the label needs
        // no call of its own.
        DestroyWindow(parent);
        tess::test::pump();
    }
};

TEST_F(Link, ATapOpensTheTargetAndOnlySuccessMakesItVisited) {
    CHyperLink link;
    ASSERT_TRUE(link.SubclassWindow(label));
    link.SetHyperLink(u"http://www.example.invalid/");
    std::vector<std::u16string> opened;
    bool succeed = false;
    // Both locals are captured by reference, so changing succeed later changes the answer of the
    // opener already installed.
    setLinkOpener([&](const std::u16string& target) {
        opened.push_back(target);
        return succeed;
    });
    // Taken from the link itself, so the comparisons below hold whichever unvisited colour is in
    // force.
    const COLORREF unvisited = link.CurrentColour();
    EXPECT_TRUE(shows(label, unvisited));
    EXPECT_FALSE(shows(label, defaultVisitedLinkColour));
    tess::test::tap(15, 55);
    // The opener receives the target set by SetHyperLink, which differs from the label's window
    // text. It answered false here, so the link stays unvisited.
    EXPECT_EQ(opened, (std::vector<std::u16string>{u"http://www.example.invalid/"}));
    EXPECT_FALSE(link.IsVisited());
    EXPECT_EQ(link.CurrentColour(), unvisited);
    // A press that leaves the link before the release opens nothing.
    tess::test::press(15, 55);
    // x = 150 lies beyond the label's right edge at 110 but still inside the parent, which is 200
    // wide.
    tess::test::release(150, 55);
    EXPECT_EQ(opened.size(), 1u);
    succeed = true;
    tess::test::tap(15, 55);
    EXPECT_TRUE(link.IsVisited());
    EXPECT_TRUE(shows(label, defaultVisitedLinkColour));
    // No pixel of the old colour may remain, so the link has to be redrawn as a whole once it is
    // visited.
    EXPECT_FALSE(shows(label, unvisited));
    EXPECT_EQ(opened.size(), 2u);
    // Without an opener nothing happens.
    setLinkOpener(nullptr);
    EXPECT_FALSE(link.Navigate());
}

TEST_F(Link, ColoursComeFromTheRegistryOnceItCanBeRead) {
    // The first expectations need a registry that cannot be read yet, and the test opens the
    // device itself further down. With a device already open neither would work.
    if (port::device::isOpen())
        GTEST_SKIP() << "needs a process without a device";
    {
        CHyperLink link;
        ASSERT_TRUE(link.SubclassWindow(label));
        EXPECT_EQ(link.CurrentColour(), defaultLinkColour);
        link.SetHyperLink(u"x");
        setLinkOpener([](const std::u16string&) { return true; });
        EXPECT_TRUE(link.Navigate());
        EXPECT_EQ(link.CurrentColour(), defaultVisitedLinkColour);

        // The registry opens later: the same link now reads it.
        std::string dir = (std::filesystem::temp_directory_path() / "tess_ui_link_XXXXXX").string();
        // mkdtemp replaces the X characters inside the string's own buffer, so from here on dir
        // holds the real directory name, which the clean-up also uses.
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        std::string error;
        ASSERT_TRUE(port::device::open(dir + "/device", &error)) << error;
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Internet Explorer\\Settings", 0,
                                  nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        auto set = [&](LPCWSTR name, std::u16string value) {
            // The size is given in bytes and includes the terminating null: "1,2,3" is (5 + 1) * 2
            // = 12 bytes.
            RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
        };
        set(u"Anchor Color", u"10, 20,30");
        set(u"Anchor Color Visited", u"1,2,3");
        // This link was visited before the registry opened, so it answers with the visited value,
        // and without being attached again.
        EXPECT_EQ(link.CurrentColour(), RGB(1, 2, 3));
        CHyperLink fresh;
        // UnsubclassWindow hands back the label's handle, so the label is released from the link
        // first and destroyed after.
        DestroyWindow(link.UnsubclassWindow());
        HWND other = CreateWindowExW(0, u"UiLinkTest", u"l", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, parent,
                                     nullptr, nullptr, nullptr);
        ASSERT_TRUE(fresh.SubclassWindow(other));
        // A link that was never visited takes the other value, and the space in "10, 20,30" does
        // not spoil the parsing.
        EXPECT_EQ(fresh.CurrentColour(), RGB(10, 20, 30));
        // Malformed values keep the platform's defaults.
        for (const char16_t* bad : {u"300,0,0", u"1,2", u"1,2,3,4", u"a,b,c", u""}) {
            set(u"Anchor Color", bad);
            // Each value gets a new, unvisited link. Among them, 300 exceeds a channel's 255, two
            // or four numbers are the wrong count, and letters are not numbers.
            CHyperLink third;
            HWND w = CreateWindowExW(0, u"UiLinkTest", u"l", WS_CHILD, 0, 0, 5, 5, parent, nullptr, nullptr,
                                     nullptr);
            ASSERT_TRUE(third.SubclassWindow(w));
            EXPECT_EQ(third.CurrentColour(), defaultLinkColour) << port::toUtf8(bad);
        }
        // Undone in reverse order: the key, then the device that holds the registry, then the
        // directory beneath it. Later tests in this process find no open device again.
        RegCloseKey(key);
        port::device::close();
        std::filesystem::remove_all(dir);
    }
}

} // namespace
