// The one JSON writer: whatever bytes a string holds, what it writes is
// valid JSON in UTF-8.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/JsonWriter.h"
#include "core/Utf8.h"

namespace {

// FirstInvalidUtf8 gives the offset of the first byte that begins no valid sequence, or npos. A
// sequence cut short at the end is reported at its lead byte (offset 2 in "ab" plus two bytes).
// Overlong forms, surrogates and values past the largest code point are rejected at their first
// byte.
TEST(Utf8, TheFirstByteThatIsNotUtf8IsFound) {
    struct Case {
        const char* label;
        std::string text;
        size_t first;  // npos: valid
    };
    const size_t valid = std::string::npos;
    const Case cases[] = {
        {"ASCII", "plain", valid},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5", valid},
        {"a Latin-1 byte", "h\xFFx", 1},
        {"a lone continuation byte", "ab\x80", 2},
        {"cut short at the end", "ab\xE2\x82", 2},
        {"an overlong slash", "\xC0\xAF", 0},
        {"an overlong three-byte form", "\xE0\x80\xAF", 0},
        {"a surrogate", "\xED\xA0\x80", 0},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0},
        {"the largest code point", "\xF4\x8F\xBF\xBF", valid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(FirstInvalidUtf8(c.text), c.first);
    }
    // ValidUtf8 swaps each bad byte for the same three-byte sequence. The lone byte at offset 1
    // and each of the two bytes left cut short at the end give three such sequences in all, while
    // valid text comes back unchanged.
    EXPECT_EQ(ValidUtf8("h\xFFx\xE2\x82"), "h\xEF\xBF\xBDx\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(ValidUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
}

TEST(JsonWriter, WritesValidJsonWhateverTheStringsHold) {
    JsonWriter json;
    json.BeginObject().Key("name").String("h\xFFx \"quoted\"\n\x01");
    json.Key("none").String(static_cast<const char*>(nullptr)).Key("empty").StringOrNull("");
    json.Key("line").PositiveOrNull(0).Key("id").Int(-3).Key("ok").Bool(true);
    json.Key("nan").Number(std::numeric_limits<double>::quiet_NaN()).Key("tenth").Float(0.1f);
    json.Key("time").Number(1.23456789012, 3);
    EXPECT_FALSE(json.Complete());
    json.EndObject();
    EXPECT_TRUE(json.Complete());
    EXPECT_EQ(json.Text(),
              "{\"name\":\"h\xEF\xBF\xBDx \\\"quoted\\\"\\n\\u0001\",\"none\":null,\"empty\":null,\"line\":null,"
              "\"id\":-3,\"ok\":true,\"nan\":null,\"tenth\":0.1,\"time\":1.234}");
}

}  // namespace
