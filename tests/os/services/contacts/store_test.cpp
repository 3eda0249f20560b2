// The contact store over a folder: which files count, the store's order, files that cannot be read, a folder
// that cannot be read, the device's own folder made on first start, and the change messages that other
// programs' writes bring (one per burst, of the right kind, to subscribed windows only).
#include "os/services/contacts/contact_store.h"

#include "os/kernel/debug.h"
#include "os/kernel/kernel.h"
#include "os/kernel/text.h"
#include "os/user/user.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using port::contacts::ContactStore;
using port::contacts::StoredContact;

std::string vcard(const std::string& last, const std::string& first) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + last + ";" + first + ";;;\r\nEND:VCARD\r\n";
}

// The store is one object for the whole process, so each test points it at a folder of its own,
// and TearDown switches it away before that folder is deleted.
class ContactStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tess-contacts-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        ContactStore::instance().setFolder(dir_.string());
    }
    void TearDown() override {
        ContactStore::instance().setFolder("");
        std::error_code ignored;
        fs::permissions(dir_, fs::perms::owner_all, ignored);
        fs::remove_all(dir_, ignored);
    }
    // The temporary name starts with a dot, so the store does not take it for a contact even when
    // it ends in .vcf. It lies in the same folder, which keeps the rename on one file system and
    // so in one step. The stream closes at the end of its statement, before the rename.
    void write(const std::string& name, const std::string& text) const {
        // Written beside and renamed, as sync programs do, so that a reader never sees half a file.
        const fs::path temp = dir_ / (".tmp-" + name);
        std::ofstream(temp, std::ios::binary) << text;
        fs::rename(temp, dir_ / name);
    }
    // Gives each contact as last,first in the store's order. The comma stays when the last name is
    // empty, so Mom alone reads ",Mom".
    std::vector<std::string> names() const {
        std::vector<std::shared_ptr<const StoredContact>> contacts;
        EXPECT_TRUE(ContactStore::instance().read(&contacts));
        std::vector<std::string> out;
        for (const auto& c : contacts)
            out.push_back(port::toUtf8(c->card.lastName) + "," + port::toUtf8(c->card.firstName));
        return out;
    }

    fs::path dir_;
};

// The file names are chosen to disagree with the names inside. "baker,amy" comes before
// "Baker,Zoe" because case is ignored and the first name decides. Three equal names fall back on
// the file name and then the place in the file, so both cards of a.vcf precede b.vcf. Dad precedes
// Mom by first name, although 0.vcf would sort before 00.vcf.
TEST_F(ContactStoreTest, OrderIsLastThenFirstNameThenFileNameWithoutCase) {
    write("3.vcf", vcard("brown", "Bob"));
    write("1.vcf", vcard("Baker", "Zoe"));
    write("2.vcf", vcard("Adams", "Ann"));
    write("4.VCF", vcard("baker", "amy"));
    write("b.vcf", vcard("Same", "Sam"));
    write("a.vcf", vcard("Same", "Sam") + vcard("Same", "Sam"));
    write("0.vcf", vcard("", "Mom"));
    write("00.vcf", vcard("", "Dad"));
    EXPECT_EQ(names(), (std::vector<std::string>{"Adams,Ann", "baker,amy", "Baker,Zoe", "brown,Bob",
                                                 "Same,Sam", "Same,Sam", "Same,Sam", ",Dad", ",Mom"}))
        << "no last name comes after every lettered one";
    std::vector<std::shared_ptr<const StoredContact>> contacts;
    ASSERT_TRUE(ContactStore::instance().read(&contacts));
    EXPECT_EQ(contacts[4]->fileName, "a.vcf");
    EXPECT_EQ(contacts[4]->indexInFile, 0u);
    EXPECT_EQ(contacts[5]->indexInFile, 1u);
    EXPECT_EQ(contacts[6]->fileName, "b.vcf");
    // The same file and place keep their number from one read to the next.
    std::vector<std::shared_ptr<const StoredContact>> again;
    ASSERT_TRUE(ContactStore::instance().read(&again));
    // The number must be stable between reads, since a caller may keep it and ask for the item
    // later, and two contacts must not share one.
    EXPECT_EQ(again[0]->oid, contacts[0]->oid);
    EXPECT_NE(again[0]->oid, again[1]->oid);
}

TEST_F(ContactStoreTest, OnlyVisibleVcfFilesCountAndBrokenOnesAreSkippedWithADebugLine) {
    write("ok.vcf", vcard("Kept", "K"));
    write("notes.txt", vcard("Text", "T"));
    write(".hidden.vcf", vcard("Hidden", "H"));
    write("binary.vcf", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11));
    write("cut.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Cut;C\r\n");
    fs::create_directory(dir_ / "sub.vcf");
    fs::create_symlink(dir_ / "ok.vcf", dir_ / "link.vcf");
    // Lines of earlier reads are dropped, so a match below comes from this read. The count of 3 is
    // the folder sub.vcf, binary.vcf and cut.vcf; notes.txt and .hidden.vcf are passed over
    // without being counted.
    port::debug::clearRecentLines();
    // The link is read as the file it leads to; the folder, the binary and the cut-off card are not contacts.
    EXPECT_EQ(names(), (std::vector<std::string>{"Kept,K", "Kept,K"}));
    bool reported = false;
    for (const std::u16string& line : port::debug::recentLines())
        reported = reported || port::toUtf8(line).find("contacts: 3 file(s)") != std::string::npos;
    EXPECT_TRUE(reported) << "the skipped files are counted in a debug line";
}

// The return value is what tells a failed read from an empty folder, since the list is empty in
// both cases.
TEST_F(ContactStoreTest, AFolderThatCannotBeReadReadsAsAFailure) {
    std::vector<std::shared_ptr<const StoredContact>> contacts;
    ContactStore::instance().setFolder((dir_ / "missing").string());
    EXPECT_FALSE(ContactStore::instance().read(&contacts));
    ContactStore::instance().setFolder("");
    EXPECT_FALSE(ContactStore::instance().read(&contacts));
    EXPECT_TRUE(contacts.empty());
}

TEST_F(ContactStoreTest, TheDeviceFolderGetsItsStoreOnFirstStart) {
    const std::string made = port::contacts::deviceStoreFolder(dir_.string());
    EXPECT_EQ(made, (dir_ / "contacts").string());
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::ofstream(dir_ / "contacts" / "kept.vcf") << vcard("Kept", "K");
    EXPECT_EQ(port::contacts::deviceStoreFolder(dir_.string()), made);
    EXPECT_TRUE(fs::exists(dir_ / "contacts" / "kept.vcf"));
    std::ofstream(dir_ / "plain") << "x";
    EXPECT_EQ(port::contacts::deviceStoreFolder((dir_ / "plain").string()), "");
}

// Change messages arrive in real time from the store's watcher thread.
class ContactChangesTest : public ContactStoreTest {
protected:
    // Two windows of the same class are made and only window_ subscribes, so other_ shows whether
    // messages go astray. The subscription comes last, after the base class has set the folder to
    // watch.
    void SetUp() override {
        ContactStoreTest::SetUp();
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"ContactChangesTest";
        RegisterClassW(&wc);
        window_ = CreateWindowExW(0, u"ContactChangesTest", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_TRUE(window_);
        other_ = CreateWindowExW(0, u"ContactChangesTest", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
        ContactStore::instance().subscribe(window_);
    }
    void TearDown() override {
        DestroyWindow(window_);
        DestroyWindow(other_);
        ContactStoreTest::TearDown();
    }

    // The store messages that reach `w` until one has come and then none for a whole burst's time.
    std::vector<UINT> messagesOfOneBurst(HWND w) {
        // A message taken sets quietFor back to 0, and an empty look adds 5 ms. The loop ends when
        // something has come and then more than two burst times pass in silence, so a late second
        // message is still caught. Without messages it runs 4000 steps of 5 ms, 20 s, and returns
        // an empty list. The messages are removed from the queue, so the next call starts afresh.
        std::vector<UINT> seen;
        DWORD quietFor = 0;
        // Waits at most 20 s for the first, which only a stuck watcher would take.
        for (int step = 0; step < 4000; ++step) {
            MSG msg{};
            if (PeekMessageW(&msg, w, 0x8100, 0x8107, PM_REMOVE)) {
                seen.push_back(msg.message);
                quietFor = 0;
                continue;
            }
            Sleep(5);
            quietFor += 5;
            if (!seen.empty() && quietFor > 2 * port::contacts::kBurstMs)
                break;
        }
        return seen;
    }
    bool anyFor(HWND w) {
        MSG msg{};
        return PeekMessageW(&msg, w, 0x8100, 0x8107, PM_REMOVE) != FALSE;
    }

    HWND window_ = nullptr;
    HWND other_ = nullptr;
};

TEST_F(ContactChangesTest, EachKindOfChangeGivesItsMessage) {
    struct Step {
        const char* what;
        std::function<void()> change;
        UINT message;
    };
    // The steps build on each other and cannot be reordered: the file made by the first is
    // extended by the second and deleted by the third.
    const Step steps[] = {
        {"a new file", [&] { write("new.vcf", vcard("New", "N")); }, port::contacts::PIM_ITEM_CREATED_REMOTE},
        {"a changed file", [&] { std::ofstream(dir_ / "new.vcf", std::ios::app) << vcard("More", "M"); },
         port::contacts::PIM_ITEM_CHANGED_REMOTE},
        {"a deleted file", [&] { fs::remove(dir_ / "new.vcf"); }, port::contacts::PIM_ITEM_DELETED_REMOTE},
    };
    for (const Step& s : steps) {
        s.change();
        EXPECT_EQ(messagesOfOneBurst(window_), std::vector<UINT>{s.message}) << s.what;
    }
    EXPECT_FALSE(anyFor(other_)) << "a window that did not subscribe hears nothing";
}

TEST_F(ContactChangesTest, ASyncOfManyFilesGivesFewMessagesAndOtherFilesNone) {
    std::ofstream(dir_ / "notes.txt") << "not a contact";
    for (int i = 0; i < 300; ++i)
        write("c" + std::to_string(i) + ".vcf", vcard("C" + std::to_string(i), "X"));
    const std::vector<UINT> seen = messagesOfOneBurst(window_);
    ASSERT_FALSE(seen.empty());
    // The 300 files are written and renamed one by one, and this may last longer than one burst,
    // so up to three messages are allowed instead of exactly one.
    EXPECT_LE(seen.size(), 3u) << "300 files in one burst";
    EXPECT_EQ(names().size(), 300u);

    ContactStore::instance().unsubscribe(window_);
    write("after.vcf", vcard("After", "A"));
    // Silence can be checked only after a message has had time to come, hence three burst times.
    Sleep(3 * port::contacts::kBurstMs);
    EXPECT_FALSE(anyFor(window_)) << "after unsubscribing";
}

TEST_F(ContactChangesTest, AFolderThatASyncProgramReplacesIsFollowed) {
    struct Step {
        const char* what;
        std::function<void()> replace;
    };
    // The folder moves to a name beside dir_, outside the tree that TearDown deletes, so each
    // round removes it itself.
    const fs::path old = dir_.string() + ".old";
    const Step steps[] = {
        {"renamed away and made anew",
         [&] {
             fs::rename(dir_, old);
             fs::create_directory(dir_);
         }},
        {"removed and made anew",
         [&] {
             fs::remove_all(dir_);
             fs::create_directory(dir_);
         }},
    };
    for (const Step& s : steps) {
        write("before.vcf", vcard("Before", "B"));
        ASSERT_FALSE(messagesOfOneBurst(window_).empty()) << s.what;
        s.replace();
        EXPECT_FALSE(messagesOfOneBurst(window_).empty()) << s.what << ": the change of folder is told";
        write("new.vcf", vcard("New", "N"));
        EXPECT_FALSE(messagesOfOneBurst(window_).empty()) << s.what << ": a card in the new folder is told";
        EXPECT_EQ(names(), std::vector<std::string>{"New,N"}) << s.what;
        // If the old folder were still watched, late.vcf would add a created message to the
        // deletion. In the second round there is no old folder, so this stream does not open and
        // nothing is written.
        std::ofstream(old / "late.vcf") << vcard("Late", "L");
        fs::remove(dir_ / "new.vcf");
        EXPECT_EQ(messagesOfOneBurst(window_), std::vector<UINT>{port::contacts::PIM_ITEM_DELETED_REMOTE})
            << s.what << ": the folder moved away is no longer heard";
        fs::remove_all(old);
    }
}

TEST_F(ContactChangesTest, SubscribersRacingOnManyThreadsStartOneWatcher) {
    // Every round starts with no watcher, and all the threads find none and start one together.
    for (int round = 0; round < 50; ++round) {
        ContactStore::instance().setFolder(dir_.string());
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                // The threads spin until all eight are here, so that the subscribe calls fall as
                // close together as possible.
                ++ready;
                while (ready.load() < 8) {
                }
                ContactStore::instance().subscribe(window_);
            });
        for (std::thread& t : threads)
            t.join();
    }
    write("raced.vcf", vcard("Raced", "R"));
    // A surplus watcher would post a message of its own for the same file. The same window has
    // subscribed over and over, which must not double the message either.
    EXPECT_EQ(messagesOfOneBurst(window_), std::vector<UINT>{port::contacts::PIM_ITEM_CREATED_REMOTE})
        << "one watcher, one message";
}

} // namespace
