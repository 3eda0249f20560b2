// The dump's JSON writer: what it writes must parse as JSON (checked with an independent parser), keep the
// order of members, and carry any text, however odd, through escaping as valid UTF-8.
#include "os/automation/json_writer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>

using port::automation::JsonWriter;

namespace {

nlohmann::ordered_json parsed(const JsonWriter& w) {
    EXPECT_TRUE(w.complete());
    return nlohmann::ordered_json::parse(w.text());
}

TEST(JsonWriter, NestedValuesKeepTheirOrderAndTypes) {
    for (int indent : {0, 2}) {
        JsonWriter w(indent);
        w.beginObject();
        w.member("zeta", 1);
        w.member("alpha", true);
        w.key("list");
        w.beginArray();
        w.value(u"a");
        w.beginObject();
        w.endObject();
        w.beginArray();
        w.endArray();
        w.null();
        w.endArray();
        w.member("min", std::numeric_limits<std::int64_t>::min());
        w.member("max", std::numeric_limits<std::uint64_t>::max());
        w.endObject();

        auto j = parsed(w);
        std::vector<std::string> keys;
        for (auto& [k, v] : j.items())
            keys.push_back(k);
        EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "list", "min", "max"}));
        EXPECT_EQ(j["list"].dump(), R"(["a",{},[],null])");
        EXPECT_EQ(j["min"].get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
        EXPECT_EQ(j["max"].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
    }
}

TEST(JsonWriter, EscapesEverythingThatJsonForbidsOrThatBreaksLines) {
    struct Case {
        std::u16string in;
        std::string expectedUtf8;
    };
    const Case cases[] = {
        {u"say \"hi\"", "say \"hi\""},
        {u"C:\\path\\", "C:\\path\\"},
        {u"tab\tnl\ncr\rbs\bff\f", "tab\tnl\ncr\rbs\bff\f"},
        {std::u16string(u"nul\0one\x01us\x1f", 12), std::string("nul\0one\x01us\x1f", 12)},
        {u"line\u2028para\u2029", "line\u2028para\u2029"},
        {u"caf\u00e9 \u20ac \U0001F600", "caf\u00e9 \u20ac \U0001F600"},
        // A lone surrogate cannot be written as UTF-8: it becomes U+FFFD.
        {std::u16string(1, char16_t(0xD800)) + u"x", "\uFFFDx"},
    };
    for (const Case& c : cases) {
        JsonWriter w;
        w.beginObject();
        w.member("s", std::u16string_view(c.in));
        w.endObject();
        SCOPED_TRACE(w.text());
        // Each member on its own line: nothing inside the string may end a line.
        EXPECT_EQ(std::count(w.text().begin(), w.text().end(), '\n'), 2);
        EXPECT_EQ(parsed(w)["s"].get<std::string>(), c.expectedUtf8);
    }
}

TEST(JsonWriter, MalformedUtf8InKeysAndValuesStillGivesValidJson) {
    JsonWriter w;
    w.beginObject();
    w.member("bad\xff key", std::string_view("trunc\xe2\x82"));
    w.endObject();
    auto j = parsed(w);
    ASSERT_TRUE(j.contains("bad\uFFFD key"));
    EXPECT_EQ(j["bad\uFFFD key"].get<std::string>(), "trunc\uFFFD");
}

TEST(JsonWriter, AKeyWithoutAValueBecomesNull) {
    JsonWriter w;
    w.beginObject();
    w.key("first");
    w.key("second");
    w.value(2);
    w.key("last");
    w.endObject();
    EXPECT_EQ(parsed(w).dump(), R"({"first":null,"second":2,"last":null})");
}

} // namespace
