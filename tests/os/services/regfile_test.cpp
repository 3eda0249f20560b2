// Registry text files: every kind of line in both formats, deletions, the round trip through an export, the
// byte encodings, and errors that name their line and leave the store untouched.
#include "os/services/regfile.h"

#include "os/kernel/text.h"
#include "os/services/registry.h"
#include "temp_device.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::literals;
using port::testing::code;
using port::testing::TempDevice;

// Feeds registry file text to the importer and reads the store back through the registry calls,
// comparing type and raw bytes together. Exported text is imported again after its tree has been
// deleted, so a match shows that the text alone carried everything. Raw file bytes first pass
// through decodeRegBytes, which turns them into the UTF-16 that the importer takes. Refused files
// are checked for the error message and for the absence of any key they would have made. The tests
// run on the TempDevice fixture, except the last, which closes the device to see both directions
// fail.
struct Stored {
    DWORD type = 0;
    std::vector<BYTE> data;
    bool operator==(const Stored&) const = default;
};

// The value at `path` (a key below HKEY_CURRENT_USER), or type 0xFFFFFFFF when it is missing.
Stored value(const char16_t* path, const char16_t* name) {
    // The marker lies outside the real types, so a missing value stays distinct from a REG_NONE
    // value without data, which is type 0 with no bytes.
    Stored s{0xFFFFFFFF, {}};
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != code(ERROR_SUCCESS))
        return s;
    // Values longer than 1024 bytes would fail the query and look missing, so the tests that use
    // this helper stay below that.
    std::vector<BYTE> data(1024);
    // Goes in as the buffer's capacity and comes back as the number of bytes stored, which the
    // resize then uses.
    DWORD size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) == code(ERROR_SUCCESS)) {
        data.resize(size);
        s = {type, data};
    }
    RegCloseKey(key);
    return s;
}

// Gives the bytes a string value has in the store: UTF-16, low byte first, with a two-byte
// terminator. %A% becomes 25 00 41 00 25 00 00 00, the same bytes that the hex(2) line in
// kEveryKind spells out.
std::vector<BYTE> text(std::u16string_view t) {
    std::vector<BYTE> out;
    for (char16_t c : t) {
        out.push_back(static_cast<BYTE>(c & 0xFF));
        out.push_back(static_cast<BYTE>(c >> 8));
    }
    out.insert(out.end(), {0, 0});
    return out;
}

bool exists(const char16_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != code(ERROR_SUCCESS))
        return false;
    RegCloseKey(key);
    return true;
}

// Reports the importer's message on failure and also returns the result, so a caller can stop with
// ASSERT_TRUE.
bool import(std::u16string_view file) {
    std::string error;
    bool ok = port::importRegText(file, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
}

using RegFile = TempDevice;

// The order of lines matters in two places: Gone is set and then removed, and Doomed is created
// through the short root name HKCU before its tree is deleted. Multi continues over a backslash
// onto an indented line, and Odd is a string of a single byte, half a UTF-16 unit. Any change here
// needs its counterpart in expectEveryKind.
constexpr std::u16string_view kEveryKind = u"Windows Registry Editor Version 5.00\r\n"
                                           u"\r\n"
                                           u"; a comment line\r\n"
                                           u"[HKEY_CURRENT_USER\\Software\\RegTest]\r\n"
                                           u"@=\"the default\"\r\n"
                                           u"\"Text\"=\"say \\\"hi\\\" to C:\\\\dir\"\r\n"
                                           u"\"Number\"=dword:0000002a\r\n"
                                           u"\"Bytes\"=hex:00,ff,10\r\n"
                                           u"\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
                                           u"\"Multi\"=hex(7):61,00,00,00,62,00,00,00,\\\r\n"
                                           u"  00,00\r\n"
                                           u"\"Quad\"=hex(b):01,02,03,04,05,06,07,08\r\n"
                                           u"\"None\"=hex(0):\r\n"
                                           u"\"Odd\"=hex(1):41\r\n"
                                           u"\"Gone\"=\"soon\"\r\n"
                                           u"\"Gone\"=-\r\n"
                                           u"\r\n"
                                           u"[HKEY_CURRENT_USER\\Software\\RegTest\\Child\\Grandchild]\r\n"
                                           u"\"Deep\"=dword:1\r\n"
                                           u"[HKCU\\Software\\RegTest\\Doomed\\Below]\r\n"
                                           u"[-HKEY_CURRENT_USER\\Software\\RegTest\\Doomed]\r\n";

// Called after the first import and again after the export has been imported, so both stores are
// held to the same list.
void expectEveryKind() {
    const char16_t* key = u"Software\\RegTest";
    EXPECT_EQ((Stored{REG_SZ, text(u"the default")}), value(key, u""));
    EXPECT_EQ((Stored{REG_SZ, text(u"say \"hi\" to C:\\dir")}), value(key, u"Text"));
    // The digits 0000002a are a number, 42, stored with its low byte first.
    EXPECT_EQ((Stored{REG_DWORD, {0x2a, 0, 0, 0}}), value(key, u"Number"));
    EXPECT_EQ((Stored{REG_BINARY, {0x00, 0xff, 0x10}}), value(key, u"Bytes"));
    EXPECT_EQ((Stored{REG_EXPAND_SZ, text(u"%A%")}), value(key, u"Expand"));
    // Eight bytes come from the first line and two from the continued one: the strings a and b,
    // then the empty string that ends the list.
    EXPECT_EQ((Stored{REG_MULTI_SZ, {0x61, 0, 0, 0, 0x62, 0, 0, 0, 0, 0}}), value(key, u"Multi"));
    EXPECT_EQ((Stored{REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}}), value(key, u"Quad"));
    // A value that exists with no data, as opposed to Gone below, which is not there at all.
    EXPECT_EQ((Stored{REG_NONE, {}}), value(key, u"None"));
    // The single byte must survive as it is, neither padded to a whole character nor given a
    // terminator.
    EXPECT_EQ((Stored{REG_SZ, {0x41}}), value(key, u"Odd"));
    EXPECT_EQ(0xFFFFFFFFu, value(key, u"Gone").type);
    EXPECT_EQ((Stored{REG_DWORD, {1, 0, 0, 0}}), value(u"Software\\RegTest\\Child\\Grandchild", u"Deep"));
    EXPECT_FALSE(exists(u"Software\\RegTest\\Doomed"));
}

TEST_F(RegFile, EveryKindOfLineImportsAndExportsBackToTheSameStore) {
    ASSERT_TRUE(import(kEveryKind));
    expectEveryKind();

    std::u16string exported = port::exportRegText(HKEY_CURRENT_USER, u"Software\\RegTest");
    // Position 0 means that the export begins with this text; what follows these values is not
    // fixed here.
    EXPECT_EQ(0u,
              exported.find(
                  u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\RegTest]\r\n"
                  u"@=\"the default\"\r\n"
                  u"\"Text\"=\"say \\\"hi\\\" to C:\\\\dir\"\r\n"
                  u"\"Number\"=dword:0000002a\r\n"
                  u"\"Bytes\"=hex:00,ff,10\r\n"))
        << port::toUtf8(exported);
    // Text that the quoted form cannot carry exactly goes out as hex(1).
    EXPECT_NE(std::u16string::npos, exported.find(u"\"Odd\"=hex(1):41\r\n"));

    // Deleting the tree and importing the export gives the same store and the same text again.
    ASSERT_EQ(code(ERROR_SUCCESS), RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\RegTest"));
    // Without this, the checks after the second import could pass on what was left from the first.
    ASSERT_FALSE(exists(u"Software\\RegTest"));
    ASSERT_TRUE(import(exported));
    expectEveryKind();
    // Exporting the imported export gives identical text, so order and spelling are stable.
    EXPECT_EQ(exported, port::exportRegText(HKEY_CURRENT_USER, u"Software\\RegTest"));
    EXPECT_EQ(u"", port::exportRegText(HKEY_CURRENT_USER, u"Software\\NoSuchKey"));
    // Keys are written as the store spells them, whatever case the caller used.
    EXPECT_EQ(exported, port::exportRegText(HKEY_CURRENT_USER, u"SOFTWARE\\regtest\\"));
}

TEST_F(RegFile, LongBinaryValuesWrapAndComeBack) {
    HKEY key = create(u"Software\\Long", HKEY_CURRENT_USER);
    std::vector<BYTE> data(300);
    // The cast wraps modulo 256, and since 7 is odd the first 256 entries take every byte value
    // once; the other 44 repeat the start.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<BYTE>(i * 7);
    ASSERT_EQ(code(ERROR_SUCCESS), RegSetValueExW(key, u"Blob", 0, REG_BINARY, data.data(), 300));
    RegCloseKey(key);
    std::u16string exported = port::exportRegText(HKEY_CURRENT_USER, u"Software\\Long");
    // Steps from one line break to the next and measures the text between, without the break
    // itself. As hex pairs with commas, 300 bytes need 899 characters, so the value has to be
    // wrapped.
    for (std::size_t start = 0, end; (end = exported.find(u"\r\n", start)) != std::u16string::npos;
         start = end + 2)
        EXPECT_LE(end - start, 80u);
    ASSERT_EQ(code(ERROR_SUCCESS), RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Long"));
    ASSERT_TRUE(import(exported));
    EXPECT_EQ((Stored{REG_BINARY, data}), value(u"Software\\Long", u"Blob"));
}

TEST_F(RegFile, Regedit4IsReadInTheAnsiCodePage) {
    // "caf\xE9" is Windows-1252; hex(2) and hex(7) hold ANSI bytes in this format.
    std::string bytes = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Old]\r\n"
                        "\"Name\"=\"caf\xE9\"\r\n"
                        "\"Path\"=hex(2):25,41,25,00\r\n"
                        "\"List\"=hex(7):61,00,e9,00,00\r\n"
                        "\"Count\"=dword:00000010\r\n";
    // The header selects the code page: the same lone E9 byte in a version 5.00 file is refused as
    // not UTF-8 in BytesThatAreNotTheirTextAreRefusedWithTheirLine.
    ASSERT_TRUE(import(port::decodeRegBytes(bytes)));
    EXPECT_EQ((Stored{REG_SZ, text(u"caf\u00E9")}), value(u"Software\\Old", u"Name"));
    // The four ANSI bytes 25 41 25 00 are widened to eight in the store, terminator included.
    EXPECT_EQ((Stored{REG_EXPAND_SZ, text(u"%A%")}), value(u"Software\\Old", u"Path"));
    // Five ANSI bytes become ten, and the terminators inside the list are kept.
    EXPECT_EQ((Stored{REG_MULTI_SZ, {0x61, 0, 0, 0, 0xE9, 0, 0, 0, 0, 0}}), value(u"Software\\Old", u"List"));
    EXPECT_EQ((Stored{REG_DWORD, {0x10, 0, 0, 0}}), value(u"Software\\Old", u"Count"));
}

TEST_F(RegFile, FileBytesDecodeByTheirMark) {
    // One character takes two bytes in UTF-8 and the other three, so a decoder that treated bytes
    // as characters would not match.
    std::u16string expected = u"Windows Registry Editor Version 5.00\r\n\"\u00E9\u4E16\"";
    std::string utf16 = "\xFF\xFE";
    for (char16_t c : expected) {
        // Low byte first, to agree with the FF FE mark: U+4E16 is written as 16 4E.
        utf16.push_back(static_cast<char>(c & 0xFF));
        utf16.push_back(static_cast<char>(c >> 8));
    }
    EXPECT_EQ(expected, port::decodeRegBytes(utf16));
    std::string utf8 = port::toUtf8(expected);
    // The mark must not show up in the decoded text, and the line after this expects the same
    // result when there is none.
    EXPECT_EQ(expected, port::decodeRegBytes("\xEF\xBB\xBF" + utf8));
    EXPECT_EQ(expected, port::decodeRegBytes(utf8));
}

TEST_F(RegFile, AnErrorNamesItsLineAndLeavesTheStoreAsItWas) {
    struct Case {
        std::u16string_view body; // after the header and a valid first key and value (lines 1-3)
        const char* line;
        // Searching for an empty string succeeds at position 0, so cases that give no message pass
        // that check.
        const char* says = "";
    };
    const Case cases[] = {
        {u"[HKEY_NOWHERE\\X]", "line 4:"},
        {u"\"n\"=dword:123456789", "line 4:"},
        {u"\"n\"=dword:xyz", "line 4:"},
        {u"\"n\"=hex:0g", "line 4:"},
        {u"\"n\"=hex:01,,02", "line 4:"},
        {u"\"n\"=hex(zz):01", "line 4:"},
        {u"\"n\"=\"unterminated", "line 4:"},
        {u"\"n\"=\"a\" trailing", "line 4:"},
        {u"\"n\"=unknown", "line 4:"},
        {u"\"n\" \"x\"", "line 4:"},
        {u"[HKEY_CURRENT_USER\\Bad", "line 4:"},
        {u"[-HKEY_CURRENT_USER]", "line 4:"},
        {u"[-HKEY_CURRENT_USER\\Software\\First]\r\n\"n\"=\"orphan\"", "line 5:"},
        {u"\"n\"=hex:01,\\", "line 4:"},
        {u"stray text", "line 4:"},
        {u"\"a\0b\"=\"x\""sv, "line 4:"},
        {u"[-HKEY_CURRENT_USER\\]", "line 4:", "a key path must not end with a backslash"},
        {u"[HKEY_CURRENT_USER\\Software\\First\\]", "line 4:", "a key path must not end with a backslash"},
        {u"[HKEY_CURRENT_USER\\Software\\Tab\tName]", "line 4:", "control character"},
        {u"\"Tab\tName\"=\"x\"", "line 4:", "control character"},
    };
    for (const Case& c : cases) {
        std::u16string file =
            u"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\Software\\First]\r\n"
            u"\"kept\"=\"no\"\r\n";
        file += c.body;
        std::string error;
        EXPECT_FALSE(port::importRegText(file, &error)) << port::toUtf8(c.body);
        EXPECT_EQ(0u, error.find(c.line)) << port::toUtf8(c.body) << ": " << error;
        EXPECT_NE(std::string::npos, error.find(c.says)) << port::toUtf8(c.body) << ": " << error;
        EXPECT_FALSE(exists(u"Software\\First")) << port::toUtf8(c.body);
    }
    std::string error;
    EXPECT_FALSE(port::importRegText(u"", &error));
    EXPECT_FALSE(port::importRegText(u"REGEDIT5\r\n[HKEY_CURRENT_USER\\X]", &error));
    EXPECT_EQ(0u, error.find("line 1:")) << error;
    EXPECT_FALSE(port::importRegText(u"\r\n\"v\"=\"x\"", &error));
}

TEST_F(RegFile, WhatTheStoreHoldsExportsToTextThatImportsBackByteForByte) {
    // Names with line breaks and other controls (from stores made before they were refused), a percent
    // sign that looks like an escape, and text data that is not valid UTF-16.
    HKEY key = create(u"Software\\Odd\\line\nbreak", HKEY_CURRENT_USER);
    // 0xD800 is the first half of a surrogate pair and needs a second half after it, but a plain b
    // follows. The explicit 0 makes the stored data end as a normal string does.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    const char16_t plain[] = u"100%25 sure";
    ASSERT_EQ(code(ERROR_SUCCESS),
              RegSetValueExW(key, u"cr\rname", 0, REG_SZ, reinterpret_cast<const BYTE*>(lone), sizeof lone));
    ASSERT_EQ(code(ERROR_SUCCESS), RegSetValueExW(key, u"50%0A", 0, REG_EXPAND_SZ,
                                                  reinterpret_cast<const BYTE*>(lone), sizeof lone));
    ASSERT_EQ(code(ERROR_SUCCESS),
              RegSetValueExW(key, u"%1F", 0, REG_SZ, reinterpret_cast<const BYTE*>(plain), sizeof plain));
    RegCloseKey(key);
    // Kept for comparison, as the tree is deleted before the import.
    const Stored before = value(u"Software\\Odd\\line\nbreak", u"cr\rname");

    const std::u16string exported = port::exportRegText(HKEY_CURRENT_USER, u"Software\\Odd");
    // Every line of the export is one line of the file: no raw control character is left in it.
    for (char16_t c : exported)
        EXPECT_FALSE(c < 0x20 && c != u'\r' && c != u'\n') << port::toUtf8(exported);
    // A line feed in a key name goes out as %0A, since a raw one would split the bracketed line in
    // two.
    EXPECT_NE(std::u16string::npos, exported.find(u"[HKEY_CURRENT_USER\\Software\\Odd\\line%0Abreak]"))
        << port::toUtf8(exported);

    // The file goes through UTF-8, as the tool writes it.
    ASSERT_EQ(code(ERROR_SUCCESS), RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Odd"));
    std::u16string decoded;
    std::string error;
    // UTF-8 has no form for a lone surrogate, so this strict decoding succeeds only if the export
    // carried that data in some other way than as plain text.
    ASSERT_TRUE(port::decodeRegBytes(port::toUtf8(exported), &decoded, &error)) << error;
    ASSERT_TRUE(import(decoded));
    EXPECT_EQ(before, value(u"Software\\Odd\\line\nbreak", u"cr\rname"));
    // Found under its literal name: a percent sign that was already in the name must not come back
    // as a line feed. The next line checks the same for %1F.
    EXPECT_EQ(REG_EXPAND_SZ, value(u"Software\\Odd\\line\nbreak", u"50%0A").type);
    EXPECT_EQ(REG_SZ, value(u"Software\\Odd\\line\nbreak", u"%1F").type);
    EXPECT_EQ(exported, port::exportRegText(HKEY_CURRENT_USER, u"Software\\Odd"));
}

TEST_F(RegFile, BytesThatAreNotTheirTextAreRefusedWithTheirLine) {
    struct Case {
        std::string bytes;
        const char* says;
    };
    const Case cases[] = {
        {"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\A]\r\n\"n\"=\"caf\xE9\"\r\n",
         "line 3: not UTF-8 text"},
        {"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\\xED\xA0\x80]\r\n",
         "line 2: not UTF-8 text"},
        {"\xFE\xFF\0W\0i\0n", "UTF-16 big-endian registry files are not read"},
        {std::string("\xFF\xFE"
                     "W\0\n\0\x00\xD8",
                     8),
         "line 2: not UTF-16 text"},
    };
    for (const auto& c : cases) {
        std::u16string text;
        std::string error;
        EXPECT_FALSE(port::decodeRegBytes(c.bytes, &text, &error)) << c.says;
        EXPECT_NE(std::string::npos, error.find(c.says)) << error;
    }
}

TEST_F(RegFile, AKeyDeeperThanTheStoresCascadeIsDeletedWithItsTree) {
    std::u16string path = u"Software\\Deep";
    // 1500 levels of two characters each make a path of 13 + 3000 = 3013 characters.
    for (int i = 0; i < 1500; ++i)
        path += u"\\k";
    HKEY key = create(path.c_str(), HKEY_CURRENT_USER);
    DWORD one = 1;
    ASSERT_EQ(code(ERROR_SUCCESS),
              RegSetValueExW(key, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4));
    RegCloseKey(key);
    // One call on the top key has to remove every level. The Windows function of this name refuses
    // a key that has subkeys, so code here relies on the store taking the whole tree.
    EXPECT_EQ(code(ERROR_SUCCESS), RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Deep"));
    EXPECT_FALSE(exists(u"Software\\Deep"));
    // The parent key must still be there and export after the deep deletion.
    EXPECT_NE(std::u16string::npos, port::exportRegText(HKEY_CURRENT_USER, u"Software").find(u"[HKEY"));
}

TEST(RegFileWithoutDevice, ImportFailsCleanly) {
    // Uses plain TEST without the fixture, so no temporary device is opened, and closes whatever
    // an earlier test may have left open.
    port::device::close();
    std::string error;
    EXPECT_FALSE(
        port::importRegText(u"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\X]", &error));
    // Compared in full: the message names no line, because the text itself is not at fault.
    EXPECT_EQ("no device is open", error);
    // Export has no error result; without a device it returns the same empty text as for a key
    // that does not exist.
    EXPECT_EQ(u"", port::exportRegText(HKEY_CURRENT_USER, u""));
}

} // namespace
