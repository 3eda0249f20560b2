// A test fixture with a device of its own: a new folder in the temporary directory, opened (and so seeded)
// before each test, closed and removed after it.
#pragma once

#include "os/services/device.h"
#include "os/services/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace port::testing {

// Registry results are LONG; the error constants are DWORD.
inline LONG code(DWORD error) {
    return static_cast<LONG>(error);
}

class TempDevice : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tess-device-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        folder_ = root_ + "/device";
        std::string error;
        ASSERT_TRUE(port::device::open(folder_, &error)) << error;
    }
    void TearDown() override {
        port::device::close();
        std::error_code ignored;
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(root_, ignored);
    }

    // Creates (or opens) a key below HKEY_LOCAL_MACHINE; the test closes it.
    static HKEY create(const char16_t* path, HKEY root = HKEY_LOCAL_MACHINE) {
        HKEY key = nullptr;
        EXPECT_EQ(code(ERROR_SUCCESS), RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                       KEY_ALL_ACCESS, nullptr, &key, nullptr));
        return key;
    }

    std::string root_;
    std::string folder_;
};

} // namespace port::testing
