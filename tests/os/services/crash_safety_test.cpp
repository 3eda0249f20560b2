// A document is all or nothing even when the process applying it is killed: a child applies a large
// document and reports its progress through a pipe (once its transaction has written its first row, then
// after every hundred rows); the parent kills it at chosen points of that progress. Each time the store must
// open, pass SQLite's integrity check, and hold either every entry of the document or none of them, and most
// kills must have landed inside the write transaction.
#include "config_helpers.h"
#include "temp_device.h"

#include "os/services/store.h"

#include <sqlite3.h>

#include <csignal>
#include <filesystem>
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

// What the child writes to the pipe: 'b' after its transaction's first row, 'p' after every hundred rows,
// 'd' once the document has been applied.
constexpr int kRowsPerReport = 100;

[[noreturn]] void applyAndReport(const std::string& folder, const std::u16string& document, int report) {
    std::string error;
    if (!port::device::open(folder, &error))
        ::_exit(3);
    long rows = 0;
    port::device::Store::instance().observeChanges([&] {
        ++rows;
        if (rows == 1 || rows % kRowsPerReport == 0) {
            const char c = rows == 1 ? 'b' : 'p';
            if (::write(report, &c, 1) != 1)
                ::_exit(4);
        }
    });
    LPWSTR answer = nullptr;
    HRESULT hr = DMProcessConfigXML(document.c_str(), CFGFLAG_PROCESS, &answer);
    const char done = 'd';
    if (::write(report, &done, 1) != 1)
        ::_exit(4);
    ::_exit(hr == S_OK ? 0 : 1);
}

TEST_F(CrashSafety, AKilledApplyLeavesAllOfTheDocumentOrNone) {
    const std::u16string document = fromUtf8(largeDocument());
    port::device::close();
    const std::string pristine = folder_;
    namespace fs = std::filesystem;
    // Rows that the document writes: one key and its parms per entry.
    constexpr int kReports = kEntries * (kParmsPerEntry + 1) / kRowsPerReport;

    int whole = 0;
    int none = 0;
    int midTransaction = 0;
    std::string error;
    for (int trial = 0; trial < kTrials; ++trial) {
        const std::string folder = root_ + "/trial" + std::to_string(trial);
        fs::copy(pristine, folder, fs::copy_options::recursive);
        int pipeFds[2];
        ASSERT_EQ(0, ::pipe(pipeFds));
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            applyAndReport(folder, document, pipeFds[1]);
        }
        ::close(pipeFds[1]);
        // The kill points spread from the transaction's first row to just before its last report.
        const int target = 1 + trial * (kReports - 1) / kTrials;
        int reports = 0;
        bool done = false;
        char c = 0;
        while (reports < target && !done && ::read(pipeFds[0], &c, 1) == 1) {
            done = c == 'd';
            reports += c == 'b' || c == 'p';
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        // What the child wrote before it died tells whether it had finished.
        while (!done && ::read(pipeFds[0], &c, 1) == 1)
            done = c == 'd';
        ::close(pipeFds[0]);
        EXPECT_EQ(target, reports) << "trial " << trial << ": the child ended before its kill point";
        if (WIFEXITED(status)) {
            EXPECT_EQ(0, WEXITSTATUS(status)) << "trial " << trial;
        }

        EXPECT_EQ("ok", integrity(folder)) << "trial " << trial;
        ASSERT_TRUE(port::device::open(folder, &error)) << "trial " << trial << ": " << error;
        auto [found, complete] = entriesFound();
        EXPECT_TRUE((found == 0) || (found == kEntries && complete == kEntries))
            << "trial " << trial << ": " << found << " entries, " << complete << " complete";
        (found == 0 ? none : whole) += 1;
        // Killed before the document was done and nothing of it kept: the kill fell inside the transaction.
        midTransaction += !done && found == 0;
        // The seed's own entries are never touched.
        EXPECT_EQ("http://mobile.msn.com/pocketpc",
                  readString(u"Software\\TessarinePort\\CSP\\BrowserFavorite\\MSN Mobile", u"URL"));
        port::device::close();
        fs::remove_all(folder);
    }
    RecordProperty("whole", whole);
    RecordProperty("none", none);
    RecordProperty("midTransaction", midTransaction);
    EXPECT_GE(midTransaction, kTrials * 3 / 4) << whole << " whole, " << none << " none";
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
