// Finding a module's resources by kind and identifier: raw bytes and sizes, typed templates, names and kinds
// as strings, the program's module behind a null instance, stale and foreign handles, and LoadStringW.
#include "os/kernel/kernel.h"
#include "os/res/res.h"
#include "os/user/user.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace port::res;

// Registers a table of small resources under a fixed module handle and checks what the lookup
// calls return for it. The fixture registers the table before each test and removes it afterwards,
// together with whatever a test registered for the program's own module, because registrations
// outlive a single test. Raw resources go through find, load, lock and size, typed ones through
// findDialog, findMenu and findMenuBar, and strings through LoadStringW. Where an error code is
// checked, the last error is usually set to 0 first, so that an older failure cannot satisfy the
// check.
HINSTANCE testModule() {
    return reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x00400000));
}

// The characters are stored without a terminator, so a reader depends on the size. A literal
// passed here ends at its first zero character.
std::vector<BYTE> bytes(std::string_view s) {
    return std::vector<BYTE>(s.begin(), s.end());
}

// The tests repeat these numbers and texts, so a change here needs the same change there.
// Identifier 128 is used for a string, an accelerator table and an icon at once, which works
// because each kind has its own identifiers.
ResourceTable makeTable() {
    ResourceTable t;
    DialogTemplate about;
    about.style = WS_POPUP | WS_CAPTION;
    about.cx = 126;
    about.cy = 122;
    about.title = u"About tessarine";
    about.pointSize = 8;
    about.faceName = u"MS Shell Dlg";
    // The first item's text is the number 128 and the second's is a string, so both forms of a
    // resource name are covered.
    about.items = {
        {staticClass, 128, -1, 0x3, 0, 11, 17, 20, 20},
        {staticClass, u"tessarine v1.0", -1, 0x80, 0, 38, 10, 70, 8},
        {u"SysListView32", u"", 1000, WS_TABSTOP, 0, 7, 7, 140, 113},
    };
    t.dialogs.push_back({100, about});
    // The second popup nests another popup beside a separator and a checked, grayed item, so that
    // depth, order and flags can all be checked.
    t.menus.push_back(
        {205,
         {{MenuItemTemplate::popup(u"Options", {MenuItemTemplate::item(u"Option 1", 42019)}),
           MenuItemTemplate::popup(
               u"Menu",
               {MenuItemTemplate::popup(u"File", {MenuItemTemplate::item(u"Open", 57601)}),
                MenuItemTemplate::separator(), MenuItemTemplate::item(u"Exit", 57665, true, true)})}}});
    t.menuBars.push_back({59394, {205, {{59283, 42018, 0, true}, {59282, 59282, 1, true}}}});
    // The first button has no popup and no drop-down, the second refers to popup 1, so both kinds
    // of button are read back.
    t.menuBars.push_back({42000, {205, {{42009, 42018, noPopup, false}, {59282, 59282, 1, true}}}});
    // The strings are out of numeric order, and 129 is present but empty, in contrast to 130,
    // which is missing.
    t.strings = {{128, u"tessarine"}, {42018, u"Options"}, {129, u""}};
    t.accelerators.push_back({128, {{FVIRTKEY | FCONTROL, 'Q', 57665}}});
    // The raw entries cover a numbered name under a string kind, a string name under a string
    // kind, and numbered names under predefined kinds.
    t.raw.push_back({u"PNG", 207, bytes("\x89PNG fake")});
    t.raw.push_back({u"Custom", u"Readme", bytes("hello")});
    t.raw.push_back({RT_BITMAP, 202, bytes("BM")});
    t.raw.push_back({RT_ICON, 128, bytes("ICO")});
    return t;
}

struct Resources : ::testing::Test {
    // A failed assertion here keeps the test body from running without its resources.
    void SetUp() override { ASSERT_TRUE(registerModule(testModule(), makeTable())); }
    void TearDown() override {
        unregisterModule(testModule());
        // TheNullInstanceIsTheProgramsModule registers resources for this module. Left in place,
        // they would break the case that expects ERROR_RESOURCE_DATA_NOT_FOUND from a null module.
        unregisterModule(GetModuleHandleW(nullptr));
    }

    // The bytes of a raw resource through the three calls that a loader makes.
    std::string rawBytes(LPCWSTR name, LPCWSTR type) {
        HRSRC r = FindResourceW(testModule(), name, type);
        if (!r)
            return "<not found>";
        HGLOBAL g = LoadResource(testModule(), r);
        const void* p = LockResource(g);
        const DWORD size = SizeofResource(testModule(), r);
        // The length comes from SizeofResource because the bytes have no terminator. The marker
        // texts keep a failed step apart from an empty resource.
        return p ? std::string(static_cast<const char*>(p), size) : "<no data>";
    }
};

TEST_F(Resources, RawResourcesAreFoundByKindAndNameWithTheirBytes) {
    EXPECT_EQ(rawBytes(MAKEINTRESOURCEW(207), u"PNG"), "\x89PNG fake");
    // Kinds and names given as strings compare without case; "#207" is the identifier 207.
    EXPECT_EQ(rawBytes(u"#207", u"png"), "\x89PNG fake");
    EXPECT_EQ(rawBytes(u"README", u"custom"), "hello");
    EXPECT_EQ(rawBytes(MAKEINTRESOURCEW(202), RT_BITMAP), "BM");
    // An icon is kept as its ICO file and found under both icon kinds.
    EXPECT_EQ(rawBytes(MAKEINTRESOURCEW(128), RT_ICON), "ICO");
    EXPECT_EQ(rawBytes(MAKEINTRESOURCEW(128), RT_GROUP_ICON), "ICO");
    // The same resource gives the same handles every time, as the platform's directory entries do.
    EXPECT_EQ(FindResourceW(testModule(), MAKEINTRESOURCEW(207), u"PNG"),
              FindResourceW(testModule(), u"#207", u"PNG"));
}

TEST_F(Resources, MissingKindsNamesAndModulesFailWithThePlatformsErrors) {
    struct Case {
        HMODULE module;
        LPCWSTR name;
        LPCWSTR type;
        DWORD error;
    };
    // The error tells which step failed. No entry has the kind GIF, so the type is missing;
    // bitmaps exist, but only as 202, so for 207 the name is missing. Likewise 100 is a dialog and
    // not a menu.
    const Case cases[] = {
        {testModule(), MAKEINTRESOURCEW(208), u"PNG", ERROR_RESOURCE_NAME_NOT_FOUND},
        {testModule(), MAKEINTRESOURCEW(207), u"GIF", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {testModule(), MAKEINTRESOURCEW(207), RT_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
        {testModule(), MAKEINTRESOURCEW(100), RT_MENU, ERROR_RESOURCE_NAME_NOT_FOUND},
        // 207 is a PNG, not the identifier of a string named "207".
        {testModule(), u"207", u"PNG", ERROR_RESOURCE_NAME_NOT_FOUND},
        {reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x00500000)), MAKEINTRESOURCEW(207), u"PNG",
         ERROR_INVALID_HANDLE},
        // The program's module has registered nothing in this test.
        {nullptr, MAKEINTRESOURCEW(207), u"PNG", ERROR_RESOURCE_DATA_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(FindResourceW(c.module, c.name, c.type), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST_F(Resources, TypedResourcesAreFoundButHaveNoBytes) {
    // One entry for each typed list in the table; the menu bar 59394 is found under RT_RCDATA.
    const LPCWSTR kinds[][2] = {{MAKEINTRESOURCEW(100), RT_DIALOG},
                                {MAKEINTRESOURCEW(205), RT_MENU},
                                {MAKEINTRESOURCEW(59394), RT_RCDATA},
                                {MAKEINTRESOURCEW(128), RT_ACCELERATOR},
                                // Strings 128 to 143 make up block 9.
                                {MAKEINTRESOURCEW(9), RT_STRING}};
    // Finding succeeds, so the failure to load comes from the missing bytes and not from a bad
    // handle.
    for (const auto& k : kinds) {
        HRSRC r = FindResourceW(testModule(), k[0], k[1]);
        ASSERT_NE(r, nullptr);
        SetLastError(0);
        EXPECT_EQ(LoadResource(testModule(), r), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
        EXPECT_EQ(SizeofResource(testModule(), r), 0u);
    }
    // A string's block is id / 16 + 1: 128 / 16 + 1 = 9. Block 10 would hold 144 to 159, and the
    // table has none of these, so it is not found.
    EXPECT_EQ(FindResourceW(testModule(), MAKEINTRESOURCEW(10), RT_STRING), nullptr);
}

TEST_F(Resources, TemplatesComeBackTypedAndInOrder) {
    auto dialog = findDialog(testModule(), MAKEINTRESOURCEW(100));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title, u"About tessarine");
    EXPECT_EQ(dialog->pointSize, 8);
    EXPECT_EQ(dialog->faceName, u"MS Shell Dlg");
    ASSERT_EQ(dialog->items.size(), 3u);
    EXPECT_EQ(dialog->items[0].className, ResourceName(staticClass));
    EXPECT_EQ(dialog->items[0].text, ResourceName(128));
    EXPECT_EQ(dialog->items[1].text, ResourceName(u"tessarine v1.0"));
    // The table spells this class SysListView32, so the comparison of names must ignore case.
    EXPECT_EQ(dialog->items[2].className, ResourceName(u"syslistview32"));
    EXPECT_EQ(dialog->items[2].id, 1000);
    EXPECT_EQ(dialog->items[2].cy, 113);

    auto menu = findMenu(testModule(), MAKEINTRESOURCEW(205));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->items.size(), 2u);
    const MenuItemTemplate& sub = menu->items[1];
    EXPECT_EQ(sub.kind, MenuItemKind::popup);
    ASSERT_EQ(sub.items.size(), 3u);
    // This path leads through the popup File to its only item, Open.
    EXPECT_EQ(sub.items[0].items[0].command, 57601u);
    EXPECT_EQ(sub.items[1].kind, MenuItemKind::separator);
    EXPECT_TRUE(sub.items[2].checked);
    EXPECT_TRUE(sub.items[2].grayed);

    auto bar = findMenuBar(testModule(), MAKEINTRESOURCEW(42000));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->menu, 205u);
    ASSERT_EQ(bar->buttons.size(), 2u);
    EXPECT_FALSE(bar->buttons[0].dropDown);
    EXPECT_EQ(bar->buttons[0].popupIndex, noPopup);
    EXPECT_EQ(bar->buttons[1].popupIndex, 1);

    SetLastError(0);
    // 205 is a menu that both bars refer to, but no bar has that identifier, so the two kinds must
    // not be mixed up.
    EXPECT_EQ(findMenuBar(testModule(), MAKEINTRESOURCEW(205)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    // A template stays usable while its holder keeps it, even after the module is gone.
    unregisterModule(testModule());
    // The dialog was fetched before the module went. The held template is still readable, while a
    // new lookup fails.
    EXPECT_EQ(dialog->items[2].id, 1000);
    EXPECT_EQ(findDialog(testModule(), MAKEINTRESOURCEW(100)), nullptr);
}

TEST_F(Resources, HandlesAreCheckedAndGoStaleWithTheirModule) {
    HRSRC r = FindResourceW(testModule(), MAKEINTRESOURCEW(207), u"PNG");
    HGLOBAL g = LoadResource(testModule(), r);
    ASSERT_NE(g, nullptr);
    // A resource handle of one module given with another module, or a data handle given as a resource handle.
    SetLastError(0);
    // The handle itself is still valid here; only the module given with it is wrong.
    EXPECT_EQ(LoadResource(reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x00500000)), r), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // The casts swap the two handle types, so the calls must tell them apart by value.
    EXPECT_EQ(SizeofResource(testModule(), reinterpret_cast<HRSRC>(g)), 0u);
    EXPECT_EQ(LockResource(reinterpret_cast<HGLOBAL>(r)), nullptr);

    // Both handles were valid until this call, so the failures below come from removing the
    // module.
    unregisterModule(testModule());
    SetLastError(0);
    EXPECT_EQ(LoadResource(nullptr, r), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(LockResource(g), nullptr);
    EXPECT_EQ(SizeofResource(nullptr, r), 0u);
}

TEST_F(Resources, TheNullInstanceIsTheProgramsModule) {
    HMODULE program = GetModuleHandleW(nullptr);
    ASSERT_NE(program, nullptr);
    // A repeated call must give the same handle, since registrations are looked up by it.
    EXPECT_EQ(GetModuleHandleW(nullptr), program);
    SetLastError(0);
    EXPECT_EQ(GetModuleHandleW(u"htmlview.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

    ResourceTable t;
    t.strings = {{128, u"program"}};
    t.raw.push_back({u"PNG", 208, bytes("png")});
    // The resources are registered under the real handle and read back through null, which shows
    // that both name one module.
    ASSERT_TRUE(registerModule(program, t));
    WCHAR buffer[32];
    // The result 7 counts the characters of "program" without the terminator.
    EXPECT_EQ(LoadStringW(nullptr, 128, buffer, 32), 7);
    EXPECT_EQ(std::u16string(buffer), u"program");
    EXPECT_NE(FindResourceW(nullptr, MAKEINTRESOURCEW(208), u"PNG"), nullptr);
    // Registering again replaces the resources; the old ones are gone.
    t.raw.clear();
    // The table still holds its string but no raw entry, so the PNG can only disappear if the new
    // table replaces the old one instead of being merged into it.
    ASSERT_TRUE(registerModule(program, t));
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(208), u"PNG"), nullptr);
    // Null stands for the program in lookups, but registration requires a real handle.
    EXPECT_FALSE(registerModule(nullptr, t));
}

TEST_F(Resources, LoadStringFollowsThePlatformsBufferRules) {
    struct Case {
        UINT id;
        int bufferMax;
        int result;
        std::u16string text;
    };
    // "tessarine" has 9 characters, so size 10 just fits it with its terminator. Size 9 leaves
    // room for 8, and size 1 for the terminator alone, which gives 0.
    const Case cases[] = {
        {128, 260, 9, u"tessarine"}, {128, 10, 9, u"tessarine"},
        {128, 9, 8, u"tessarin"}, // truncated, still terminated
        {128, 5, 4, u"tess"},        {128, 1, 0, u""},
        {129, 260, 0, u""}, // an empty string reads as nothing
        {42018, 260, 7, u"Options"},
    };
    for (const Case& c : cases) {
        // One element more than the largest size, 260, so that buffer[c.bufferMax] exists in every
        // case.
        WCHAR buffer[261];
        // The filler makes stray writes visible: with size 9 the terminator lands at index 8 and
        // index 9 must still be '#'.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(LoadStringW(testModule(), c.id, buffer, c.bufferMax), c.result)
            << c.id << " " << c.bufferMax;
        EXPECT_EQ(std::u16string(buffer), c.text) << c.id << " " << c.bufferMax;
        EXPECT_EQ(buffer[c.bufferMax], u'#') << "written past the buffer";
    }

    // With size 0 the buffer receives a read-only pointer to the string itself.
    LPCWSTR p = nullptr;
    // The address of p is passed as if it were the buffer, and the call stores a pointer there.
    EXPECT_EQ(LoadStringW(testModule(), 42018, reinterpret_cast<LPWSTR>(&p), 0), 7);
    ASSERT_NE(p, nullptr);
    // The length is given explicitly, so the check does not rely on a terminator after the string.
    EXPECT_EQ(std::u16string(p, 7), u"Options");
    // A second call must return the same address, which rules out a fresh copy for each call.
    EXPECT_EQ(p, [&] {
        LPCWSTR again = nullptr;
        LoadStringW(testModule(), 42018, reinterpret_cast<LPWSTR>(&again), 0);
        return again;
    }());

    // A missing identifier: 0, an empty buffer and the error.
    WCHAR buffer[8] = u"junk";
    SetLastError(0);
    // 130 lies in block 9 beside 128 and 129, so a string can be missing although its block
    // exists.
    EXPECT_EQ(LoadStringW(testModule(), 130, buffer, 8), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    p = u"stale";
    // With size 0 a missing string must reset the pointer, or the caller would keep using the
    // stale one.
    EXPECT_EQ(LoadStringW(testModule(), 130, reinterpret_cast<LPWSTR>(&p), 0), 0);
    EXPECT_EQ(p, nullptr);
    SetLastError(0);
    // String 128 exists, so the error can only come from the null buffer.
    EXPECT_EQ(LoadStringW(testModule(), 128, nullptr, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

} // namespace
