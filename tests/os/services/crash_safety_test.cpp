// A document is all or nothing even when the process applying it is killed: a child applies a large
// document and is killed at a random moment; each time the store must open, pass SQLite's integrity check,
// and hold either every entry of the document or none of them.
#include "config_helpers.h"
#include "temp_device.h"

#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace port::testing {
namespace {

using CrashSafety = TempDevice;

constexpr int kEntries = 300;
constexpr int kParmsPerEntry = 10;
constexpr int kTrials = 24;

std::string largeDocument() {
    std::string body = "<characteristic type=\"BrowserFavorite\">";
    for (int i = 0; i < kEntries; ++i) {
        body += "<characteristic type=\"Crash " + std::to_string(i) + "\">";
        for (int p = 0; p < kParmsPerEntry; ++p)
            body += "<parm name=\"P" + std::to_string(p) + "\" value=\"value " + std::to_string(i * 100 + p) +
                    "\"/>";
        body += "</characteristic>";
    }
    return doc(body + "</characteristic>");
}

// Entries of the document found in the store, and how many of them are complete.
std::pair<int, int> entriesFound() {
    HKEY key = nullptr;
    EXPECT_EQ(0, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\TessarinePort\\CSP\\BrowserFavorite", 0,
                               KEY_ALL_ACCESS, &key));
    int found = 0;
    int complete = 0;
    WCHAR name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != 0)
            break;
        if (std::u16string_view(name, length).substr(0, 6) != u"Crash ")
            continue;
        ++found;
        HKEY entry = nullptr;
        DWORD values = 0;
        if (RegOpenKeyExW(key, name, 0, KEY_ALL_ACCESS, &entry) == 0) {
            WCHAR valueName[64];
            for (DWORD v = 0;; ++v) {
                DWORD n = 64;
                if (RegEnumValueW(entry, v, valueName, &n, nullptr, nullptr, nullptr, nullptr) != 0)
                    break;
                ++values;
            }
            RegCloseKey(entry);
        }
        complete += values == kParmsPerEntry ? 1 : 0;
    }
    RegCloseKey(key);
    return {found, complete};
}

std::string integrity(const std::string& folder) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2((folder + "/registry.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return result;
}

TEST_F(CrashSafety, AKilledApplyLeavesAllOfTheDocumentOrNone) {
    const std::u16string document = fromUtf8(largeDocument());
    port::device::close();
    const std::string pristine = folder_;
    namespace fs = std::filesystem;

    // How long an apply takes here, so that the kills fall before, during and after it.
    const std::string timing = root_ + "/timing";
    fs::copy(pristine, timing, fs::copy_options::recursive);
    std::string error;
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(port::device::open(timing, &error)) << error;
    LPWSTR answer = nullptr;
    ASSERT_EQ(S_OK, DMProcessConfigXML(document.c_str(), CFGFLAG_PROCESS, &answer));
    delete[] answer;
    ASSERT_EQ(std::make_pair(kEntries, kEntries), entriesFound());
    port::device::close();
    const auto applyMicros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
            .count();

    std::mt19937 random(20261222);
    std::uniform_int_distribution<long> moment(0, applyMicros * 3 / 2 + 1000);
    int whole = 0;
    int none = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        const std::string folder = root_ + "/trial" + std::to_string(trial);
        fs::copy(pristine, folder, fs::copy_options::recursive);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::string childError;
            LPWSTR childAnswer = nullptr;
            if (!port::device::open(folder, &childError))
                ::_exit(3);
            HRESULT hr = DMProcessConfigXML(document.c_str(), CFGFLAG_PROCESS, &childAnswer);
            ::_exit(hr == S_OK ? 0 : 1);
        }
        ::usleep(static_cast<useconds_t>(moment(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        // A child that finished before the kill must have succeeded.
        if (WIFEXITED(status)) {
            EXPECT_EQ(0, WEXITSTATUS(status)) << "trial " << trial;
        }

        EXPECT_EQ("ok", integrity(folder)) << "trial " << trial;
        ASSERT_TRUE(port::device::open(folder, &error)) << "trial " << trial << ": " << error;
        auto [found, complete] = entriesFound();
        EXPECT_TRUE((found == 0) || (found == kEntries && complete == kEntries))
            << "trial " << trial << ": " << found << " entries, " << complete << " complete";
        (found == 0 ? none : whole) += 1;
        // The seed's own entries are never touched.
        EXPECT_EQ("http://mobile.msn.com/pocketpc",
                  readString(u"Software\\TessarinePort\\CSP\\BrowserFavorite\\MSN Mobile", u"URL"));
        port::device::close();
        fs::remove_all(folder);
    }
    RecordProperty("whole", whole);
    RecordProperty("none", none);
    ASSERT_TRUE(port::device::open(folder_, &error)) << error;
}

TEST_F(CrashSafety, AStoreHeldByAnotherProcessIsBusyAndChangesNothing) {
    int held[2];
    int release[2];
    ASSERT_EQ(0, ::pipe(held));
    ASSERT_EQ(0, ::pipe(release));
    // A connection must not cross a fork: each process opens the device itself.
    port::device::close();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child holds the store for writing until the parent has seen it busy. It keeps only its own pipe
        // ends, so that a parent that fails early lets it end instead of leaving it blocked.
        ::close(held[0]);
        ::close(release[1]);
        std::string error;
        if (!port::device::open(folder_, &error))
            ::_exit(3);
        port::device::transaction([&] {
            char c = 'h';
            char r = 0;
            return ::write(held[1], &c, 1) == 1 && ::read(release[0], &r, 1) == 1;
        });
        ::_exit(0);
    }
    ::close(held[1]);
    ::close(release[0]);
    char c = 0;
    ASSERT_EQ(1, ::read(held[0], &c, 1));
    // Opening a device that another process is writing to goes through at once.
    std::string error;
    ASSERT_TRUE(port::device::open(folder_, &error)) << error;
    const std::string before = snapshot();
    Answer busy =
        process(doc("<characteristic type=\"Obex\"><parm name=\"IsEnabled\" value=\"0\"/></characteristic>"));
    EXPECT_EQ(CONFIG_E_OBJECTBUSY, busy.hr);
    ASSERT_EQ(1, ::write(release[1], "r", 1));
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(before, snapshot());
    EXPECT_EQ(S_OK, process(doc("<characteristic type=\"Obex\"><parm name=\"IsEnabled\" value=\"0\"/>"
                                "</characteristic>"))
                        .hr);
    for (int fd : {held[0], release[1]})
        ::close(fd);
}

} // namespace
} // namespace port::testing
