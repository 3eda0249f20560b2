// The value readers.
#include "xml_test_util.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

TEST(XmlValueReaders, Integers) {
    struct Case {
        const XmlChar* text;
        long expected;
    } cases[] = {
        {u"42", 42},
        {u"  -17xyz", -17},
        {u"+8", 8},
        {u"abc", 0},
        {u"\t\n 5 6", 5},
        {u"-", 0},
        {u"99999999999", INT_MAX},
        {u"-99999999999", INT_MIN},
    };
    // The fallback -1 is none of the expected values, so a reader that wrongly returned it would
    // be noticed. Text without digits gives 0; the fallback is for null and empty text.
    for (const Case& c : cases)
        EXPECT_EQ(xmlReadInt(c.text, -1), c.expected) << xmltest::utf8(c.text);
    EXPECT_EQ(xmlReadInt(nullptr, 7), 7);
    EXPECT_EQ(xmlReadInt(u"", 7), 7);
    // These limits assume a 64-bit long.
    EXPECT_EQ(xmlReadLong(u"-9223372036854775808", 0), LONG_MIN);
    EXPECT_EQ(xmlReadLong(u"99999999999999999999", 0), LONG_MAX);
    EXPECT_EQ(xmlReadLong(u"", 3), 3);
    // The 8-bit reader wraps where the int reader saturates: 300 - 256 = 44.
    EXPECT_EQ(xmlReadInt8(u"300", 0), 44);
    EXPECT_EQ(xmlReadInt8(u"-1", 0), -1);
    EXPECT_EQ(xmlReadInt8(nullptr, 9), 9);
}

TEST(XmlValueReaders, FloatingPointAndText) {
    struct Case {
        const XmlChar* text;
        double expected;
    } cases[] = {
        {u" 2.5e3", 2500.0},
        {u"-0.125 m", -0.125},
        {u"x", 0.0},
        // One sign at most.
        {u"--5", 0.0},
        {u"+-5", 0.0},
        {u"-+5", 0.0},
        {u"+5", 5.0},
        // Beyond the range of a double: too large saturates, too small is zero.
        {u"1e400", HUGE_VAL},
        {u"-1e400", -HUGE_VAL},
        {u"123456789e999", HUGE_VAL},
        {u"1e-400", 0.0},
        {u"0.000001e-330", 0.0},
    };
    // Here too the fallback, 9, is not an expected value. The last row is 1e-336, far below the
    // smallest positive double, about 4.9e-324.
    for (const Case& c : cases)
        EXPECT_EQ(xmlReadDouble(c.text, 9), c.expected) << xmltest::utf8(c.text);
    EXPECT_DOUBLE_EQ(xmlReadDouble(u"", 9), 9.0);
    EXPECT_DOUBLE_EQ(xmlReadDouble(nullptr, 1.5), 1.5);
    const XmlChar* empty = u"";
    // Compares pointers: an empty text is a value here and comes back itself, while the number
    // readers replace it with the fallback.
    EXPECT_EQ(xmlReadText(empty, u"d"), empty);
    EXPECT_EQ(xmltest::utf8(xmlReadText(nullptr, u"d")), "d");
}

} // namespace
