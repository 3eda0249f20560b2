/*
 * Checks the mapping between device paths, which use backslashes, and host paths below a root
 * folder, in both directions. The root is state of the whole process: the fixture sets it before
 * each test and puts "/" back afterwards. A path that cannot be mapped gives nullopt, not a
 * corrected path.
 */
#include "os/shell/device_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using port::shell::toDevicePath;
using port::shell::toHostPath;

class DevicePathTest : public ::testing::Test {
protected:
    // The folder is never created, as the mapping works on the text alone. The trailing slash must
    // not show up in results: "\" gives "/srv/device".
    void SetUp() override { port::shell::setDeviceRoot("/srv/device/"); }
    void TearDown() override { port::shell::setDeviceRoot("/"); }
};

TEST_F(DevicePathTest, DevicePathsMapBelowTheRootAndEscapesAreRefused) {
    struct Case {
        std::u16string device;
        std::optional<std::string> host;
    };
    // Dots are resolved step by step: in "\a\.\b\..\c" the ".." takes back "b", which leaves
    // "a/c". A ".." at the top is refused even if the rest would lead back in, as in
    // "\..\device\x". The explicit length 4 keeps the NUL inside the last string.
    const Case cases[] = {
        {u"\\", "/srv/device"},
        {u"\\Windows\\Fonts\\a.ttf", "/srv/device/Windows/Fonts/a.ttf"},
        {u"/Windows/x", "/srv/device/Windows/x"},
        {u"\\a\\.\\b\\..\\c", "/srv/device/a/c"},
        {u"\\a\\..", "/srv/device"},
        {u"\\..", std::nullopt},
        {u"\\a\\..\\..\\etc\\passwd", std::nullopt},
        {u"\\..\\device\\x", std::nullopt},
        {u"relative\\x", std::nullopt},
        {u"", std::nullopt},
        {std::u16string(u"\\a\0b", 4), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toHostPath(c.device), c.host) << std::string(c.device.begin(), c.device.end());
}

TEST_F(DevicePathTest, HostPathsMapBackOnlyFromInsideTheRoot) {
    EXPECT_EQ(toDevicePath("/srv/device"), std::u16string(u"\\"));
    EXPECT_EQ(toDevicePath("/srv/device/a/b.txt"), std::u16string(u"\\a\\b.txt"));
    // Dots are resolved before the root is compared, so this path stays inside while
    // "/srv/device/../etc" does not.
    EXPECT_EQ(toDevicePath("/srv/device/a/../b"), std::u16string(u"\\b"));
    // A sibling whose name starts like the root is not inside it.
    EXPECT_EQ(toDevicePath("/srv/device2/x"), std::nullopt);
    EXPECT_EQ(toDevicePath("/srv/device/../etc"), std::nullopt);
    EXPECT_EQ(toDevicePath("relative"), std::nullopt);
}

TEST(DevicePathRoot, TheHostRootMapsEveryAbsolutePath) {
    // An empty root counts as "/", the same value the fixture restores, so nothing needs undoing.
    port::shell::setDeviceRoot("");
    EXPECT_EQ(port::shell::deviceRoot(), "/");
    EXPECT_EQ(toHostPath(u"\\"), std::string("/"));
    EXPECT_EQ(toHostPath(u"\\etc\\hosts"), std::string("/etc/hosts"));
    EXPECT_EQ(toDevicePath("/etc/hosts"), std::u16string(u"\\etc\\hosts"));
}

} // namespace
