// The Contacts view in its frame: its names and its bitmap icon, the standard menu bar at every focus from
// inside the program but not when the frame passes the focus back, Cancel returning to the home view; and on
// a contact store of the test's own: letter rows in the store's order, the row texts, the keys that skip
// letter rows, taps that open a contact's card or only highlight, the reload on the store's change
// messages, the scroller's settings, and an empty list without a store.
#include "contacts/contact_view.h"

#include "os/kernel/kernel.h"
#include "os/kernel/text.h"
#include "os/services/contacts/contact_card.h"
#include "os/services/contacts/contact_store.h"
#include "os/user/keys.h"
#include "support/plugin_view_fixture.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ContactViewTest = tess::test::PluginViewTest<contacts::ContactView>;

TEST_F(ContactViewTest, NamesItselfAndCarriesA32x32Icon) {
    expectIdentity(u"ContactView", u"Contacts");
    MSG tab{window(), WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    EXPECT_FALSE(view->PreTranslateMessage(&tab));
}

TEST_F(ContactViewTest, ActivationMakesAChildWithTheStandardMenuBar) {
    activate();
    expectShownInFrame();
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window(), GWL_STYLE)) & 0xFFFF0000u, 0x56000000u);
    expectStandardFrameBar();
}

TEST_F(ContactViewTest, OnlyAFocusFromInsideTheProgramPutsUpANewBar) {
    expectNewFrameBarAtInnerFocusOnly();
}

TEST_F(ContactViewTest, CancelBringsTheHomeViewBack) {
    expectCancelGoesHome();
}

std::string vcard(const std::string& n, const std::string& more = "") {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + n + "\r\n" + more + "END:VCARD\r\n";
}

// The view on a store folder of the test's own, made before the view (which connects when it is made).
class ContactStoreViewTest : public ContactViewTest {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tess-contactview-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        write("1.vcf", vcard("Adams;Ann;;;", "TEL;TYPE=CELL:555-1\r\nTEL;TYPE=WORK:555-2\r\n"));
        write("2.vcf", vcard("Baker;Bob;;;", "TEL;TYPE=WORK:555-2\r\n"));
        write("3.vcf", vcard("Brown;;;;"));
        port::contacts::registerContactStore(dir_.string());
        ContactViewTest::SetUp();
        activate();
    }
    void TearDown() override {
        if (HWND card = port::contacts::contactCardWindow())
            DestroyWindow(card);
        ContactViewTest::TearDown();
        port::contacts::registerContactStore("");
        fs::remove_all(dir_);
    }
    void write(const std::string& name, const std::string& text) const {
        const fs::path temp = dir_ / (".new-" + name);
        std::ofstream(temp, std::ios::binary) << text;
        fs::rename(temp, dir_ / name);
    }
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (int i = 0; i < view->itemCount(); ++i)
            out.push_back(std::string(view->rowAt(i)->kind()) + " " + port::toUtf8(view->rowAt(i)->rowText));
        return out;
    }
    POINT pointIn(int index, int fromRight = -1) const {
        return tess::test::screenPointInRow(window(), view->itemRect(index), fromRight);
    }
    // Pumps until the list has `count` rows, as the store's watcher posts in real time; false if it never
    // does.
    bool waitForRows(int count) {
        for (int step = 0; step < 2000; ++step) {
            tess::test::pump();
            if (view->itemCount() == count)
                return true;
            Sleep(10);
        }
        return false;
    }

    fs::path dir_;
};

TEST_F(ContactStoreViewTest, LetterRowsOpenGroupsAndTheFocusStartsOnTheFirstContact) {
    EXPECT_EQ(rows(), (std::vector<std::string>{"letter A", "contact Ann Adams\r\n555-1(Mobile)", "letter B",
                                                "contact Bob Baker\r\n555-2(Work)", "contact  Brown\r\n"}));
    EXPECT_EQ(view->focusIndex(), 1);
    EXPECT_EQ(view->rowAt(0)->height, 20);
    EXPECT_EQ(view->rowAt(1)->height, 40);
}

TEST_F(ContactStoreViewTest, TheKeysSkipLetterRowsAndNeverReachRowZero) {
    struct Step {
        UINT key;
        int focus;
    };
    for (const Step& s : {Step{VK_UP, 1}, Step{VK_DOWN, 3}, Step{VK_DOWN, 4}, Step{VK_DOWN, 4},
                          Step{VK_UP, 3}, Step{VK_UP, 1}, Step{VK_UP, 1}}) {
        tess::test::key(s.key);
        EXPECT_EQ(view->focusIndex(), s.focus);
    }
}

TEST_F(ContactStoreViewTest, TapsOpenAContactsCardOnlyLeftOfTheStripAndNeverForALetter) {
    POINT letter = pointIn(2);
    tess::test::tap(letter.x, letter.y);
    EXPECT_EQ(view->focusIndex(), 2);
    EXPECT_EQ(view->selection(), std::vector<int>{2});
    EXPECT_EQ(port::contacts::contactCardWindow(), nullptr);

    POINT strip = pointIn(3, 30);
    tess::test::tap(strip.x, strip.y);
    EXPECT_EQ(view->focusIndex(), 3);
    EXPECT_EQ(port::contacts::contactCardWindow(), nullptr);

    POINT baker = pointIn(3);
    tess::test::tap(baker.x, baker.y);
    HWND card = port::contacts::contactCardWindow();
    ASSERT_NE(card, nullptr);
    WCHAR title[64] = {};
    EXPECT_EQ(GetWindowTextW(card, title, 64), 7);
    PostMessageW(card, WM_COMMAND, IDOK, 0);
    tess::test::pump();
    EXPECT_EQ(port::contacts::contactCardWindow(), nullptr);
    EXPECT_EQ(GetFocus(), window()) << "back in the list after Done";

    // The action key shows the focused contact too.
    tess::test::key(VK_RETURN);
    EXPECT_NE(port::contacts::contactCardWindow(), nullptr);
}

TEST_F(ContactStoreViewTest, EveryChangeOfTheStoreReloadsTheListFromTheTop) {
    tess::test::key(VK_DOWN);
    write("4.vcf", vcard("Cole;Cy;;;", "TEL;TYPE=CELL:555-4\r\n"));
    ASSERT_TRUE(waitForRows(7)) << "the new contact came with a letter row";
    EXPECT_EQ(rows().back(), "contact Cy Cole\r\n555-4(Mobile)");
    EXPECT_EQ(view->focusIndex(), 1);
    EXPECT_EQ(view->scroller().offset.y, 0);
    EXPECT_EQ(view->scroller().contentSize.cy, view->totalHeight());

    fs::remove(dir_ / "1.vcf");
    ASSERT_TRUE(waitForRows(5));
    EXPECT_EQ(rows().front(), "letter B");

    // A message from the store reloads whatever the change.
    SendMessageW(window(), port::contacts::PIM_ITEM_CHANGED_LOCAL, 0, 0);
    EXPECT_EQ(view->itemCount(), 5);
}

TEST_F(ContactStoreViewTest, LettersCompareExactlyAndEmptyLastNamesComeLastUnderAnEmptyLetter) {
    write("5.vcf", vcard("apple;Al;;;"));
    write("6.vcf", vcard(";Nameless;;;"));
    view->loadContacts();
    EXPECT_EQ(rows(), (std::vector<std::string>{"letter A", "contact Ann Adams\r\n555-1(Mobile)", "letter a",
                                                "contact Al apple\r\n", "letter B",
                                                "contact Bob Baker\r\n555-2(Work)", "contact  Brown\r\n",
                                                "letter ", "contact Nameless \r\n"}));
    EXPECT_EQ(view->focusIndex(), 1);
    for (int i = 0; i < 4; ++i)
        tess::test::key(VK_DOWN);
    EXPECT_EQ(view->focusIndex(), 8) << "the keys reach a contact without a last name";
}

TEST_F(ContactStoreViewTest, AStoreWithoutLastNamesStillHasEveryContactWithinReach) {
    for (const char* name : {"1.vcf", "2.vcf", "3.vcf"})
        fs::remove(dir_ / name);
    write("4.vcf", vcard(";Mom;;;"));
    write("5.vcf", vcard(";Dad;;;"));
    view->loadContacts();
    ASSERT_EQ(view->itemCount(), 3);
    EXPECT_STREQ(view->rowAt(0)->kind(), "letter");
    EXPECT_EQ(view->focusIndex(), 1);
    tess::test::key(VK_DOWN);
    EXPECT_EQ(view->focusIndex(), 2);
    tess::test::key(VK_UP);
    EXPECT_EQ(view->focusIndex(), 1);
}

TEST_F(ContactStoreViewTest, TheScrollerIsVerticalOnlyWithAWideIndicator) {
    const controls::KineticScroller& s = view->scroller();
    EXPECT_EQ(s.dragThreshold.x, -1);
    EXPECT_EQ(s.dragThreshold.y, 1);
    EXPECT_EQ(s.vertical.minimumLength, 16);
    EXPECT_EQ(s.indicatorThickness.cx, 16);
    EXPECT_EQ(s.indicatorThickness.cy, 16);
    EXPECT_TRUE(view->ListConnection().loggedOn);
    EXPECT_TRUE(view->NotificationConnection().loggedOn);
}

// Without a contact store the view still comes up, with an empty list and no connection.
class NoStoreViewTest : public ContactViewTest {
protected:
    void SetUp() override {
        port::com::registerClass(CLSID_Application, {});
        ContactViewTest::SetUp();
        activate();
    }
};

TEST_F(NoStoreViewTest, TheListStaysEmpty) {
    EXPECT_FALSE(view->ListConnection().initialised);
    EXPECT_FALSE(view->NotificationConnection().initialised);
    EXPECT_EQ(view->itemCount(), 0);
    EXPECT_EQ(view->focusIndex(), -1);
    EXPECT_EQ(tess::test::centrePixel(window()), RGB(255, 255, 255));
}

} // namespace
