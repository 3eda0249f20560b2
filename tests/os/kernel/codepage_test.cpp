/*
 * Checks the code page conversions and the wide formatter against literal expected results,
 * including the error codes left by refused calls. Conversions go through both the Win32-style
 * calls, which take explicit lengths and buffers, and the port:: helpers, which work on whole
 * strings. The formatter is checked through formatW for its text and through wsprintfW and
 * _snwprintf for their buffer limits. The ANSI code page is state shared by the tests, so the one
 * that changes it must put CP_1252 back.
 */
#include "os/kernel/codepage.h"
#include "os/kernel/kernel.h"
#include "os/kernel/wformat.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

struct AnsiCase {
    const char* bytes;
    std::u16string wide;
};

TEST(CodePage, Windows1252MapsTheHighRangeAndRoundTrips) {
    const AnsiCase cases[] = {
        {"plain", u"plain"},
        {"\x80 \x85 \x99", u"\u20AC \u2026 \u2122"},
        {"caf\xE9", u"caf\u00E9"},
        // Unassigned bytes survive as the C1 controls of the same value.
        {"\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(port::ansiToWide(c.bytes, CP_1252), c.wide) << c.bytes;
        EXPECT_EQ(port::wideToAnsi(c.wide, CP_1252), c.bytes) << c.bytes;
    }
}

TEST(CodePage, SizesTerminatorsAndShortBuffers) {
    // -1 counts the terminator; 0 asks for the size.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
    // Filled with ones so that the comparison below holds only if the call itself wrote the
    // terminator.
    WCHAR buf[4] = {1, 1, 1, 1};
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, buf, 4), 4);
    EXPECT_EQ(std::u16string(buf), u"abc");

    WCHAR small[2];
    SetLastError(0);
    // An explicit length of 3 counts no terminator, so three units are needed and two are offered:
    // the result is 0, not a partial count.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, small, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, 3, buf, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(MultiByteToWideChar(12345, 0, "a", 1, buf, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(CodePage, Utf8StrictAndLenient) {
    // 0xC3 opens a two-byte UTF-8 sequence, and the length of 2 passed below ends the input before
    // its second byte. Strict mode refuses the whole input; lenient mode yields "a" and one
    // U+FFFD.
    const char bad[] = "a\xC3";
    WCHAR buf[8];
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bad, 2, buf, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, bad, 2, buf, 8), 2);
    EXPECT_EQ(buf[1], u'\uFFFD');
    EXPECT_EQ(port::ansiToWide("\xF0\x9F\x98\x80", CP_UTF8), u"\U0001F600");
    EXPECT_EQ(port::wideToAnsi(u"\U0001F600", CP_UTF8), "\xF0\x9F\x98\x80");
}

TEST(CodePage, UnmappableCharactersUseTheDefaultOnce) {
    BOOL used = FALSE;
    char out[8] = {};
    // One default character for a whole surrogate pair.
    int n = WideCharToMultiByte(CP_1252, 0, u"a\U0001F600b\u4E2D", 5, out, 8, nullptr, &used);
    // The five input units are a, the two surrogate halves, b and U+4E2D; the pair shrinks to one
    // byte, which leaves four.
    EXPECT_EQ(n, 4);
    EXPECT_EQ(std::string(out, 4), "a?b?");
    EXPECT_TRUE(used);
    // UTF-8 refuses a default character, as the platform does.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, out, 8, "?", nullptr), 0);
}

TEST(CodePage, AnsiCodePageIsADeviceSetting) {
    EXPECT_EQ(GetACP(), CP_1252);
    ASSERT_TRUE(port::setAnsiCodePage(CP_UTF8));
    EXPECT_EQ(port::ansiToWide("caf\xC3\xA9"), u"caf\u00E9");
    // A refused code page must leave the current setting alone, hence the check for CP_UTF8 after
    // it.
    EXPECT_FALSE(port::setAnsiCodePage(932));
    EXPECT_EQ(GetACP(), CP_UTF8);
    // Restores the value expected at the top of this test; without it, later default conversions
    // in the same process would read bytes as UTF-8.
    ASSERT_TRUE(port::setAnsiCodePage(CP_1252));
}

// The formatter runs while the case array is being built, so both strings are finished before the
// loop compares them.
struct FormatCase {
    std::u16string expected;
    std::u16string actual;
};

TEST(WideFormat, Conversions) {
    const FormatCase cases[] = {
        {u"name=value", port::formatW(u"%s=%s", u"name", u"value")},
        {u"narrow caf\u00E9", port::formatW(u"%S %hs", "narrow", "caf\xE9")},
        {u"[  42][42  ][0042][-042]", port::formatW(u"[%4d][%-4d][%04d][%04d]", 42, 42, 42, -42)},
        {u"-7 4294967295 ff FF", port::formatW(u"%i %u %x %X", -7, 0xFFFFFFFFu, 255u, 255u)},
        {u"0x80042009", port::formatW(u"0x%08X", 0x80042009u)},
        {u"c=x 100%", port::formatW(u"c=%c 100%%", u'x')},
        {u"[ab][   ab]", port::formatW(u"[%.2s][%5.2s]", u"abcdef", u"abc")},
        {u"(null)", port::formatW(u"%s", static_cast<const WCHAR*>(nullptr))},
        {u"%q kept", port::formatW(u"%q kept")},
        {u"[  x]", port::formatW(u"[%*s]", 3, u"x")},
        // l is 32 bits wide, as the port's LONG and DWORD: a 64-bit read would see garbage above them.
        {u"-5 4294967295 ffffffff -3",
         port::formatW(u"%ld %lu %lx %li", LONG{-5}, DWORD{0xFFFFFFFF}, DWORD{0xFFFFFFFF}, LONG{-3})},
        // A negative "*" precision is no precision; a negative "*" width aligns left.
        {u"[abc][x  ]", port::formatW(u"[%.*s][%*s]", -1, u"abc", -3, u"x")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

// Every width and precision stops at the same bound, from digits or from the arguments, INT_MIN included;
// nothing reaches the allocator large enough to throw.
TEST(WideFormat, WidthsAndPrecisionsAreCappedAlike) {
    // The cap applies to a field's width and, separately, to its precision, in UTF-16 units.
    constexpr std::size_t kCap = 4096;
    const std::u16string fields[] = {
        port::formatW(u"%*d", INT_MIN, 7),        port::formatW(u"%*d", INT_MAX, 7),
        port::formatW(u"%99999999999d", 7),       port::formatW(u"%-*s", INT_MAX, u"x"),
        port::formatW(u"%*c", INT_MIN + 1, u'c'), port::formatW(u"%0*X", INT_MAX, 0xABu),
    };
    for (const std::u16string& f : fields)
        EXPECT_EQ(f.size(), kCap);
    // INT_MIN has no positive counterpart in int, so the width cannot be had by plain negation; it
    // must still count as negative and align left.
    EXPECT_EQ(fields[0].substr(0, 2), u"7 "); // INT_MIN: left aligned
    EXPECT_EQ(fields[1].substr(kCap - 2), u" 7");
    // Longer than the cap, at 4196 units, so that the capped precision and not the end of the text
    // decides the length.
    const std::u16string longText(kCap + 100, u'y');
    EXPECT_EQ(port::formatW(u"%.*s", INT_MAX, longText.c_str()).size(), kCap);
    EXPECT_EQ(port::formatW(u"%.99999999999s", longText.c_str()).size(), kCap);
    WCHAR buf[1100];
    // The field is 4096 units wide, but wsprintfW stops at 1023 plus a terminator, which fits in
    // the 1100 units of buf.
    EXPECT_EQ(wsprintfW(buf, u"%*s", INT_MAX, u"x"), 1023);
    EXPECT_EQ(_snwprintf(buf, 8, u"%*s", INT_MIN, u"x"), -1);
}

TEST(WideFormat, BufferLimits) {
    WCHAR buf[4];
    // Three characters and the terminator fill the four units exactly.
    EXPECT_EQ(_snwprintf(buf, 4, u"%s", u"abc"), 3);
    EXPECT_EQ(std::u16string(buf), u"abc");
    EXPECT_EQ(_snwprintf(buf, 4, u"%s", u"abcdef"), -1);
    // On overflow all four units hold text and no terminator follows, so the string must be built
    // with an explicit length.
    EXPECT_EQ(std::u16string(buf, 4), u"abcd");

    std::u16string longText(2000, u'x');
    WCHAR big[1100];
    EXPECT_EQ(wsprintfW(big, u"%s", longText.c_str()), 1023);
    EXPECT_EQ(big[1023], 0);
}

} // namespace
