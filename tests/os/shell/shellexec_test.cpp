/*
 * Runs ShellExecuteEx against a small script in place of a real opener and checks what the script
 * was given. SetUp writes the script into a temporary folder and names it in TESS_OPENER; the
 * script leaves its arguments in a file there, which recorded() reads back. The tests cover a URL
 * full of shell syntax, a device path turned into a host path, and requests that must fail with a
 * given error. The environment variable and the device root belong to the whole process, so
 * TearDown puts them back.
 */
#include "os/shell/shellexec.h"

#include "os/kernel/kernel.h"
#include "os/shell/device_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A fake opener that records how many arguments it got and each one on a line of its own, never
// evaluating them.
class ShellExecuteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir_ = fs::temp_directory_path() / ("tess_shellexec_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "root" / "docs");
        opener_ = dir_ / "opener";
        // The count is written with >, which empties the file, and the arguments are added with
        // >>, so the file describes the latest run only. The quotes around $@ keep an argument
        // with spaces in one piece.
        std::ofstream(opener_) << "#!/bin/sh\nout=\"" << (dir_ / "args").string()
                               << "\"\nprintf '%s\\n' \"$#\" > \"$out\"\nfor a in \"$@\"; do printf '%s\\n' "
                                  "\"$a\" >> \"$out\"; done\n";
        fs::permissions(opener_, fs::perms::owner_all);
        setenv("TESS_OPENER", opener_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TESS_OPENER");
        port::shell::setDeviceRoot("/");
        fs::remove_all(dir_);
    }

    // The structure keeps only the pointer, so the caller's string must live until the call is
    // over.
    static SHELLEXECUTEINFO infoFor(LPCWSTR file) {
        SHELLEXECUTEINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SEE_MASK_FLAG_NO_UI;
        info.lpVerb = u"open";
        info.lpFile = file;
        info.nShow = 1;
        return info;
    }

    std::string recorded() {
        // The opener is a separate process, so reading without this wait could find no file or
        // half of one. If no opener ran, the result is an empty string.
        port::shell::waitForOpeners();
        std::ifstream in(dir_ / "args");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir_;
    fs::path opener_;
};

TEST_F(ShellExecuteTest, AUrlWithShellSyntaxReachesTheOpenerAsOneArgument) {
    // This file would appear if a shell ran either of the touch commands in the URL.
    const std::string marker = (dir_ / "pwned").string();
    const std::u16string url = u"http://example.com/a b?x=1;touch " +
                               std::u16string(marker.begin(), marker.end()) + u"&y=$(touch " +
                               std::u16string(marker.begin(), marker.end()) + u")'\"`id` | cat";
    SHELLEXECUTEINFO info = infoFor(url.c_str());
    ASSERT_TRUE(ShellExecuteEx(&info));
    // By the old ShellExecute convention, values above 32 mean success and values up to 32 are
    // error codes.
    EXPECT_GT(reinterpret_cast<std::uintptr_t>(info.hInstApp), 32u);
    // No process handle comes back because fMask does not ask for one.
    EXPECT_EQ(info.hProcess, nullptr);
    EXPECT_EQ(recorded(), "1\n" + std::string(url.begin(), url.end()) + "\n");
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ShellExecuteTest, ADevicePathReachesTheOpenerAsItsHostPath) {
    // The name starts with a dash and holds spaces. As a full host path it begins with the folder
    // instead, so the opener cannot take it for an option.
    std::ofstream(dir_ / "root" / "docs" / "-n read me.txt") << "x";
    port::shell::setDeviceRoot((dir_ / "root").string());
    SHELLEXECUTEINFO info = infoFor(u"\\docs\\-n read me.txt");
    info.lpVerb = nullptr; // no verb means open
    ASSERT_TRUE(ShellExecuteEx(&info));
    EXPECT_EQ(recorded(), "1\n" + (dir_ / "root" / "docs" / "-n read me.txt").string() + "\n");
}

TEST_F(ShellExecuteTest, FailuresReturnFalseWithTheirError) {
    port::shell::setDeviceRoot((dir_ / "root").string());
    const fs::path notExecutable = dir_ / "plain";
    std::ofstream(notExecutable) << "#!/bin/sh\n";
    // The file exists but may not be executed, which must give a different error from a missing
    // opener.
    fs::permissions(notExecutable, fs::perms::owner_read | fs::perms::owner_write);
    struct Case {
        const char* opener;
        LPCWSTR verb;
        LPCWSTR file;
        DWORD error;
    };
    // The cases hold bare pointers, so this string needs a name that outlives the table.
    const std::string missing = (dir_ / "no-such-opener").string();
    // The first two cases fail on the opener, the others on the request. In the last one, a file
    // called opener does exist just above the device root, so the error shows that the path did
    // not reach it.
    const Case cases[] = {
        {missing.c_str(), u"open", u"http://example.com/", ERROR_FILE_NOT_FOUND},
        {notExecutable.c_str(), u"open", u"http://example.com/", ERROR_ACCESS_DENIED},
        {opener_.c_str(), u"print", u"http://example.com/", ERROR_NO_ASSOCIATION},
        {opener_.c_str(), u"open", u"", ERROR_INVALID_PARAMETER},
        {opener_.c_str(), u"open", u"\\docs\\absent.txt", ERROR_FILE_NOT_FOUND},
        {opener_.c_str(), u"open", u"\\..\\opener", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        setenv("TESS_OPENER", c.opener, 1);
        SHELLEXECUTEINFO info = infoFor(c.file);
        info.lpVerb = c.verb;
        // Cleared so that the error of the case before cannot pass for this one's.
        SetLastError(0);
        EXPECT_FALSE(ShellExecuteEx(&info)) << c.opener;
        EXPECT_EQ(GetLastError(), c.error) << c.opener;
        EXPECT_LE(reinterpret_cast<std::uintptr_t>(info.hInstApp), 32u);
    }
    // Most cases name a working opener, so the missing file shows that they were refused before it
    // was started.
    EXPECT_FALSE(fs::exists(dir_ / "args"));

    SHELLEXECUTEINFO wrongSize = infoFor(u"http://example.com/");
    wrongSize.cbSize = 4;
    EXPECT_FALSE(ShellExecuteEx(&wrongSize));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(ShellExecuteEx(nullptr));
}

} // namespace
