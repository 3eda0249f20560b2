// File enumeration over the device root: what each record says (attributes, 64-bit size, times, name), which
// entries are left out (".", "..", entries that vanish or cannot be described), patterns, and the failures.
#include "os/shell/findfile.h"

#include "os/kernel/kernel.h"
#include "os/kernel/text.h"
#include "os/shell/device_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Gives each test an empty device root of its own, so that a search of "\*.*" finds just what the
// test has put there.
class FindFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tess-find-XXXXXX").string();
        // mkdtemp writes the final name over the X's, so it needs a string it can change, and
        // root_ is taken from it afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        port::shell::setDeviceRoot(root_.string());
    }
    void TearDown() override {
        port::shell::setDeviceRoot("/");
        std::error_code ignored;
        // A test may leave a folder without any rights, which remove_all could not enter. The
        // iterator hands out a folder before going into it, so the rights are back in time.
        for (const auto& entry : fs::recursive_directory_iterator(root_, ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root_, ignored);
    }

    // Any parent folder must exist already; nothing here reports a file that could not be written.
    void file(const std::string& name, std::size_t size = 0) {
        std::ofstream(root_ / name) << std::string(size, 'x');
    }

    // Every record of a search, by name.
    static std::map<std::u16string, WIN32_FIND_DATAW> all(const std::u16string& path) {
        std::map<std::u16string, WIN32_FIND_DATAW> out;
        WIN32_FIND_DATAW data{};
        HANDLE h = FindFirstFileW(path.c_str(), &data);
        // A failed search gives an empty map, so callers check the size before they look up a
        // name.
        if (h == INVALID_HANDLE_VALUE)
            return out;
        // FindFirstFileW has already filled in the first record, so it is stored before the next
        // one is asked for.
        do
            out[data.cFileName] = data;
        while (FindNextFileW(h, &data));
        // Tells a search that reached its end from one that broke off, and must be read before
        // FindClose can change the error.
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(h));
        return out;
    }

    fs::path root_;
};

TEST_F(FindFileTest, RecordsCarryAttributesSizesAndTimesAndSkipTheDotEntries) {
    fs::create_directory(root_ / "Folder");
    fs::create_directory(root_ / ".hidden-folder");
    file("a.txt", 1536);
    file(".profile", 3);
    file("locked.txt", 1);
    fs::permissions(root_ / "locked.txt", fs::perms::owner_read);
    // A sparse file of 3 GiB: its size needs the high word.
    {
        std::ofstream(root_ / "big.bin");
        // truncate sets the length without writing the data. The LL is needed because 3 << 30 does
        // not fit a 32-bit int.
        ASSERT_EQ(::truncate((root_ / "big.bin").c_str(), 3LL << 30), 0);
    }

    const auto entries = all(u"\\*.*");
    // Two folders and four files. Hidden entries are listed with an attribute, not left out, and
    // "*.*" also finds "Folder", which has no dot.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_FALSE(entries.count(u".") || entries.count(u".."));

    EXPECT_EQ(entries.at(u"Folder").dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(entries.at(u".hidden-folder").dwFileAttributes,
              FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(entries.at(u".profile").dwFileAttributes, FILE_ATTRIBUTE_HIDDEN);
    // FILE_ATTRIBUTE_NORMAL stands alone, for an entry with no other attribute.
    EXPECT_EQ(entries.at(u"a.txt").dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(entries.at(u"locked.txt").dwFileAttributes, FILE_ATTRIBUTE_READONLY);

    EXPECT_EQ(entries.at(u"a.txt").nFileSizeLow, 1536u);
    EXPECT_EQ(entries.at(u"a.txt").nFileSizeHigh, 0u);
    const auto& big = entries.at(u"big.bin");
    EXPECT_EQ((static_cast<std::uint64_t>(big.nFileSizeHigh) << 32) | big.nFileSizeLow, 3ull << 30);
    // A folder's size is given as 0, whatever the host says.
    EXPECT_EQ(entries.at(u"Folder").nFileSizeLow, 0u);

    // The write time is the host's modification time in 100 ns steps since 1601.
    struct stat st {};
    ASSERT_EQ(::stat((root_ / "a.txt").c_str(), &st), 0);
    const FILETIME& t = entries.at(u"a.txt").ftLastWriteTime;
    const std::uint64_t steps = (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    // The first number is the time from 1601 to 1970 in 100 ns steps. Seconds are multiplied by
    // 10,000,000 and nanoseconds divided by 100, which drops the remainder.
    EXPECT_EQ(steps, 116444736000000000ull + static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 10000000ull +
                         static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 100);
    // The object id is the host's inode number, cut to 32 bits.
    EXPECT_EQ(entries.at(u"a.txt").dwOID, static_cast<DWORD>(st.st_ino));
}

TEST_F(FindFileTest, LinksAreWhatTheyLeadToAndBrokenOrLoopingOnesAreLeftOut) {
    fs::create_directory(root_ / "target");
    fs::create_directory_symlink(root_ / "target", root_ / "to-folder");
    fs::create_symlink(root_ / "nowhere", root_ / "dangling");
    // Each of the two links leads to the other, so neither can be resolved to an entry with
    // attributes.
    fs::create_symlink(root_ / "loop-b", root_ / "loop-a");
    fs::create_symlink(root_ / "loop-a", root_ / "loop-b");

    const auto entries = all(u"\\*.*");
    ASSERT_EQ(entries.size(), 2u);
    // Described like the folder it leads to, with nothing to mark it as a link.
    EXPECT_EQ(entries.at(u"to-folder").dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(entries.count(u"target"), 1u);
}

TEST_F(FindFileTest, AnEntryThatVanishesDuringTheSearchIsLeftOut) {
    for (const char* name : {"one", "two", "three"})
        file(name);
    WIN32_FIND_DATAW data{};
    HANDLE h = FindFirstFileW(u"\\*.*", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The host lists entries in no fixed order, so the test notes which name came first and
    // removes the other two.
    std::vector<std::u16string> seen{data.cFileName};
    // The other two are gone before they are handed out.
    for (const char* name : {"one", "two", "three"})
        if (port::fromUtf8(name) != seen.front())
            fs::remove(root_ / name);
    // The search may have read both names before they were removed, so each must be checked again
    // when its turn comes.
    EXPECT_FALSE(FindNextFileW(h, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
}

TEST_F(FindFileTest, PatternsMatchAsOnTheDevice) {
    struct Case {
        const char16_t* pattern;
        const char16_t* name;
        bool matches;
    };
    // "*.*" needs no dot in the name and "abc.*" also takes "abc". Letter case is ignored, "?"
    // stands for exactly one character, and a pattern must cover the whole name, so "*.txt"
    // refuses "a.txt.bak".
    for (const Case& c :
         {Case{u"*.*", u"README", true}, Case{u"*.*", u"a.b.c", true}, Case{u"*", u".x", true},
          Case{u"*.txt", u"A.TXT", true}, Case{u"*.txt", u"a.txt.bak", false}, Case{u"a?c", u"abc", true},
          Case{u"a?c", u"ac", false}, Case{u"abc.*", u"abc", true}, Case{u"*b*", u"aaabaaa", true},
          Case{u"*b*", u"aaaaa", false}})
        EXPECT_EQ(port::shell::matchesFindPattern(c.pattern, c.name), c.matches)
            << port::toUtf8(c.pattern) << " " << port::toUtf8(c.name);

    file("notes.txt");
    file("photo.png");
    // The same rules through a real search: the upper-case pattern finds only the lower-case text
    // file.
    const auto txt = all(u"\\*.TXT");
    ASSERT_EQ(txt.size(), 1u);
    EXPECT_EQ(txt.count(u"notes.txt"), 1u);
}

TEST_F(FindFileTest, NamesThatAreNotUtf8LeadBackToTheirEntries) {
    fs::create_directory(root_ / "d\xE9j\xE0");
    file("d\xE9j\xE0/caf\xC3\xA9 \xFF.txt");
    const auto top = all(u"\\*.*");
    ASSERT_EQ(top.size(), 1u);
    const std::u16string folder = top.begin()->first;
    // A byte that is not UTF-8 becomes the single unit DC00 plus the byte, so E9 gives DCE9. Such
    // a unit cannot occur alone in valid text, so it can be turned back without doubt.
    EXPECT_EQ(folder, u"d\xDCE9j\xDCE0");
    // Searches with the name just received, as a caller would; the valid pair C3 A9 in the file's
    // name becomes an ordinary letter, and only FF is escaped.
    const auto inside = all(u"\\" + folder + u"\\*.*");
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside.begin()->first, u"caf\u00E9 \xDCFF.txt");
    EXPECT_EQ(port::shell::toHostPath(u"\\" + folder + u"\\" + inside.begin()->first),
              (root_ / "d\xE9j\xE0/caf\xC3\xA9 \xFF.txt").string());

    // Valid text, a lone escape after a high surrogate (not an escape then), and every byte value round-trip.
    std::string bytes;
    // Begins at 1 because a host name cannot contain a NUL.
    for (int b = 1; b < 256; ++b)
        bytes += static_cast<char>(b);
    // The second name is valid UTF-8 beyond the 16-bit range. The third encodes half a surrogate
    // pair, which UTF-8 does not allow, so its bytes must survive as escapes.
    for (const std::string& name : {bytes, std::string("\xF0\x9F\x98\x80 ok"), std::string("\xED\xA0\x80")})
        EXPECT_EQ(port::shell::toHostName(port::shell::fromHostName(name)), name);
    // After a high surrogate, DCE9 is the second half of a real character and must not turn into
    // the byte E9.
    EXPECT_EQ(port::shell::toHostName(u"\xD83D\xDCE9"), port::toUtf8(u"\xD83D\xDCE9"));
}

TEST_F(FindFileTest, ABackslashInAHostNameStaysInTheNameAndNeverSeparates) {
    // Beside each of them stands what the backslash, read as a separator, would open instead.
    fs::create_directories(root_ / "a/b");
    file("a/b/wrong.txt");
    // One folder whose name contains a backslash, next to the nested folders a/b from above.
    fs::create_directory(root_ / "a\\b");
    file("a\\b/right.txt");
    fs::create_directories(root_ / "sub/..\\..");
    file("sub/..\\../inner.txt");
    file("top.txt");
    file("x\\y.txt");
    // A backslash is byte 5C and so becomes DC5C. The literal is split because the "b" would
    // otherwise be read as another hex digit.
    EXPECT_EQ(port::shell::fromHostName("a\\b"), u"a\xDC5C"
                                                 u"b");
    struct Case {
        std::u16string search;
        std::u16string found;
    };
    // The escaped unit is part of a name: "..", DC5C, ".." is one folder and does not climb two
    // levels. In the last case "*" has to match the escaped unit too.
    const Case cases[] = {
        {u"\\a\xDC5C"
         u"b\\*.*",
         u"right.txt"},
        {u"\\sub\\..\xDC5C..\\*.*", u"inner.txt"},
        {u"\\x*.txt", u"x\xDC5Cy.txt"},
    };
    for (const Case& c : cases) {
        const auto found = all(c.search);
        ASSERT_EQ(found.size(), 1u) << port::toUtf8(c.search);
        EXPECT_EQ(found.begin()->first, c.found);
    }
    EXPECT_EQ(port::shell::toHostPath(u"\\sub\\..\xDC5C..\\inner.txt"),
              (root_ / "sub/..\\../inner.txt").string());
    EXPECT_EQ(port::shell::toHostPath(u"\\x\xDC5Cy.txt"), (root_ / "x\\y.txt").string());
}

TEST_F(FindFileTest, FailuresSayWhyAndBadHandlesAreRefused) {
    fs::create_directory(root_ / "empty");
    WIN32_FIND_DATAW data{};
    struct Case {
        const char16_t* path;
        DWORD error;
    };
    // A folder that is missing, outside the root or not absolute gives ERROR_PATH_NOT_FOUND. If
    // the folder exists but nothing in it matches, the error is ERROR_FILE_NOT_FOUND; an empty
    // folder counts as such because the dot entries are left out, and so does a path without a
    // pattern.
    for (const Case& c :
         {Case{u"\\missing\\*.*", ERROR_PATH_NOT_FOUND}, Case{u"\\..\\*.*", ERROR_PATH_NOT_FOUND},
          Case{u"relative\\*.*", ERROR_PATH_NOT_FOUND}, Case{u"\\empty\\*.*", ERROR_FILE_NOT_FOUND},
          Case{u"\\empty\\", ERROR_FILE_NOT_FOUND}}) {
        EXPECT_EQ(FindFirstFileW(c.path, &data), INVALID_HANDLE_VALUE) << port::toUtf8(c.path);
        EXPECT_EQ(GetLastError(), c.error) << port::toUtf8(c.path);
    }
    EXPECT_EQ(FindFirstFileW(nullptr, &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // The superuser can read a folder whatever its permissions, so the error could not be
    // produced.
    if (::geteuid() != 0) {
        fs::create_directory(root_ / "closed");
        // Written before the folder is closed, as nothing can be created in it afterwards.
        file("closed/inside");
        fs::permissions(root_ / "closed", fs::perms::none);
        EXPECT_EQ(FindFirstFileW(u"\\closed\\*.*", &data), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }

    file("x");
    HANDLE h = FindFirstFileW(u"\\*.*", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FindClose(h));
    // The handle still has its old value here. A closed handle must be recognised both by a
    // further search and by a second close.
    EXPECT_FALSE(FindNextFileW(h, &data));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FindClose(h));
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

} // namespace
