// Device facts: the processor parser on real /proc/cpuinfo files, the OEM text from host files, and the calls
// reading the facts from the store.
#include "os/services/facts.h"

#include "os/kernel/kernel.h"
#include "os/kernel/text.h"
#include "os/services/registry.h"
#include "support/corpora.h"
#include "temp_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using port::testing::code;
using port::testing::TempDevice;

// Checks device facts at two levels. The parsers are called directly, with processor text or with
// a directory that stands in for the host's root, and the system calls are then checked against
// values that the fixture writes under the facts key. The `set` and `setNumber` helpers are the
// only link between those two sides: a test stores a value, then makes the call and expects the
// new value at once. `readCorpus` returns an empty string when a file cannot be opened, so its
// caller asserts on that before parsing. The last test runs with no device open.
std::string readCorpus(const std::string& name) {
    std::ifstream in(tess::test::corpus("cpuinfo/pytorch-cpuinfo/" + name + ".cpuinfo"), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(CpuInfo, TheCorpusGivesEachProcessorAName) {
    TESS_NEEDS_CORPUS("cpuinfo/pytorch-cpuinfo");
    struct Case {
        const char* file;
        const char* name;
        const char* vendor;
        const char* core;
    };
    // The core is a coarse class and does not follow the name: the ARMv6-compatible processor is
    // still expected as ARMv7, and the AArch64 ones as ARMv8.
    const Case cases[] = {
        {"zenfone-2", "Intel(R) Atom(TM) CPU Z3580 @ 1.33GHz", "GenuineIntel", "x86"},
        {"alldocube-iwork8", "Intel(R) Atom(TM) x5-Z8350 CPU @ 1.44GHz", "GenuineIntel", "x86"},
        {"raspberrypi", "ARMv6-compatible processor rev 7 (v6l)", "ARM", "ARMv7"},
        {"raspberrypi3", "ARMv7 Processor rev 4 (v7l)", "ARM", "ARMv7"},
        {"nexus-s", "ARMv7 Processor rev 2 (v7l)", "ARM", "ARMv7"},
        {"galaxy-s7-us", "AArch64 Processor rev 2 (aarch64)", "Qualcomm", "ARMv8"},
        {"pixel", "AArch64 Processor rev 1 (aarch64)", "Qualcomm", "ARMv8"},
        {"nexus5x", "Qualcomm Technologies, Inc MSM8992", "ARM", "ARMv8"},
        {"jetson-tx1", "jetson_tx1", "ARM", "ARMv8"},
        {"scaleway", "Cavium ARMv8 part 0x0a1", "Cavium", "ARMv8"},
    };
    for (const Case& c : cases) {
        std::string text = readCorpus(c.file);
        // An unreadable file gives empty text, which would parse to empty fields; stopping here
        // names the file instead of reporting three confusing mismatches.
        ASSERT_FALSE(text.empty()) << c.file;
        port::facts::CpuInfo info = port::facts::parseCpuInfo(text);
        EXPECT_EQ(c.name, info.name) << c.file;
        EXPECT_EQ(c.vendor, info.vendor) << c.file;
        EXPECT_EQ(c.core, info.core) << c.file;
    }
    // The fraction is dropped and the first value wins: 1333.000 gives 1333, and the 500 on the
    // later line does not replace it.
    EXPECT_EQ(1333u, port::facts::parseCpuInfo("model name : X\ncpu MHz : 1333.000\ncpu MHz : 500\n").mhz);
    EXPECT_EQ("", port::facts::parseCpuInfo("").name);
    // A line without a colon is passed over, and the processor's number is not taken for its name.
    EXPECT_EQ("", port::facts::parseCpuInfo("processor : 0\nno colon here\n").name);
}

TEST(HostOem, DmiFirstThenTheDeviceTree) {
    // The process id keeps test runs that happen at the same time out of each other's directory.
    auto root = std::filesystem::temp_directory_path() / ("tess-oem-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "sys/class/dmi/id");
    std::filesystem::create_directories(root / "proc/device-tree");
    // The explicit length of 23 keeps the terminating zero after the 22 characters, as the device
    // tree stores it; the expected result is without it. The stream is a temporary, so the file is
    // closed before the next statement reads it.
    std::ofstream(root / "proc/device-tree/model", std::ios::binary)
        << std::string("Raspberry Pi 4 Model B\0", 23);
    EXPECT_EQ("Raspberry Pi 4 Model B", port::facts::hostOemInfo(root.string()));
    std::ofstream(root / "sys/class/dmi/id/sys_vendor") << "LENOVO\n";
    std::ofstream(root / "sys/class/dmi/id/product_name") << "ThinkPad  X1\n";
    // The model file is still there, so this shows that DMI wins. The newlines go, and the two
    // spaces in the product name become one.
    EXPECT_EQ("LENOVO ThinkPad X1", port::facts::hostOemInfo(root.string()));
    std::filesystem::remove_all(root);
    // With the whole tree removed neither source exists, and the answer is an empty string, not an
    // error.
    EXPECT_EQ("", port::facts::hostOemInfo(root.string()));
}

// Writes facts into the temporary device's registry, under the key that the calls under test read.
// An ASSERT inside a helper ends only that helper, so the test itself goes on after a failed
// write.
class Facts : public TempDevice {
protected:
    void set(const char16_t* name, std::u16string_view text) {
        HKEY key = create(std::u16string(port::facts::kFactsKey).c_str());
        std::u16string t(text);
        // The size is in bytes and includes the terminator: "Sample Vendor" has 13 units, so 28
        // bytes are stored.
        ASSERT_EQ(code(ERROR_SUCCESS),
                  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(t.c_str()),
                                 static_cast<DWORD>((t.size() + 1) * 2)));
        RegCloseKey(key);
    }
    void setNumber(const char16_t* name, DWORD v) {
        HKEY key = create(std::u16string(port::facts::kFactsKey).c_str());
        ASSERT_EQ(code(ERROR_SUCCESS),
                  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
        RegCloseKey(key);
    }
};

TEST_F(Facts, ANewDeviceDescribesTheHost) {
    WCHAR platform[128] = {};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETPLATFORMTYPE, sizeof platform, platform, 0));
    EXPECT_EQ(u"PocketPC", std::u16string(platform));
    EXPECT_EQ(OEM_CERTIFY_TRUST, CeGetCurrentTrust());
    // One byte less than the array is offered, so the last zero survives and the name is
    // terminated even if it was cut.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    HKEY ident = nullptr;
    ASSERT_EQ(code(ERROR_SUCCESS), RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Ident", 0, KEY_READ, &ident));
    WCHAR name[256] = {};
    // The registry counts bytes, not units, so this starts at 512 for the 256 units of `name`.
    DWORD size = sizeof name;
    ASSERT_EQ(code(ERROR_SUCCESS),
              RegQueryValueExW(ident, u"OrigName", nullptr, nullptr, reinterpret_cast<BYTE*>(name), &size));
    EXPECT_EQ(port::fromUtf8(host), std::u16string(name));
    RegCloseKey(ident);
}

TEST_F(Facts, TheCallsReadWhatTheStoreHolds) {
    set(u"OemInfo", u"Sample Maker Handheld 5");
    set(u"ProcessorName", u"A processor name that is longer than the forty units of its field");
    set(u"ProcessorVendor", u"Sample Vendor");
    setNumber(u"ClockSpeed", 624);
    setNumber(u"TrustLevel", 1);

    BYTE buffer[256];
    // Cleared first, so that the text read back below ends in a zero in any case.
    std::memset(buffer, 0, sizeof buffer);
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETOEMINFO, sizeof buffer, buffer, 0));
    EXPECT_EQ(u"Sample Maker Handheld 5", std::u16string(reinterpret_cast<WCHAR*>(buffer)));
    // Clears the old error, so the code checked below must come from the refused call.
    SetLastError(0);
    // Ten bytes hold five units, while the 23 characters and their terminator need 48 bytes. The
    // call fails and does not hand out a shortened text.
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETOEMINFO, 10, buffer, 0));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
    EXPECT_FALSE(SystemParametersInfoW(12345, sizeof buffer, buffer, 0));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());

    // The record as Device Info reads it: the name at byte offset 84, cut to 39 units and terminated.
    BYTE record[576];
    // Filled with a non-zero pattern so that the name can end only at a terminator that the call
    // itself wrote.
    std::memset(record, 0xAB, sizeof record);
    DWORD returned = 0;
    ASSERT_TRUE(KernelIoControl(IOCTL_PROCESSOR_INFORMATION, nullptr, 0, record, sizeof record, &returned));
    EXPECT_EQ(576u, returned);
    // Read at the raw offset and not through PROCESSOR_INFO, so a change in the structure's layout
    // shows up here.
    std::u16string name(reinterpret_cast<const WCHAR*>(record + 84));
    EXPECT_EQ(u"A processor name that is longer than th", name);
    const auto* info = reinterpret_cast<const PROCESSOR_INFO*>(record);
    EXPECT_EQ(u"Sample Vendor", std::u16string(info->szVendor));
    EXPECT_EQ(624u, info->dwClockSpeed);
    // One byte short of the 576-byte record is already too small.
    EXPECT_FALSE(KernelIoControl(IOCTL_PROCESSOR_INFORMATION, nullptr, 0, record, 575, &returned));
    EXPECT_FALSE(KernelIoControl(0x01010000, nullptr, 0, record, sizeof record, &returned));
    EXPECT_EQ(ERROR_NOT_SUPPORTED, GetLastError());

    // The level 1 stored at the top of the test comes back as OEM_CERTIFY_RUN.
    EXPECT_EQ(OEM_CERTIFY_RUN, CeGetCurrentTrust());
    setNumber(u"TrustLevel", 3);
    // Three is none of the named levels; a stored number is passed on unchanged.
    EXPECT_EQ(3u, CeGetCurrentTrust());
    // A trust level stored as text is no trust level: the device answers the lowest.
    set(u"TrustLevel", u"2");
    // Parsed as a number the text would give OEM_CERTIFY_TRUST, and a remembered value would give
    // 3, so either mistake would show.
    EXPECT_EQ(OEM_CERTIFY_FALSE, CeGetCurrentTrust());
}

TEST(FactsWithoutDevice, EveryCallFails) {
    // A plain TEST has no fixture to open a device, and this closes one that may still be open.
    port::device::close();
    BYTE buffer[576];
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETOEMINFO, sizeof buffer, buffer, 0));
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETPLATFORMTYPE, sizeof buffer, buffer, 0));
    EXPECT_FALSE(KernelIoControl(IOCTL_PROCESSOR_INFORMATION, nullptr, 0, buffer, sizeof buffer, nullptr));
    // This call returns a level and has no way to report failure, so the lowest level stands for
    // it.
    EXPECT_EQ(OEM_CERTIFY_FALSE, CeGetCurrentTrust());
}

} // namespace
