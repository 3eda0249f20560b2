// The value readers.
#include "xml/xml_values.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

namespace {

bool isSpace(XmlChar c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

long long readInteger(const XmlChar* p, long long lowest, long long highest) {
    while (isSpace(*p))
        ++p;
    bool negative = false;
    if (*p == u'+' || *p == u'-')
        negative = *p++ == u'-';
    // Accumulated as a negative number so that the lowest value of the range fits.
    long long value = 0;
    bool saturated = false;
    for (; *p >= u'0' && *p <= u'9'; ++p) {
        int digit = *p - u'0';
        if (value < (std::numeric_limits<long long>::min() + digit) / 10) {
            saturated = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (!negative) {
        if (saturated || value < -highest)
            return highest;
        return -value;
    }
    if (saturated || value < lowest)
        return lowest;
    return value;
}

// A number too large or too small for a double: too large saturates to infinity, as the C library's reader
// gives it, and too small becomes zero. The two are told apart by the decimal exponent of the first
// significant digit.
double outOfRange(const char* begin, const char* end) {
    long long exponent = 0;
    long long digitsBeforePoint = 0;
    long long leadingZerosAfterPoint = 0;
    bool point = false;
    bool significant = false;
    const char* p = begin;
    for (; p < end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            point = true;
        } else if (*p != '0' || significant) {
            significant = true;
            if (!point)
                ++digitsBeforePoint;
        } else if (point) {
            ++leadingZerosAfterPoint;
        }
    }
    if (p < end) {
        ++p;
        bool negativeExponent = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        for (; p < end && *p >= '0' && *p <= '9'; ++p)
            exponent = std::min<long long>(exponent * 10 + (*p - '0'), 1LL << 40);
        if (negativeExponent)
            exponent = -exponent;
    }
    long long magnitude = exponent + (digitsBeforePoint > 0 ? digitsBeforePoint : -leadingZerosAfterPoint);
    return magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

} // namespace

int xmlReadInt(const XmlChar* text, int fallback) {
    if (text == nullptr || text[0] == 0)
        return fallback;
    return static_cast<int>(
        readInteger(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

long xmlReadLong(const XmlChar* text, long fallback) {
    if (text == nullptr || text[0] == 0)
        return fallback;
    return static_cast<long>(
        readInteger(text, std::numeric_limits<long>::min(), std::numeric_limits<long>::max()));
}

std::int8_t xmlReadInt8(const XmlChar* text, std::int8_t fallback) {
    if (text == nullptr || text[0] == 0)
        return fallback;
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(xmlReadInt(text, 0) & 0xFF));
}

double xmlReadDouble(const XmlChar* text, double fallback) {
    if (text == nullptr || text[0] == 0)
        return fallback;
    const XmlChar* p = text;
    while (isSpace(*p))
        ++p;
    // Numbers are ASCII; the characters that can belong to one are narrowed and handed to from_chars, which
    // does not depend on the locale.
    std::string narrow;
    bool negative = false;
    if (*p == u'+' || *p == u'-')
        negative = *p++ == u'-';
    for (; *p != 0 && *p < 128 && narrow.size() < 512; ++p) {
        char c = static_cast<char>(*p);
        bool part = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-' ||
                    (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!part)
            break;
        narrow.push_back(c);
    }
    // One sign at most: from_chars would take a second one as the number's own.
    if (narrow.empty() || narrow[0] == '-' || narrow[0] == '+')
        return 0.0;
    double value = 0;
    auto result = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    if (result.ec == std::errc::invalid_argument)
        return 0.0;
    if (result.ec == std::errc::result_out_of_range)
        value = outOfRange(narrow.data(), result.ptr);
    return negative ? -value : value;
}

const XmlChar* xmlReadText(const XmlChar* text, const XmlChar* fallback) {
    return text != nullptr ? text : fallback;
}
