// Base64Codec: encoding, size and decoding.
#include "xml/base64_codec.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace {

// Converts bytes to base64 text and back, keeping the latest result in one buffer that the codec
// owns and reuses. Both directions work out the size first, grow the buffer if needed, then fill
// it. Decoding maps characters to classes through a table built at compile time, and decodeInto
// consumes them in groups of four, checking the capacity before it stores a byte. Its result is 0
// for an error, 1 for truncated text and 2 for a complete decode.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// 18 groups make a line of 72 characters from 54 bytes; the 54 in encodedLength has to change
// along with this.
constexpr int kGroupsPerLine = 18;

// What a character is to the decoder: 0-63 a value, or one of these.
constexpr int kPadding = 64;
constexpr int kSkipped = 65;
constexpr int kEnd = 66;
constexpr int kIllegal = 67;

struct DecodeTable {
    std::uint8_t classes[256] = {};
    constexpr DecodeTable() {
        // Illegal is the default, so it must be filled in first; the steps below then overwrite
        // the accepted characters.
        for (auto& c : classes)
            c = kIllegal;
        for (int i = 0; i < 64; ++i)
            classes[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
        classes[static_cast<unsigned char>('=')] = kPadding;
        for (unsigned char c : {'\t', '\n', '\r', ' '})
            classes[c] = kSkipped;
        classes[0] = kEnd;
    }
};
constexpr DecodeTable kDecode;

int classOf(XmlChar c) {
    // The table has 256 entries, so a wider character such as 0x0141 must be turned away before
    // indexing.
    return c > 0xFF ? kIllegal : kDecode.classes[c];
}

// The next significant character's class; skipped characters are passed over, the end is not passed.
int nextClass(const XmlChar*& p) {
    for (;;) {
        int c = classOf(*p);
        if (c == kSkipped) {
            ++p;
            continue;
        }
        // Staying on the terminator means a further call returns kEnd again instead of reading
        // beyond the text.
        if (c != kEnd)
            ++p;
        return c;
    }
}

void setCode(XmlError* code, XmlError value) {
    if (code != nullptr)
        *code = value;
}

} // namespace

Base64Codec::~Base64Codec() {
    std::free(buffer_);
}

// Only grows, and discards the old contents, so a pointer returned earlier may be invalid after
// this. On failure the buffer is null and the capacity 0, which callers test for.
void Base64Codec::reserve(std::size_t bytes) {
    if (bytes <= capacity_)
        return;
    std::free(buffer_);
    buffer_ = std::malloc(bytes);
    capacity_ = buffer_ != nullptr ? bytes : 0;
}

int Base64Codec::encodedLength(int byteCount, bool formatted) {
    if (byteCount < 0)
        byteCount = 0;
    // Counted in 64 bits: above about 1.6 GB of input the length no longer fits an int, and such a text is
    // refused rather than given a wrapped length.
    std::int64_t n = byteCount;
    // Rounds up to whole groups and adds the terminator: 4 bytes give (3 / 3) * 4 + 5 = 9, that is
    // 8 characters and the zero. For 0 bytes the division truncates to 0 and the result is 5.
    std::int64_t length = ((n - 1) / 3) * 4 + 5;
    if (formatted)
        length += n / 54;
    return length <= std::numeric_limits<int>::max() ? static_cast<int>(length) : 0;
}

// Null input is encoded as empty text. The returned text belongs to the codec and lasts until a
// later encode or decode reuses the buffer.
const XmlChar* Base64Codec::encode(const std::uint8_t* bytes, int byteCount, bool formatted) {
    if (bytes == nullptr || byteCount < 0)
        byteCount = 0;
    int length = encodedLength(byteCount, formatted);
    if (length == 0)
        return nullptr;
    reserve(static_cast<std::size_t>(length) * sizeof(XmlChar));
    if (buffer_ == nullptr)
        return nullptr;
    auto* out = static_cast<XmlChar*>(buffer_);
    int groups = byteCount / 3;
    const std::uint8_t* p = bytes;
    // Splits 24 bits into four values of six: 0x4D 0x61 0x6E becomes 19, 22, 5, 46, written
    // "TWFu".
    for (int g = 0; g < groups; ++g, p += 3) {
        *out++ = static_cast<XmlChar>(kAlphabet[p[0] >> 2]);
        *out++ = static_cast<XmlChar>(kAlphabet[((p[0] << 4) & 63) | (p[1] >> 4)]);
        *out++ = static_cast<XmlChar>(kAlphabet[((p[1] << 2) & 63) | (p[2] >> 6)]);
        *out++ = static_cast<XmlChar>(kAlphabet[p[2] & 63]);
        // A full last line gets its line end too, so 54 bytes produce 73 characters, matching the
        // n / 54 in encodedLength.
        if (formatted && (g + 1) % kGroupsPerLine == 0)
            *out++ = u'\n';
    }
    // The loop has left p at the one or two bytes remaining. Their missing low bits are zero: a
    // lone 0x4D gives 19 and 16, written "TQ==".
    int rest = byteCount - groups * 3;
    if (rest == 1) {
        *out++ = static_cast<XmlChar>(kAlphabet[p[0] >> 2]);
        *out++ = static_cast<XmlChar>(kAlphabet[(p[0] & 3) << 4]);
        *out++ = u'=';
        *out++ = u'=';
    } else if (rest == 2) {
        *out++ = static_cast<XmlChar>(kAlphabet[p[0] >> 2]);
        *out++ = static_cast<XmlChar>(kAlphabet[((p[0] << 4) & 63) | (p[1] >> 4)]);
        *out++ = static_cast<XmlChar>(kAlphabet[(p[1] & 15) << 2]);
        *out++ = u'=';
    }
    *out = 0;
    return static_cast<const XmlChar*>(buffer_);
}

int Base64Codec::decodedSize(const XmlChar* text, XmlError* code) {
    setCode(code, XmlNoError);
    if (text == nullptr)
        return 0;
    long count = 0;
    const XmlChar* last = text; // just past the last significant character
    for (const XmlChar* p = text; *p != 0; ++p) {
        int c = classOf(*p);
        if (c == kIllegal) {
            setCode(code, XmlErrBase64IllegalCharacter);
            return 0;
        }
        if (c != kSkipped) {
            ++count;
            last = p + 1;
        }
    }
    // Padding still counts here, and an odd length is just a warning: the size is worked out all
    // the same.
    if (count % 4 != 0)
        setCode(code, XmlWarnBase64Length);
    if (count == 0)
        return 0;
    // The padding at the end carries no bytes. Line ends and spaces after it are skipped like anywhere else:
    // base64 in XML text often ends with a line end.
    for (const XmlChar* p = last; p > text;) {
        int c = classOf(*--p);
        if (c == kSkipped)
            continue;
        if (c != kPadding)
            break;
        --count;
    }
    // "TQ==" has 2 characters left after the padding, giving 2 * 3 / 4 = 1 byte; "TWE=" has 3,
    // giving 2.
    return static_cast<int>(count * 3 / 4);
}

// Capacity should be the exact decoded size, because padding counts as a proper end only when the
// destination is full: "TQ==" returns 2 with a capacity of 1, but 1 with a capacity of 3.
int Base64Codec::decodeInto(const XmlChar* text, std::uint8_t* destination, int capacity, XmlError* code,
                            int* written) {
    setCode(code, XmlNoError);
    int p = 0;
    // Every exit goes through here, so the number of bytes stored is reported even after an error.
    auto finish = [&](int result, XmlError value, int stored) {
        if (value != XmlNoError)
            setCode(code, value);
        if (written != nullptr)
            *written = stored;
        return result;
    };
    if (text == nullptr)
        return finish(2, XmlNoError, 0);
    const XmlChar* s = text;
    for (;;) {
        int first = nextClass(s);
        if (first == kIllegal)
            return finish(0, XmlErrBase64IllegalCharacter, p);
        if (first == kEnd)
            return finish(2, XmlNoError, p);
        if (first == kPadding)
            return p == capacity ? finish(2, XmlNoError, p) : finish(1, XmlWarnBase64Truncated, p);

        int second = nextClass(s);
        if (second == kPadding || second == kEnd)
            return finish(1, XmlWarnBase64Truncated, p);
        if (second == kIllegal)
            return finish(0, XmlErrBase64IllegalCharacter, p);
        // Tested after the character checks, so an illegal character is reported in preference to
        // a full destination.
        if (p == capacity)
            return finish(0, XmlErrBase64BufferTooSmall, p);
        destination[p] = static_cast<std::uint8_t>((first << 2) | ((second >> 4) & 3));

        int third = nextClass(s);
        if (third == kIllegal)
            return finish(0, XmlErrBase64IllegalCharacter, p + 1);
        if (third == kEnd)
            return finish(1, XmlWarnBase64Truncated, p + 1);
        // With the destination full after one byte, padding ends the decode at once and the rest
        // of the text is not read.
        if (p + 1 == capacity)
            return third == kPadding ? finish(2, XmlNoError, p + 1)
                                     : finish(0, XmlErrBase64BufferTooSmall, p + 1);
        // Padding with room left means more was expected: "TQ==TWFu" is sized at 6 bytes but stops
        // here after 1.
        if (third == kPadding)
            return finish(1, XmlWarnBase64Truncated, p + 1);
        // The cast drops the bits already stored in the previous byte: 22 and 5 give 352 | 1 =
        // 353, which is kept as 0x61.
        destination[p + 1] = static_cast<std::uint8_t>((second << 4) | ((third >> 2) & 15));

        int fourth = nextClass(s);
        if (fourth == kIllegal)
            return finish(0, XmlErrBase64IllegalCharacter, p + 2);
        if (fourth == kEnd)
            return finish(1, XmlWarnBase64Truncated, p + 2);
        if (p + 2 == capacity)
            return fourth == kPadding ? finish(2, XmlNoError, p + 2)
                                      : finish(0, XmlErrBase64BufferTooSmall, p + 2);
        if (fourth == kPadding)
            return finish(1, XmlWarnBase64Truncated, p + 2);
        destination[p + 2] = static_cast<std::uint8_t>((third << 6) | fourth);
        // Advances only after a whole group, which is why the exits above report p + 1 or p + 2.
        p += 3;
    }
}

// Null is returned for text that holds no bytes as well as for failures.
const std::uint8_t* Base64Codec::decode(const XmlChar* text, int* size, XmlError* code) {
    int expected = decodedSize(text, code);
    if (size != nullptr)
        *size = expected;
    if (expected == 0)
        return nullptr;
    // The spare byte is not offered to decodeInto, which needs the exact size to judge the
    // padding.
    reserve(static_cast<std::size_t>(expected) + 1);
    if (buffer_ == nullptr)
        return nullptr;
    auto* bytes = static_cast<std::uint8_t*>(buffer_);
    int written = 0;
    // Resets the code, so a length warning from the sizing step gives way to the outcome of
    // decoding. Truncated text is not a failure here: the bytes before the break are returned.
    if (decodeInto(text, bytes, expected, code, &written) == 0) {
        if (size != nullptr)
            *size = 0;
        return nullptr;
    }
    // The size is what was actually decoded, which is less than expected when the text is truncated.
    if (size != nullptr)
        *size = written;
    return bytes;
}
