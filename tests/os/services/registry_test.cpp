// The registry calls on a real store: names, value types, sizes, enumeration, handles, deletion, hostile
// names, transactions, a second process and a device that cannot be opened.
#include "os/services/registry.h"

#include "os/kernel/text.h"
#include "os/services/device.h"
#include "temp_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using port::testing::code;
using port::testing::TempDevice;

// Lays the text out as the registry stores strings: UTF-16 with the low byte first, then one zero
// unit as terminator. u"one" becomes 6F 00 6E 00 65 00 00 00, eight bytes for three characters.
// The order is spelled out by shifts, so it does not depend on the host's byte order.
std::vector<BYTE> bytesOf(std::u16string_view text) {
    std::vector<BYTE> out;
    for (char16_t c : text) {
        out.push_back(static_cast<BYTE>(c & 0xFF));
        out.push_back(static_cast<BYTE>(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

// The size handed over is in bytes and counts the terminator, so three characters are set as 8
// bytes. The result code goes back to the caller, which lets tests use this for calls that are
// expected to fail as well.
LONG setText(HKEY key, const char16_t* name, std::u16string_view text) {
    auto data = bytesOf(text);
    return RegSetValueExW(key, name, 0, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
}

// Folds each kind of failure into the marker text: a missing value, a bad handle, a type other
// than REG_SZ, or data over 1024 bytes, which is 511 characters and a terminator. A test that
// needs to know which error occurred must call RegQueryValueExW itself.
std::u16string queryText(HKEY key, const char16_t* name) {
    std::vector<BYTE> data(1024);
    DWORD size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) != code(ERROR_SUCCESS) ||
        type != REG_SZ)
        return u"<missing>";
    std::u16string text;
    // Joins byte pairs, low byte first. Testing i + 1 rather than i leaves out an odd last byte
    // and also keeps a size of zero from reading anything.
    for (DWORD i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    // The stored terminator counts in the size, so it arrives as a trailing zero unit and has to
    // go before the text can equal a literal.
    while (!text.empty() && text.back() == 0)
        text.pop_back();
    return text;
}

// Walks the indexes from 0 until a call fails. The failure code is not looked at, so an invalid
// handle gives the same empty list as a key without subkeys.
std::vector<std::u16string> subkeys(HKEY key) {
    std::vector<std::u16string> names;
    WCHAR name[260];
    for (DWORD i = 0;; ++i) {
        // The length is read as the room in the buffer and overwritten with the length of the
        // name, so it must be set again for each index. Otherwise a short name would shrink the
        // room for the next one.
        DWORD length = 260;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != code(ERROR_SUCCESS))
            break;
        names.emplace_back(name, length);
    }
    return names;
}

// The counterpart of subkeys for values. Type and data are passed as null, so large data cannot
// end the walk early.
std::vector<std::u16string> valueNames(HKEY key) {
    std::vector<std::u16string> names;
    WCHAR name[260];
    for (DWORD i = 0;; ++i) {
        DWORD length = 260;
        if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != code(ERROR_SUCCESS))
            break;
        names.emplace_back(name, length);
    }
    return names;
}

// Takes a path below HKEY_LOCAL_MACHINE. Any error reads as false, not just a missing key, and the
// handle is closed again so that a check leaves nothing open.
bool keyExists(const char16_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != code(ERROR_SUCCESS))
        return false;
    RegCloseKey(key);
    return true;
}

using Registry = TempDevice;

// Creates one key under two spellings and works through both handles, so that a write through one
// must show through the other.
TEST_F(Registry, NamesCompareWithoutCaseAndKeepTheirCase) {
    DWORD disposition = 0;
    HKEY key = nullptr;
    ASSERT_EQ(code(ERROR_SUCCESS), RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Test\\MixedCase", 0,
                                                   nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition));
    EXPECT_EQ(REG_CREATED_NEW_KEY, disposition);
    HKEY again = nullptr;
    // The second create must report an opened key. If the spellings made two keys, the disposition
    // would still be REG_CREATED_NEW_KEY.
    ASSERT_EQ(code(ERROR_SUCCESS),
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\test\\MIXEDCASE", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &again, &disposition));
    EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);

    ASSERT_EQ(code(ERROR_SUCCESS), setText(key, u"Alpha", u"one"));
    ASSERT_EQ(code(ERROR_SUCCESS), setText(again, u"ALPHA", u"two")); // the same value, its first case kept
    EXPECT_EQ(u"two", queryText(key, u"alpha"));
    EXPECT_EQ(std::vector<std::u16string>{u"Alpha"}, valueNames(again));

    // Here the parent is reached by yet another spelling, and its listing must still give the
    // child as it was first created, not as it was last opened.
    HKEY parent = create(u"software\\TEST");
    EXPECT_EQ(std::vector<std::u16string>{u"MixedCase"}, subkeys(parent));
    // Latin-1 letters fold as well.
    HKEY accented = create(u"Software\\Test\\Caf\u00C9");
    EXPECT_TRUE(keyExists(u"Software\\Test\\caf\u00E9"));
    for (HKEY k : {key, again, parent, accented})
        RegCloseKey(k);
}

// Writes one value per case, then reads them all back twice after a reopen: by name and by index.
TEST_F(Registry, EveryValueTypeKeepsItsBytes) {
    struct Case {
        const char16_t* name;
        DWORD type;
        std::vector<BYTE> data;
    };
    // The order of the entries matters, since the enumeration below expects entry i at index i.
    // The unterminated string must come back as its 2 bytes with no terminator added, the empty
    // value as 0 bytes, and the custom type number unchanged although it is not one of the named
    // types.
    const std::vector<Case> cases = {
        {u"", REG_SZ, bytesOf(u"default value")},
        {u"text", REG_SZ, bytesOf(u"h\u00E9llo \u4E16")},
        {u"unterminated", REG_SZ, {0x41, 0x00}},
        {u"expand", REG_EXPAND_SZ, bytesOf(u"%windir%\\x")},
        {u"binary", REG_BINARY, {0x00, 0xFF, 0x00, 0x10}},
        {u"empty", REG_BINARY, {}},
        {u"dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
        {u"big", REG_DWORD_BIG_ENDIAN, {0x12, 0x34, 0x56, 0x78}},
        {u"multi", REG_MULTI_SZ, {0x61, 0, 0, 0, 0x62, 0, 0, 0, 0, 0}},
        {u"qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
        {u"none", REG_NONE, {9}},
        {u"custom", 0x12345678, {1, 2, 3}},
    };
    HKEY key = create(u"Software\\Types");
    for (const Case& c : cases)
        ASSERT_EQ(code(ERROR_SUCCESS),
                  RegSetValueExW(key, c.name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())))
            << port::toUtf8(c.name);
    // Reopen the store, so that the bytes come from disk.
    RegCloseKey(key);
    // The key handle is closed before this, because handles are not valid across a close of the
    // device; the key is then opened afresh below.
    port::device::close();
    std::string error;
    ASSERT_TRUE(port::device::open(folder_, &error)) << error;
    key = create(u"Software\\Types");
    for (const Case& c : cases) {
        // The buffer is larger than the longest case, the default value with 13 characters and a
        // terminator, 28 bytes. The 0xCC filling makes bytes that were reported but not written
        // stand out in the comparison.
        std::vector<BYTE> data(64, 0xCC);
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        ASSERT_EQ(code(ERROR_SUCCESS), RegQueryValueExW(key, c.name, nullptr, &type, data.data(), &size));
        // After the call the size holds the bytes stored, so cutting the buffer to it compares
        // length and content in one step; the empty value leaves an empty vector.
        data.resize(size);
        EXPECT_EQ(c.type, type) << port::toUtf8(c.name);
        EXPECT_EQ(c.data, data) << port::toUtf8(c.name);
    }
    // A null name is the default value too.
    EXPECT_EQ(u"default value", queryText(key, nullptr));
    // Enumeration gives the same types and bytes, in the order the values were first set.
    for (DWORD i = 0; i < cases.size(); ++i) {
        WCHAR name[64];
        DWORD length = 64;
        std::vector<BYTE> data(64);
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        ASSERT_EQ(code(ERROR_SUCCESS),
                  RegEnumValueW(key, i, name, &length, nullptr, &type, data.data(), &size));
        data.resize(size);
        // The name is built from the length returned, which leaves out the terminator. For the
        // first case, the default value, that length must be 0.
        EXPECT_EQ(std::u16string(cases[i].name), std::u16string(name, length));
        EXPECT_EQ(cases[i].type, type);
        EXPECT_EQ(cases[i].data, data);
    }
    RegCloseKey(key);
}

// Asks for one value with no buffer, a buffer one byte short and an exact one, then does the like
// for enumerated data and key names.
TEST_F(Registry, TooSmallBuffersGiveTheSizeNeeded) {
    HKEY key = create(u"Software\\Sizes");
    ASSERT_EQ(code(ERROR_SUCCESS), setText(key, u"v", u"twelve chars"));
    // Twelve characters of 2 bytes each make 24, and the terminator adds 2.
    const DWORD needed = 26;

    DWORD type = 0;
    DWORD size = 0;
    // Without a data buffer the call is a question about the size, so it succeeds where a buffer
    // that is too small gives ERROR_MORE_DATA.
    EXPECT_EQ(code(ERROR_SUCCESS), RegQueryValueExW(key, u"v", nullptr, &type, nullptr, &size));
    EXPECT_EQ(needed, size);
    EXPECT_EQ(REG_SZ, type);

    BYTE small[25];
    // The size is set anew before each call, as the one before has left 26 in it. Without this,
    // the call would be told that 26 bytes fit into the 25 of this buffer.
    size = sizeof small;
    type = 0;
    EXPECT_EQ(code(ERROR_MORE_DATA), RegQueryValueExW(key, u"v", nullptr, &type, small, &size));
    EXPECT_EQ(needed, size);
    EXPECT_EQ(REG_SZ, type);

    BYTE exact[26];
    size = sizeof exact;
    EXPECT_EQ(code(ERROR_SUCCESS), RegQueryValueExW(key, u"v", nullptr, nullptr, exact, &size));
    // A data buffer without a size is refused, since the call could not know how much room there
    // is.
    EXPECT_EQ(code(ERROR_INVALID_PARAMETER), RegQueryValueExW(key, u"v", nullptr, nullptr, exact, nullptr));
    EXPECT_EQ(code(ERROR_FILE_NOT_FOUND),
              RegQueryValueExW(key, u"missing", nullptr, nullptr, nullptr, &size));

    // Enumerated data and names: the sizes needed, the terminator not counted in a name.
    BYTE data[4];
    // The name buffer has ample room for "v", so ERROR_MORE_DATA here can only be about the 4
    // bytes for the data.
    size = sizeof data;
    WCHAR name[8];
    DWORD length = 8;
    EXPECT_EQ(code(ERROR_MORE_DATA), RegEnumValueW(key, 0, name, &length, nullptr, nullptr, data, &size));
    EXPECT_EQ(needed, size);
    HKEY child = create(u"Software\\Sizes\\ElevenChars");
    // The name has 11 characters and needs a twelfth place for its terminator. With room for 11
    // the call fails and still reports 11, so a caller must add one to the length before trying
    // again.
    WCHAR shortName[11];
    length = 11;
    EXPECT_EQ(code(ERROR_MORE_DATA),
              RegEnumKeyExW(key, 0, shortName, &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(11u, length);
    WCHAR room[12];
    length = 12;
    EXPECT_EQ(code(ERROR_SUCCESS), RegEnumKeyExW(key, 0, room, &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(11u, length);
    // Built without a length, so this comparison also depends on the terminator having been
    // written in the twelfth place.
    EXPECT_EQ(u"ElevenChars", std::u16string(room));
    RegCloseKey(child);
    RegCloseKey(key);
}

// Subkeys and values follow different orders: subkeys are sorted by name without regard to case,
// values keep the order in which they were set.
TEST_F(Registry, EnumerationIsStableAndEnds) {
    HKEY key = create(u"Software\\Order");
    for (const char16_t* name : {u"beta", u"Alpha", u"gamma", u"Delta"})
        RegCloseKey(create((std::u16string(u"Software\\Order\\") + name).c_str()));
    for (const char16_t* name : {u"z", u"a", u"m"})
        ASSERT_EQ(code(ERROR_SUCCESS), setText(key, name, u"x"));
    // The keys were created as beta, Alpha, gamma, Delta. A sort by plain character codes would
    // put Delta before beta, since capitals come first there.
    const std::vector<std::u16string> keysInOrder = {u"Alpha", u"beta", u"Delta", u"gamma"};
    EXPECT_EQ(keysInOrder, subkeys(key));
    EXPECT_EQ(keysInOrder, subkeys(key));
    EXPECT_EQ((std::vector<std::u16string>{u"z", u"a", u"m"}), valueNames(key));

    WCHAR name[16];
    DWORD length = 16;
    // Four subkeys occupy indexes 0 to 3, so 4 is the first one past the end; for the three values
    // below it is 3.
    EXPECT_EQ(code(ERROR_NO_MORE_ITEMS),
              RegEnumKeyExW(key, 4, name, &length, nullptr, nullptr, nullptr, nullptr));
    length = 16;
    EXPECT_EQ(code(ERROR_NO_MORE_ITEMS),
              RegEnumValueW(key, 3, name, &length, nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(key);
}

// Covers handles that were closed, were never issued, or belong to a store that has since been
// closed.
TEST_F(Registry, StaleAndForeignHandlesFail) {
    HKEY key = create(u"Software\\Handles");
    ASSERT_EQ(code(ERROR_SUCCESS), RegCloseKey(key));
    DWORD size = 0;
    EXPECT_EQ(code(ERROR_INVALID_HANDLE), RegQueryValueExW(key, u"v", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(code(ERROR_INVALID_HANDLE), setText(key, u"v", u"x"));
    // A second close is an error too, so a closed handle does not quietly count as closed again.
    EXPECT_EQ(code(ERROR_INVALID_HANDLE), RegCloseKey(key));
    HKEY sub = nullptr;
    EXPECT_EQ(code(ERROR_INVALID_HANDLE), RegOpenKeyExW(key, u"x", 0, KEY_READ, &sub));
    // The failed open must leave the caller's handle null, so that nothing usable appears to have
    // been returned.
    EXPECT_EQ(nullptr, sub);
    // A made-up value, a null handle and a root that the device does not have.
    for (HKEY bogus :
         {reinterpret_cast<HKEY>(std::uintptr_t{0x12340}), static_cast<HKEY>(nullptr), HKEY_USERS})
        EXPECT_EQ(code(ERROR_INVALID_HANDLE), RegOpenKeyExW(bogus, u"Software", 0, KEY_READ, &sub));
    // Handles do not survive the store that issued them.
    HKEY open = create(u"Software\\Handles");
    port::device::close();
    std::string error;
    ASSERT_TRUE(port::device::open(folder_, &error)) << error;
    EXPECT_EQ(code(ERROR_INVALID_HANDLE), RegQueryValueExW(open, u"v", nullptr, nullptr, nullptr, &size));
    // The predefined roots stay usable after a close of their own.
    EXPECT_EQ(code(ERROR_SUCCESS), RegCloseKey(HKEY_LOCAL_MACHINE));
    EXPECT_TRUE(keyExists(u"Software\\Handles"));
}

// Deletes a key with levels below it while handles are open on its top and its deepest key, then
// creates the same path again.
TEST_F(Registry, DeletingAKeyTakesItsTreeAndStrandsItsHandles) {
    HKEY top = create(u"Software\\Tree");
    HKEY deep = create(u"Software\\Tree\\A\\B\\C");
    ASSERT_EQ(code(ERROR_SUCCESS), setText(deep, u"v", u"deep"));
    RegCloseKey(create(u"Software\\Tree\\D"));
    // The name starts with the same letters as the deleted key. It must survive, which shows that
    // the tree is found by its levels and not by comparing the start of the path.
    RegCloseKey(create(u"Software\\TreeSibling"));

    // An empty or null name would mean the root itself, and the call refuses that instead of
    // deleting it.
    EXPECT_EQ(code(ERROR_INVALID_PARAMETER), RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""));
    EXPECT_EQ(code(ERROR_INVALID_PARAMETER), RegDeleteKeyW(HKEY_LOCAL_MACHINE, nullptr));
    EXPECT_EQ(code(ERROR_FILE_NOT_FOUND), RegDeleteKeyW(top, u"Missing"));
    ASSERT_EQ(code(ERROR_SUCCESS), RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"software\\tree"));
    EXPECT_FALSE(keyExists(u"Software\\Tree"));
    EXPECT_FALSE(keyExists(u"Software\\Tree\\A\\B\\C"));
    EXPECT_TRUE(keyExists(u"Software\\TreeSibling"));

    // Handles that were open on the tree fail until they are closed, even once the path exists again.
    RegCloseKey(create(u"Software\\Tree\\A\\B\\C"));
    DWORD size = 0;
    EXPECT_EQ(code(ERROR_KEY_DELETED), RegQueryValueExW(deep, u"v", nullptr, nullptr, nullptr, &size));
    // The path of this handle exists again by now, yet the write must fail: a handle belongs to
    // the key it was opened on, not to whatever has that path later.
    EXPECT_EQ(code(ERROR_KEY_DELETED), setText(top, u"v", u"x"));
    HKEY sub = nullptr;
    EXPECT_EQ(code(ERROR_KEY_DELETED),
              RegCreateKeyExW(top, u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr));
    // Closing is the one call that still succeeds on a handle to a deleted key, so its owner can
    // release it normally.
    EXPECT_EQ(code(ERROR_SUCCESS), RegCloseKey(deep));
    EXPECT_EQ(code(ERROR_SUCCESS), RegCloseKey(top));

    HKEY fresh = create(u"Software\\Tree\\A\\B\\C");
    // The new key at the old path starts empty; the value set before the deletion must not
    // reappear.
    EXPECT_EQ(u"<missing>", queryText(fresh, u"v"));
    EXPECT_EQ(code(ERROR_SUCCESS), setText(fresh, u"v", u"x"));
    // Deletes by the other case, then again by the first one, which must find nothing left.
    EXPECT_EQ(code(ERROR_SUCCESS), RegDeleteValueW(fresh, u"V"));
    EXPECT_EQ(code(ERROR_FILE_NOT_FOUND), RegDeleteValueW(fresh, u"v"));
    RegCloseKey(fresh);
}

TEST_F(Registry, SqlLookingNamesAndValuesAreKeptVerbatim) {
    // Used as key name, value name and data. The quote and bracket would end a literal if the text
    // were pasted into a statement rather than bound to it.
    const std::u16string hostile = u"'); DROP TABLE reg_keys;--";
    // Serves as a value name and data, not as a key name, because its backslash would split a key
    // path into two levels.
    const std::u16string quotes = u"\" OR 1=1 -- %_\\";
    std::u16string path = u"Software\\" + hostile;
    HKEY key = create(path.c_str());
    ASSERT_EQ(code(ERROR_SUCCESS), setText(key, hostile.c_str(), hostile));
    ASSERT_EQ(code(ERROR_SUCCESS), setText(key, quotes.c_str(), quotes));
    RegCloseKey(key);
    ASSERT_TRUE(keyExists(u"Ident")); // the seeded keys are all still there

    HKEY again = nullptr;
    ASSERT_EQ(code(ERROR_SUCCESS), RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &again));
    EXPECT_EQ(hostile, queryText(again, hostile.c_str()));
    EXPECT_EQ(quotes, queryText(again, quotes.c_str()));
    EXPECT_EQ((std::vector<std::u16string>{hostile, quotes}), valueNames(again));
    // LIKE wildcards in a name match nothing but themselves.
    EXPECT_EQ(u"<missing>", queryText(again, u"%"));
    RegCloseKey(again);
    HKEY software = create(u"Software");
    auto names = subkeys(software);
    EXPECT_NE(std::find(names.begin(), names.end(), hostile), names.end());
    RegCloseKey(software);
}

// The body's return value decides: true commits and false rolls back, whatever the registry calls
// inside have returned.
TEST_F(Registry, TransactionsCommitWholeOrNothing) {
    using port::device::TxResult;
    EXPECT_EQ(TxResult::rolledBack, port::device::transaction([] {
                  HKEY key = create(u"Software\\Tx\\Rolled");
                  setText(key, u"v", u"x");
                  RegCloseKey(key);
                  return false;
              }));
    // Checks the level above the key as well, since creating Software\Tx\Rolled made Tx along the
    // way and both must be gone.
    EXPECT_FALSE(keyExists(u"Software\\Tx"));

    // A nested failure rolls the outer transaction back; a failed call inside does not.
    EXPECT_EQ(TxResult::rolledBack, port::device::transaction([] {
                  // This body returns true and would commit by itself; the result is rolledBack
                  // because of the nested body that returned false.
                  RegCloseKey(create(u"Software\\Tx\\Outer"));
                  EXPECT_EQ(TxResult::rolledBack, port::device::transaction([] { return false; }));
                  return true;
              }));
    EXPECT_FALSE(keyExists(u"Software\\Tx\\Outer"));
    EXPECT_EQ(TxResult::committed, port::device::transaction([] {
                  HKEY key = create(u"Software\\Tx\\Kept");
                  EXPECT_EQ(code(ERROR_FILE_NOT_FOUND), RegDeleteValueW(key, u"missing"));
                  EXPECT_EQ(code(ERROR_SUCCESS), setText(key, u"v", u"kept"));
                  RegCloseKey(key);
                  // The inner level reports committed while the outer one is still open, and the
                  // outer body passes that on as its own result.
                  return port::device::transaction([] { return true; }) == TxResult::committed;
              }));
    // Reopening makes the check read what was committed to the store, not something held by the
    // old connection.
    port::device::close();
    std::string error;
    ASSERT_TRUE(port::device::open(folder_, &error)) << error;
    HKEY key = create(u"Software\\Tx\\Kept");
    EXPECT_EQ(u"kept", queryText(key, u"v"));
    RegCloseKey(key);
}

// Another thread does not see a transaction's writes: its calls wait until the transaction has ended.
TEST_F(Registry, AnotherThreadWaitsForATransaction) {
    // Written by the reader and compared after the join, so the two threads do not touch it at the
    // same time.
    std::u16string seen;
    std::thread reader;
    EXPECT_EQ(port::device::TxResult::rolledBack, port::device::transaction([&] {
                  HKEY key = create(u"Software\\Pending");
                  setText(key, u"v", u"uncommitted");
                  RegCloseKey(key);
                  // Started while the transaction is open, with its writes already made. Reading
                  // them would give "uncommitted"; the expected "no key" needs the open to run
                  // after the rollback.
                  reader = std::thread([&] {
                      HKEY k = nullptr;
                      seen = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Pending", 0, KEY_READ, &k) ==
                                     code(ERROR_SUCCESS)
                                 ? queryText(k, u"v")
                                 : u"no key";
                      RegCloseKey(k);
                  });
                  return false;
              }));
    // The join must stay outside the transaction. Inside the body it would wait for a thread that
    // is itself waiting for the transaction to end.
    reader.join();
    EXPECT_EQ(u"no key", seen);
}

// A second process with its own connection: it writes while this one has the store open, and this one sees
// the write at once.
TEST_F(Registry, AWriteOfAnotherProcessIsSeen) {
    port::device::close(); // the child must not inherit an open connection
    // The pipe holds the child back until the parent has its own store and handle open, which
    // fixes the order of the two processes.
    int go[2];
    ASSERT_EQ(0, ::pipe(go));
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char c;
        ::close(go[1]);
        // Blocks until the parent sends its byte. The child has closed its own copy of the write
        // end, so if the parent goes away the read returns 0 and the child exits instead of
        // hanging. The exit codes 2, 3 and 4 name the step that failed, and _exit keeps the child
        // from running the test framework's and the fixture's cleanup.
        if (::read(go[0], &c, 1) != 1)
            ::_exit(2);
        std::string error;
        if (!port::device::open(folder_, &error))
            ::_exit(3);
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\FromChild", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr) != code(ERROR_SUCCESS) ||
            setText(key, u"v", u"written by the child") != code(ERROR_SUCCESS))
            ::_exit(4);
        RegCloseKey(key);
        port::device::close();
        ::_exit(0);
    }
    ::close(go[0]);
    std::string error;
    ASSERT_TRUE(port::device::open(folder_, &error)) << error;
    // Opened before the child writes, so that the new key is later looked up through a connection
    // and a handle older than the write.
    HKEY parentView = create(u"Software", HKEY_CURRENT_USER);
    ASSERT_EQ(1, ::write(go[1], "g", 1));
    ::close(go[1]);
    int status = 0;
    // Waiting for the exit ensures that the child has finished its writes and closed its store
    // before the parent looks.
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status));
    HKEY key = nullptr;
    ASSERT_EQ(code(ERROR_SUCCESS), RegOpenKeyExW(parentView, u"FromChild", 0, KEY_READ, &key));
    EXPECT_EQ(u"written by the child", queryText(key, u"v"));
    RegCloseKey(key);
    RegCloseKey(parentView);
}

TEST_F(Registry, ANewDeviceIsPrivateAndSeededOnce) {
    struct stat st {};
    ASSERT_EQ(0, ::stat(folder_.c_str(), &st));
    // Only the owner may enter the folder, and below, only the owner may read or write the store
    // file.
    EXPECT_EQ(0700u, st.st_mode & 0777);
    ASSERT_EQ(0, ::stat((folder_ + "/registry.db").c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);

    // The seed holds the identity key; a change to it survives a reopen (the seed is not applied again).
    HKEY ident = nullptr;
    ASSERT_EQ(code(ERROR_SUCCESS), RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Ident", 0, KEY_ALL_ACCESS, &ident));
    EXPECT_NE(u"<missing>", queryText(ident, u"OrigName"));
    // The new text differs from the seeded one, so applying the seed a second time would show as
    // the old name after the reopen.
    ASSERT_EQ(code(ERROR_SUCCESS), setText(ident, u"OrigName", u"renamed"));
    RegCloseKey(ident);
    port::device::close();
    std::string error;
    ASSERT_TRUE(port::device::open(folder_, &error)) << error;
    ASSERT_EQ(code(ERROR_SUCCESS), RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Ident", 0, KEY_READ, &ident));
    EXPECT_EQ(u"renamed", queryText(ident, u"OrigName"));
    RegCloseKey(ident);
    // The program creates its own settings key at start; the seed leaves it out.
    EXPECT_FALSE(keyExists(u"Software\\WTL\\Tessarine"));
    HKEY settings = nullptr;
    EXPECT_EQ(code(ERROR_FILE_NOT_FOUND),
              RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\WTL\\Tessarine", 0, KEY_READ, &settings));
}

// Calls made on a device that could not be opened.
void expectEveryCallFails() {
    HKEY key = nullptr;
    EXPECT_EQ(code(ERROR_CANTOPEN), RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Ident", 0, KEY_READ, &key));
    EXPECT_EQ(code(ERROR_CANTOPEN), RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"X", 0, nullptr, 0, KEY_ALL_ACCESS,
                                                    nullptr, &key, nullptr));
    // Neither the open nor the create above may leave a handle behind when it fails.
    EXPECT_EQ(nullptr, key);
    DWORD size = 0;
    EXPECT_EQ(code(ERROR_CANTOPEN),
              RegQueryValueExW(HKEY_LOCAL_MACHINE, u"v", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(code(ERROR_CANTOPEN), setText(HKEY_CURRENT_USER, u"v", u"x"));
    WCHAR name[8];
    DWORD length = 8;
    EXPECT_EQ(code(ERROR_CANTOPEN),
              RegEnumKeyExW(HKEY_LOCAL_MACHINE, 0, name, &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(code(ERROR_CANTOPEN), RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Ident"));
    // The result is failed and not rolledBack, so a caller can tell a store it could not use from
    // a body that declined to commit.
    EXPECT_EQ(port::device::TxResult::failed, port::device::transaction([] { return true; }));
    EXPECT_FALSE(port::device::isOpen());
}

TEST_F(Registry, AFolderThatCannotBeUsedFailsCleanly) {
    // The fixture's own device is closed first, so that the calls below cannot be answered by a
    // store that is still open.
    port::device::close();
    // A folder whose parent is missing, a path below a file, a read-only folder, a store file that is not a
    // database, and no folder at all.
    std::ofstream(root_ + "/file") << "x";
    std::filesystem::create_directory(root_ + "/readonly");
    ::chmod((root_ + "/readonly").c_str(), 0500);
    std::filesystem::create_directory(root_ + "/garbage");
    std::ofstream(root_ + "/garbage/registry.db") << std::string(4096, 'x');
    // After each refused folder the calls are tried as well, so a failed open must leave the
    // device closed and ready for the next attempt.
    for (std::string folder : {root_ + "/missing/device", root_ + "/file/device", root_ + "/readonly",
                               root_ + "/garbage", std::string()}) {
        std::string error;
        EXPECT_FALSE(port::device::open(folder, &error)) << folder;
        EXPECT_FALSE(error.empty());
        // The message has to fit on a single line, besides not being empty.
        EXPECT_EQ(std::string::npos, error.find('\n')) << error;
        expectEveryCallFails();
    }
    ::chmod((root_ + "/readonly").c_str(), 0700);
}

} // namespace
