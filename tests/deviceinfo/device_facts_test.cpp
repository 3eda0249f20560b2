// The Device Info view's facts on a device of the test's own: the nine rows in their groups with the values
// the device holds, the fallbacks when a source fails (an unknown trust level, no user-agent key, no platform
// type), and the identity reader leaving a field alone when its value cannot be read.
#include "deviceinfo/device_facts.h"
#include "deviceinfo/device_info_view.h"
#include "os/services/facts.h"
#include "os/services/temp_device.h"
#include "support/plugin_view_fixture.h"

#include <string>
#include <vector>

namespace {

using deviceinfo::DeviceInfoView;
using port::testing::code;

// Relative to HKEY_LOCAL_MACHINE, the root that each registry call here passes separately.
constexpr const char16_t* kUserAgentKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\5.0\\User Agent";

// Opens the key, or creates it if it is absent, so a caller can write below a key that does not
// exist yet. The ASSERT returns from this helper alone: the calling test runs on, with the failure
// recorded.
void setText(const char16_t* keyPath, const char16_t* name, std::u16string_view text) {
    HKEY key = nullptr;
    ASSERT_EQ(code(ERROR_SUCCESS),
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr));
    // A string_view need not end in a terminator; the copy's c_str() does. The size stored counts
    // that terminator in bytes: "Short" is (5 + 1) * 2 = 12.
    std::u16string value(text);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
}

void setNumber(const char16_t* keyPath, const char16_t* name, DWORD v) {
    HKEY key = nullptr;
    ASSERT_EQ(code(ERROR_SUCCESS),
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof(v));
    RegCloseKey(key);
}

// An owned string, so that c_str() can be passed to the helpers and registry calls, which take
// plain pointers.
const std::u16string kFactsKey(port::facts::kFactsKey);

// The temporary device as a member of a view test.
struct Device : port::testing::TempDevice {
    // gtest leaves TestBody pure virtual, so the empty body is what lets a fixture be created as
    // an ordinary member. The using lines make SetUp and TearDown public, since the owning fixture
    // has to call them itself.
    void TestBody() override {}
    using TempDevice::SetUp;
    using TempDevice::TearDown;
};

// A device, then the view in its frame (the facts are read at the first activation).
struct DeviceInfoFacts : tess::test::PluginViewTest<DeviceInfoView> {
    Device device;

    // The device must be up before the registry writes, and the writes come before the view.
    // Activation is left to each test, which can still change values first. TearDown runs in
    // reverse, so the view goes while its device still exists.
    void SetUp() override {
        device.SetUp();
        setText(u"Ident", u"OrigName", u"Bench Handheld");
        setText(kFactsKey.c_str(), u"OemInfo", u"Sample Maker 5");
        setText(kFactsKey.c_str(), u"ProcessorName", u"Sample Core");
        PluginViewTest::SetUp();
    }
    void TearDown() override {
        PluginViewTest::TearDown();
        device.TearDown();
    }
    controls::PropertyListCtrl& list() { return view->List(); }
    struct Shown {
        std::u16string kind, caption, value;
        bool readOnly;
    };
    // Copies what the list holds now, top to bottom, headers included. asTextRow() returning null
    // is what marks a group, which then gets an empty value. The cast relies on each item being a
    // PropertyRow.
    std::vector<Shown> shown() {
        std::vector<Shown> out;
        for (int i = 0; i < list().itemCount(); ++i) {
            auto* row = static_cast<controls::PropertyRow*>(list().itemAt(i));
            auto* text = row->asTextRow();
            out.push_back({text ? u"text" : u"group", row->caption, text ? text->value : u"",
                           (row->editStyle & controls::kReadOnlyEditStyle) != 0});
        }
        return out;
    }
};

TEST_F(DeviceInfoFacts, NineRowsUnderThreeGroupsWithTheDevicesFacts) {
    setNumber(kFactsKey.c_str(), u"TrustLevel", 2);
    activate();
    const std::vector<Shown> rows = shown();
    const std::vector<std::pair<std::u16string, std::u16string>> want{
        {u"General", u""},
        {u"Device Name", u"Bench Handheld"},
        {u"OEM Name", u"Sample Maker 5"},
        {u"Platform Name", u"NA"},
        {u"Platform Type", u"PocketPC"},
        {u"Processor", u"Sample Core"},
        {u"Resolution", u"240x320"},
        {u"Security", u""},
        {u"Trusted Mode", u"OEM_CERTIFY_TRUST"},
        {u"Security Mode", u"Not yet implemented"},
        {u"Internet", u""},
        {u"User Agent", u"Mozilla/4.0 (compatible; MSIE 6.0; Windows CE; PPC; 240x320)"},
    };
    // Stops here on a different count, because the loop indexes both vectors by the same i.
    ASSERT_EQ(rows.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(rows[i].caption, want[i].first) << i;
        EXPECT_EQ(rows[i].value, want[i].second) << i;
        // Headers sit at 0, 7 and 10: General is followed by six rows (1 to 6), Security by two (8
        // and 9) and Internet by one (11). That last row, User Agent, is the one expected to be
        // editable.
        const bool isGroup = i == 0 || i == 7 || i == 10;
        EXPECT_EQ(rows[i].kind, isGroup ? u"group" : u"text") << i;
        if (!isGroup) {
            EXPECT_EQ(rows[i].readOnly, i != 11) << i;
        }
    }
    EXPECT_EQ(list().focusIndex(), 0);
    EXPECT_EQ(GetDlgCtrlID(list()), deviceinfo::IDC_PROPERTY_LIST);
    // Client rectangles start at 0,0, so equal right and bottom edges mean equal sizes: the list
    // is as large as the dialog's client area.
    RECT dialog{}, shownList{};
    GetClientRect(window(), &dialog);
    GetClientRect(list(), &shownList);
    EXPECT_EQ(shownList.right, dialog.right);
    EXPECT_EQ(shownList.bottom, dialog.bottom);
}

TEST_F(DeviceInfoFacts, FailingSourcesShowTheirFallbacks) {
    // Levels 0 to 2 have names, so 3 is the first without one. This and the deletions below must
    // precede activate(), which reads the facts.
    setNumber(kFactsKey.c_str(), u"TrustLevel", 3);
    HKEY facts = nullptr;
    ASSERT_EQ(code(ERROR_SUCCESS),
              RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFactsKey.c_str(), 0, KEY_ALL_ACCESS, &facts));
    RegDeleteValueW(facts, u"PlatformType");
    RegCloseKey(facts);
    ASSERT_EQ(code(ERROR_SUCCESS), RegDeleteKeyW(HKEY_LOCAL_MACHINE, kUserAgentKey));
    activate();
    const std::vector<Shown> rows = shown();
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[4].caption, u"Platform Type");
    EXPECT_EQ(rows[4].value, u"NA");
    EXPECT_TRUE(rows[4].readOnly);
    EXPECT_EQ(rows[8].value, u"UNKNOWN TRUST MODE");
    // With its key gone the row stays, and its text keeps just the fixed punctuation around empty
    // parts.
    EXPECT_EQ(rows[11].value, u" (; ; )");
}

TEST(TrustNames, EachLevelAndAnyOther) {
    EXPECT_EQ(deviceinfo::trustName(0), u"OEM_CERTIFY_FALSE");
    EXPECT_EQ(deviceinfo::trustName(1), u"OEM_CERTIFY_RUN");
    EXPECT_EQ(deviceinfo::trustName(2), u"OEM_CERTIFY_TRUST");
    EXPECT_EQ(deviceinfo::trustName(3), u"UNKNOWN TRUST MODE");
    EXPECT_EQ(deviceinfo::trustName(0xFFFFFFFF), u"UNKNOWN TRUST MODE");
}

using DeviceIdentityReader = port::testing::TempDevice;

// Covers four cases in one read: a short value, one too long (200 characters), one that fits at
// 127 characters plus terminator, and one that is missing.
TEST_F(DeviceIdentityReader, AValueThatDoesNotFitItsFieldLeavesTheFieldAlone) {
    setText(u"Ident", u"OrigName", u"Short");
    setText(u"Ident", u"Name", std::u16string(200, u'x'));
    setText(u"Ident", u"UserName", std::u16string(127, u'y'));
    HKEY ident = nullptr;
    ASSERT_EQ(code(ERROR_SUCCESS), RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Ident", 0, KEY_ALL_ACCESS, &ident));
    RegDeleteValueW(ident, u"Desc");
    RegCloseKey(ident);
    deviceinfo::DeviceIdentity record;
    // The counts include the terminator: 6 + 1 for "before" and 4 + 1 for "kept". These markers
    // show whether the reader touched the fields.
    std::char_traits<char16_t>::copy(record.name, u"before", 7);
    std::char_traits<char16_t>::copy(record.desc, u"kept", 5);
    // Still true although Name and Desc could not be read: a single failed value does not fail the
    // whole read.
    ASSERT_TRUE(deviceinfo::readDeviceIdentity(record));
    EXPECT_EQ(std::u16string(record.origName), u"Short");
    EXPECT_EQ(std::u16string(record.name), u"before");
    EXPECT_EQ(std::u16string(record.desc), u"kept");
    EXPECT_EQ(std::u16string(record.userName), std::u16string(127, u'y'));

    // Without the key itself the reader returns false, and the record keeps what the earlier read
    // put there.
    ASSERT_EQ(code(ERROR_SUCCESS), RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Ident"));
    EXPECT_FALSE(deviceinfo::readDeviceIdentity(record));
    EXPECT_EQ(std::u16string(record.origName), u"Short");
}

} // namespace
