// The value readers.
#include "xml_test_util.h"

#include <gtest/gtest.h>

#include <climits>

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
    for (const Case& c : cases)
        EXPECT_EQ(xmlReadInt(c.text, -1), c.expected) << xmltest::utf8(c.text);
    EXPECT_EQ(xmlReadInt(nullptr, 7), 7);
    EXPECT_EQ(xmlReadInt(u"", 7), 7);
    EXPECT_EQ(xmlReadLong(u"-9223372036854775808", 0), LONG_MIN);
    EXPECT_EQ(xmlReadLong(u"99999999999999999999", 0), LONG_MAX);
    EXPECT_EQ(xmlReadLong(u"", 3), 3);
    EXPECT_EQ(xmlReadInt8(u"300", 0), 44);
    EXPECT_EQ(xmlReadInt8(u"-1", 0), -1);
    EXPECT_EQ(xmlReadInt8(nullptr, 9), 9);
}

TEST(XmlValueReaders, FloatingPointAndText) {
    EXPECT_DOUBLE_EQ(xmlReadDouble(u" 2.5e3", 0), 2500.0);
    EXPECT_DOUBLE_EQ(xmlReadDouble(u"-0.125 m", 0), -0.125);
    EXPECT_DOUBLE_EQ(xmlReadDouble(u"x", 9), 0.0);
    EXPECT_DOUBLE_EQ(xmlReadDouble(u"", 9), 9.0);
    EXPECT_DOUBLE_EQ(xmlReadDouble(nullptr, 1.5), 1.5);
    const XmlChar* empty = u"";
    EXPECT_EQ(xmlReadText(empty, u"d"), empty);
    EXPECT_EQ(xmltest::utf8(xmlReadText(nullptr, u"d")), "d");
}

} // namespace
