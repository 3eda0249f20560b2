// CVORegistry on a real device store: opening and creating, healing reads, type checks, the no-default
// marker, enumeration to its end, recursive deletion and copies.
#include "platform/cvo_registry.h"

#include "../os/services/temp_device.h"
#include "os/kernel/debug.h"
#include "os/kernel/text.h"
#include "os/services/device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using port::testing::code;

// Runs CVORegistry against the store that the TempDevice fixture provides. Each test builds a
// wrapper on a root or an open key, where the last argument decides whether a missing key is
// created, and uses the raw Key() handle when a value needs an exact type or byte count. Reading
// can write: a missing value read with a default is stored, so the order of reads and existence
// checks matters. An enumeration keeps its position inside the object, which is why subkeysOf
// starts with GetFirstSubkey and then repeats GetNextSubkey until it returns false.
class Wrapper : public port::testing::TempDevice {
protected:
    static std::vector<std::u16string> subkeysOf(CVORegistry& r) {
        std::vector<std::u16string> names;
        std::u16string name;
        for (bool more = r.GetFirstSubkey(name); more; more = r.GetNextSubkey(name))
            names.push_back(name);
        EXPECT_EQ(u"", name); // the call past the end empties the name
        return names;
    }
};

TEST_F(Wrapper, AMissingKeyOpensAsNoneAndEveryOperationFails) {
    CVORegistry missing(HKEY_LOCAL_MACHINE, u"Software\\Nowhere", false);
    EXPECT_EQ(nullptr, missing.Key());
    // The caller still gets its default although there is no key to store it in; a null default
    // reads as empty text.
    EXPECT_EQ(u"fallback", missing.ReadString(u"v", u"fallback"));
    EXPECT_EQ(u"", missing.ReadString(u"v", nullptr));
    EXPECT_EQ(7u, missing.ReadDWORD(u"v", 7));
    EXPECT_FALSE(missing.WriteString(u"v", u"x"));
    EXPECT_FALSE(missing.ValueExists(u"v"));
    // With no key open there is nothing to close, and Close reports that as false.
    EXPECT_FALSE(missing.Close());
    // Nothing was created by the failed writes.
    CVORegistry check(HKEY_LOCAL_MACHINE, u"Software\\Nowhere", false);
    EXPECT_EQ(nullptr, check.Key());

    CVORegistry created(HKEY_LOCAL_MACHINE, u"Software\\Nowhere", true);
    EXPECT_NE(nullptr, created.Key());
    // The disposition separates the two outcomes of opening with creation: new here, existing for
    // the second wrapper.
    EXPECT_EQ(REG_CREATED_NEW_KEY, created.Disposition());
    CVORegistry opened(HKEY_LOCAL_MACHINE, u"Software\\Nowhere", true);
    EXPECT_EQ(REG_OPENED_EXISTING_KEY, opened.Disposition());
    EXPECT_TRUE(opened.Close());
    // The first Close gave up the key, so a second one fails like Close on a missing key.
    EXPECT_FALSE(opened.Close());
}

TEST_F(Wrapper, ReadsHealMissingValuesAndLeaveOtherTypesAlone) {
    CVORegistry r(HKEY_CURRENT_USER, u"Software\\WTL\\Tessarine", true);
    EXPECT_FALSE(r.ValueExists(u"Name"));
    // This read stores the default, as the existence check after it shows.
    EXPECT_EQ(u"x", r.ReadString(u"Name", u"x"));
    EXPECT_TRUE(r.ValueExists(u"Name"));
    EXPECT_EQ(u"x", r.ReadString(u"Name", u"other")); // read back, not the new default
    // A null default gives empty text and, unlike a real default, leaves nothing behind.
    EXPECT_EQ(u"", r.ReadString(u"Absent", nullptr));
    EXPECT_FALSE(r.ValueExists(u"Absent"));

    ASSERT_TRUE(r.WriteDWORD(u"Full", 1));
    // The value exists but is a number, so the default is returned without being written over it.
    EXPECT_EQ(u"dflt", r.ReadString(u"Full", u"dflt"));
    EXPECT_EQ(u"", r.ReadString(u"Full", nullptr));
    EXPECT_EQ(1u, r.ReadDWORD(u"Full", 9)); // untouched by the string reads
    EXPECT_EQ(2, r.GetValueType(u"Full"));

    // 0xDEF0 stands for no default: nothing is written.
    EXPECT_EQ(CVORegistry::kNoDefault, r.ReadDWORD(u"Count", CVORegistry::kNoDefault));
    // Reading with the marker did not create the value; the next read, with 5, does.
    EXPECT_FALSE(r.ValueExists(u"Count"));
    EXPECT_EQ(5u, r.ReadDWORD(u"Count", 5));
    // The stored 5 wins over the new default of 6.
    EXPECT_EQ(5u, r.ReadDWORD(u"Count", 6));
    EXPECT_EQ(4u, r.GetValueSize(u"Count"));
    // A longer value of another type is not overwritten by a number's default.
    ASSERT_TRUE(r.WriteString(u"Label", u"a long text"));
    // The text takes at least 22 bytes, more than a number's four, so the read falls back to 3 and
    // the text stays intact.
    EXPECT_EQ(3u, r.ReadDWORD(u"Label", 3));
    EXPECT_EQ(u"a long text", r.ReadString(u"Label", nullptr));
    // A null text is refused and does not erase the value; a null name never counts as existing.
    EXPECT_FALSE(r.WriteString(u"Label", nullptr));
    EXPECT_FALSE(r.ValueExists(nullptr));

    // Text stored without its terminator still ends.
    const WCHAR raw[] = {u'a', u'b'};
    ASSERT_EQ(code(ERROR_SUCCESS),
              RegSetValueExW(r.Key(), u"Raw", 0, REG_SZ, reinterpret_cast<const BYTE*>(raw), 4));
    EXPECT_EQ(u"ab", r.ReadString(u"Raw", nullptr));
}

TEST_F(Wrapper, TypesAndBinaryReads) {
    CVORegistry r(HKEY_LOCAL_MACHINE, u"Software\\Typed", true);
    // The number value stores the first four of these, which read little-endian as 0x04030201 at
    // the end of the test.
    const BYTE bytes[] = {1, 2, 3, 4, 5};
    struct Case {
        const char16_t* name;
        DWORD type;
        int kind;
    };
    // The last column is the wrapper's own type code: both text types share 3, both 32-bit number
    // types share 2, and types it does not tell apart give 0.
    const Case cases[] = {{u"sz", REG_SZ, 3},
                          {u"expand", REG_EXPAND_SZ, 3},
                          {u"bin", REG_BINARY, 1},
                          {u"dw", REG_DWORD, 2},
                          {u"be", REG_DWORD_BIG_ENDIAN, 2},
                          {u"multi", REG_MULTI_SZ, 4},
                          {u"qword", REG_QWORD, 0},
                          {u"none", REG_NONE, 0}};
    for (const Case& c : cases) {
        // Numbers get exactly four bytes and the rest all five. The classification looks at the
        // type alone, so the bytes need not be valid text.
        DWORD size = c.type == REG_DWORD || c.type == REG_DWORD_BIG_ENDIAN ? 4 : 5;
        ASSERT_EQ(code(ERROR_SUCCESS), RegSetValueExW(r.Key(), c.name, 0, c.type, bytes, size));
        EXPECT_EQ(c.kind, r.GetValueType(c.name)) << port::toUtf8(c.name);
    }
    // A missing value also gives 0, so this code alone cannot tell it from an unclassified type.
    EXPECT_EQ(0, r.GetValueType(u"missing"));
    EXPECT_EQ(0u, r.GetValueSize(u"missing"));

    BYTE buffer[8] = {};
    // The size goes in as the buffer's capacity and comes back as the number of bytes stored.
    DWORD size = sizeof buffer;
    ASSERT_TRUE(r.ReadBinary(u"bin", buffer, &size));
    EXPECT_EQ(5u, size);
    EXPECT_EQ(0, std::memcmp(buffer, bytes, 5));
    // Two bytes are too few for five: the read fails, but the size still reports the 5 needed for
    // another try.
    size = 2;
    EXPECT_FALSE(r.ReadBinary(u"bin", buffer, &size));
    EXPECT_EQ(5u, size);
    // A number read takes up to four bytes whatever the type.
    EXPECT_EQ(0x04030201u, r.ReadDWORD(u"dw", 0));
}

TEST_F(Wrapper, EnumerationEndsWithAnEmptyName) {
    CVORegistry r(HKEY_LOCAL_MACHINE, u"Software\\Enum", true);
    // Created out of order on purpose: subkeys are listed by name, not by creation.
    for (const char16_t* name : {u"b", u"a", u"c"})
        CVORegistry(r.Key(), name, true);
    EXPECT_EQ((std::vector<std::u16string>{u"a", u"b", u"c"}), subkeysOf(r));
    // A second walk gives the full list again because GetFirstSubkey starts over.
    EXPECT_EQ((std::vector<std::u16string>{u"a", u"b", u"c"}), subkeysOf(r));
    std::u16string name = u"stale";
    // Asking for an index also moves the position: after index 2, the last of three, the next step
    // is past the end.
    EXPECT_TRUE(r.GetSubkey(2, name));
    EXPECT_EQ(u"c", name);
    EXPECT_FALSE(r.GetNextSubkey(name));
    EXPECT_EQ(u"", name);

    r.WriteString(u"second", u"x");
    r.WriteDWORD(u"first", 1);
    std::vector<std::u16string> values;
    for (bool more = r.GetFirstValue(name); more; more = r.GetNextValue(name))
        values.push_back(name);
    // Values keep the order in which they were written, unlike subkeys.
    EXPECT_EQ((std::vector<std::u16string>{u"second", u"first"}), values);
    EXPECT_EQ(u"", name);

    CVORegistry empty(HKEY_LOCAL_MACHINE, u"Software\\Enum\\a", false);
    // The old text proves that the name is emptied even when the very first call finds nothing.
    name = u"stale";
    EXPECT_FALSE(empty.GetFirstSubkey(name));
    EXPECT_EQ(u"", name);
}

TEST_F(Wrapper, DeleteKeyRemovesEveryLevelBelow) {
    CVORegistry r(HKEY_LOCAL_MACHINE, u"Software\\Del", true);
    // Creating a deep path creates the levels above it too. The branches differ in depth and
    // number of children, and Other lies outside the tree to show that the deletion stays within
    // Top.
    for (const char16_t* path : {u"Top\\A\\A1", u"Top\\A\\A2", u"Top\\B\\B1\\B11", u"Top\\C", u"Other"}) {
        CVORegistry leaf(r.Key(), path, true);
        leaf.WriteString(u"v", path);
    }
    EXPECT_TRUE(r.KeyExists(u"Top\\B\\B1\\B11"));
    EXPECT_TRUE(r.DeleteKey(u"Top"));
    EXPECT_FALSE(r.KeyExists(u"Top"));
    EXPECT_FALSE(r.KeyExists(u"Top\\A\\A1"));
    EXPECT_TRUE(r.KeyExists(u"Other"));
    // Top is already gone, so deleting it again fails, as does a null name.
    EXPECT_FALSE(r.DeleteKey(u"Top"));
    EXPECT_FALSE(r.DeleteKey(nullptr));

    EXPECT_TRUE(r.WriteString(u"v", u"x"));
    EXPECT_TRUE(r.DeleteValue(u"v"));
    EXPECT_FALSE(r.DeleteValue(u"v"));
}

TEST_F(Wrapper, ACopyIsASecondHandleToTheSameKey) {
    // Held by pointer so that it can be destroyed while the copy is still in use.
    auto original = std::make_unique<CVORegistry>(HKEY_LOCAL_MACHINE, u"Software\\Copied", true);
    CVORegistry copy(*original);
    ASSERT_NE(nullptr, copy.Key());
    // Different handles, yet the value written through the original is read through the copy.
    EXPECT_NE(original->Key(), copy.Key());
    original->WriteString(u"v", u"shared");
    original.reset(); // the copy keeps its own handle
    EXPECT_EQ(u"shared", copy.ReadString(u"v", nullptr));

    CVORegistry none(HKEY_LOCAL_MACHINE, u"Software\\NotThere", false);
    // Copying a wrapper without a key gives another one without a key.
    CVORegistry copyOfNone(none);
    EXPECT_EQ(nullptr, copyOfNone.Key());

    // A copy of a key deleted under it fails and says so on the debug output, in one line.
    CVORegistry doomed(HKEY_LOCAL_MACHINE, u"Software\\Doomed", true);
    // A separate wrapper removes the key while doomed still holds its handle to it.
    CVORegistry(HKEY_LOCAL_MACHINE, u"Software", false).DeleteKey(u"Doomed");
    // Cleared just before the copy, so that the list compared below holds only what the copy
    // wrote.
    port::debug::clearRecentLines();
    CVORegistry copyOfDeleted(doomed);
    EXPECT_EQ(nullptr, copyOfDeleted.Key());
    EXPECT_EQ(std::vector<std::u16string>{u"CVORegistry() Copy Constructor: Unable to create subkey: "},
              port::debug::recentLines());
}

} // namespace
