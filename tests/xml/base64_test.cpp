// Base64: encoding with and without lines, sizes, decoding and its codes.
#include "xml_test_util.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

using xmltest::utf8;

namespace {

// Checks Base64Codec first against known texts and then against itself. The encode tests compare
// exact output and buffer lengths, the decode tests check three results that vary separately
// (pointer, size and code), and the last test feeds encoded text back through decode. The static
// length and size functions are tested beside the members that return data. bytesOf turns a
// literal into the bytes that encode takes.
std::vector<std::uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(XmlBase64, Encodes) {
    Base64Codec codec;
    EXPECT_EQ(utf8(codec.encode(bytesOf("abc").data(), 3, false)), "YWJj");
    const std::uint8_t ff[] = {0xFF, 0xFE};
    // 0xFF splits into 111111 and 11 padded with zeros to 110000, so one byte gives two letters
    // and two pads.
    EXPECT_EQ(utf8(codec.encode(ff, 1, false)), "/w==");
    EXPECT_EQ(utf8(codec.encode(ff, 2, false)), "//4=");
    EXPECT_EQ(utf8(codec.encode(nullptr, 0, false)), "");
    // The length counts the terminator: 3 bytes need 4 characters plus 1, 4 bytes need 8 plus 1.
    // Zero bytes still reserve one group, so the answer is 5 and not 1.
    EXPECT_EQ(Base64Codec::encodedLength(0, false), 5);
    EXPECT_EQ(Base64Codec::encodedLength(3, false), 5);
    EXPECT_EQ(Base64Codec::encodedLength(4, false), 9);
}

// Above about 1.6 GB of input the length does not fit an int: it is refused, never wrapped, and encode fails
// before it reads a byte.
TEST(XmlBase64, RefusesLengthsBeyondAnInt) {
    // 1610612733 bytes are 536870911 groups, or 2147483644 characters plus the terminator. One
    // more byte starts another group and passes INT_MAX.
    EXPECT_EQ(Base64Codec::encodedLength(1610612733, false), 2147483645);
    EXPECT_EQ(Base64Codec::encodedLength(1610612734, false), 0);
    // Without lines this would fit, at 2120000001; the line ends push it over the limit.
    EXPECT_EQ(Base64Codec::encodedLength(1590000000, true), 0);
    EXPECT_EQ(Base64Codec::encodedLength(INT_MAX, false), 0);
    Base64Codec codec;
    const std::uint8_t few[3] = {1, 2, 3};
    EXPECT_EQ(codec.encode(few, INT_MAX, false), nullptr);
    EXPECT_EQ(utf8(codec.encode(few, 3, false)), "AQID");
}

TEST(XmlBase64, EncodesLinesOf72) {
    Base64Codec codec;
    std::vector<std::uint8_t> data(55);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    // Copying into a string keeps this result for the comparison after the second encode.
    std::u16string full = codec.encode(data.data(), 54, true);
    EXPECT_EQ(full.size(), 73u);
    EXPECT_EQ(full.find(u'\n'), 72u);
    EXPECT_EQ(Base64Codec::encodedLength(54, true), 74);
    std::u16string more = codec.encode(data.data(), 55, true);
    // The 54 bytes fill one line of 72 and its line end, 73 in all; the last byte adds a group of
    // 4 but no line end, because its line is not full.
    EXPECT_EQ(more.size(), 77u);
    EXPECT_EQ(more.substr(0, 73), full);
    EXPECT_EQ(more.substr(75), u"==");
}

// The result field says whether decode returns a pointer. It can't be derived from the code: a
// warning comes with bytes for "YWJ" but with null for "Y", whose 6 bits fill no byte.
struct DecodeCase {
    const char16_t* text;
    int size;
    std::string bytes;
    XmlError code;
    bool result;
};

TEST(XmlBase64, Decodes) {
    const DecodeCase cases[] = {
        {u"YW Jj\n", 3, "abc", XmlNoError, true},
        {u"YWJ", 2, "ab", XmlWarnBase64Truncated, true},
        {u"YW?j", 0, "", XmlErrBase64IllegalCharacter, false},
        {u"Y", 0, "", XmlWarnBase64Length, false},
        {u"QQ==", 1, "A", XmlNoError, true},
        {u"QQ", 1, "A", XmlWarnBase64Truncated, true},
        {u"", 0, "", XmlNoError, false},
        {u"YWJj\u00E9", 0, "", XmlErrBase64IllegalCharacter, false},
        {u"YWJj\u0160", 0, "", XmlErrBase64IllegalCharacter, false},
        // Padding followed by a line end, as base64 in a document often ends: the size counts only real
        // bytes, so that no byte past the decoded ones is handed out.
        {u"QQ==\r\n", 1, "A", XmlNoError, true},
        {u"YWJjZA==\n", 4, "abcd", XmlNoError, true},
    };
    for (const DecodeCase& c : cases) {
        Base64Codec codec;
        // Neither start value occurs in the table, so an output that decode leaves unset fails the
        // case.
        int size = -1;
        XmlError code = XmlErrNoXmlData;
        const std::uint8_t* out = codec.decode(c.text, &size, &code);
        EXPECT_EQ(out != nullptr, c.result) << utf8(c.text);
        EXPECT_EQ(code, c.code) << utf8(c.text);
        EXPECT_EQ(size, c.size) << utf8(c.text);
        if (out != nullptr) {
            EXPECT_EQ(std::string(out, out + size), c.bytes) << utf8(c.text);
        }
    }
}

TEST(XmlBase64, DecodedSize) {
    XmlError code = XmlNoError;
    // Three letters carry 18 bits, which hold 2 whole bytes. The warning here differs from the one
    // decode gives for the same text.
    EXPECT_EQ(Base64Codec::decodedSize(u"YWJ", &code), 2);
    EXPECT_EQ(code, XmlWarnBase64Length);
    EXPECT_EQ(Base64Codec::decodedSize(u"YWJjZA==", &code), 4);
    EXPECT_EQ(code, XmlNoError);
    EXPECT_EQ(Base64Codec::decodedSize(u"YW?j", &code), 0);
    EXPECT_EQ(code, XmlErrBase64IllegalCharacter);
}

TEST(XmlBase64, DecodeIntoChecksTheRoom) {
    std::uint8_t out[4] = {};
    XmlError code = XmlNoError;
    // The result is not a byte count: three bytes here and one byte for "QQ==" both give 2, while
    // 0 comes with the error code.
    EXPECT_EQ(Base64Codec::decodeInto(u"YWJj", out, 3, &code), 2);
    EXPECT_EQ(code, XmlNoError);
    EXPECT_EQ(Base64Codec::decodeInto(u"YWJj", out, 2, &code), 0);
    EXPECT_EQ(code, XmlErrBase64BufferTooSmall);
    // Six letters carry 4 bytes, one more than the stated room, although the array itself could
    // hold them.
    EXPECT_EQ(Base64Codec::decodeInto(u"YWJjYQ", out, 3, &code), 0);
    EXPECT_EQ(code, XmlErrBase64BufferTooSmall);
    EXPECT_EQ(Base64Codec::decodeInto(u"QQ==", out, 1, &code), 2);
    EXPECT_EQ(Base64Codec::decodeInto(u"=", out, 0, &code), 2);
    EXPECT_EQ(Base64Codec::decodeInto(u"=", out, 1, &code), 1);
    EXPECT_EQ(code, XmlWarnBase64Truncated);
}

TEST(XmlBase64, RoundTripsEveryLength) {
    Base64Codec encoder;
    Base64Codec decoder;
    std::vector<std::uint8_t> data(300);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 131 + 17);
    // Tests 0 to 120 one by one, which covers the full lines at 54 and 108, then 157, 194, 231 and
    // 268.
    for (int n = 0; n <= 300; n += (n < 120 ? 1 : 37)) {
        for (bool formatted : {false, true}) {
            std::u16string text = encoder.encode(data.data(), n, formatted);
            int size = -1;
            XmlError code = XmlErrNoXmlData;
            const std::uint8_t* out = decoder.decode(text.c_str(), &size, &code);
            ASSERT_EQ(size, n);
            EXPECT_EQ(code, XmlNoError);
            // For n = 0 decode returns null, so there is nothing to compare.
            if (n > 0) {
                EXPECT_TRUE(std::equal(out, out + n, data.begin())) << n;
            }
        }
    }
}

} // namespace
