/*
 * Checks the JSON text kept in database columns, which to_db_json writes and parse_db_json_object
 * reads. One table of cases drives both directions through StoredJsonForm, so each stored text is
 * tested as output and as input. The ParseDbJsonObject tests add input that to_db_json would not
 * write: broken text and non-objects read as an empty object, and compact text keeps its member
 * order.
 */
#include "infrastructure/database/db_json.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// name also becomes part of the test name, so it may hold only letters, digits and underscores.
struct StoredFormCase {
    const char* name;
    JsonMap value;
    const char* stored;
};

// GoogleTest finds this by argument-dependent lookup and then shows a failing case by its name
// instead of its bytes.
void PrintTo(const StoredFormCase& c, std::ostream* os) { *os << c.name; }

class StoredJsonForm : public ::testing::TestWithParam<StoredFormCase> {};

TEST_P(StoredJsonForm, WritesTheStoredText) { EXPECT_EQ(to_db_json(GetParam().value), GetParam().stored); }

TEST_P(StoredJsonForm, ReadsBackTheSameMap)
{
    const JsonMap& value = GetParam().value;
    // A null map is stored as {} and cannot be told from an empty one afterwards, so that case
    // expects the empty map back.
    const JsonMap expected = value.is_null() ? empty_json_map() : value;
    EXPECT_EQ(parse_db_json_object(GetParam().stored), expected);
}

// Inserts members in the order written, which the expected texts depend on. A value is itself a
// JsonMap, so calls can be nested.
JsonMap ordered(std::initializer_list<std::pair<const char*, JsonMap>> members)
{
    JsonMap map = empty_json_map();
    for (const auto& [key, value] : members)
        map[key] = value;
    return map;
}

// Stored text is pure ASCII, with a space after each colon and comma. A character beyond U+FFFF
// becomes a surrogate pair: 0x1F600 - 0x10000 = 0xF600, whose upper bits 0x3D give d83d and lower
// ten bits 0x200 give de00. 2.0 keeps its fraction so that it reads back as a real.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredJsonForm,
    ::testing::Values(
        StoredFormCase{"empty", empty_json_map(), "{}"}, StoredFormCase{"absent", JsonMap(), "{}"},
        StoredFormCase{"insertion_order", ordered({{"zeta", 1}, {"alpha", 2}, {"mid", 3}}),
                       R"({"zeta": 1, "alpha": 2, "mid": 3})"},
        StoredFormCase{
            "scalars",
            ordered({{"t", true},
                     {"f", false},
                     {"n", nullptr},
                     {"neg", -7},
                     {"big", 5000000000LL},
                     {"real", 1.5},
                     {"whole_real", 2.0}}),
            R"({"t": true, "f": false, "n": null, "neg": -7, "big": 5000000000, "real": 1.5, "whole_real": 2.0})"},
        StoredFormCase{"nested",
                       ordered({{"list", JsonMap::array({1, "x", JsonMap::array(), empty_json_map()})},
                                {"obj", ordered({{"b", JsonMap::array({ordered({{"k", "v"}, {"a", 1}})})}})}}),
                       R"({"list": [1, "x", [], {}], "obj": {"b": [{"k": "v", "a": 1}]}})"},
        StoredFormCase{"latin_and_cjk", ordered({{"name", "caf\u00e9 \u65e5\u672c"}}),
                       R"({"name": "caf\u00e9 \u65e5\u672c"})"},
        StoredFormCase{"beyond_bmp", ordered({{"emoji", "\U0001F600"}}), R"({"emoji": "\ud83d\ude00"})"},
        StoredFormCase{"non_ascii_key", ordered({{"\u00fcber", 1}}), R"({"\u00fcber": 1})"},
        StoredFormCase{"escapes", ordered({{"s", "a\"b\\c/d\n\t\r\b\f\x01\x1f\x7f"}}),
                       R"({"s": "a\"b\\c/d\n\t\r\b\f\u0001\u001f\u007f"})"}),
    [](const ::testing::TestParamInfo<StoredFormCase>& info) { return std::string(info.param.name); });

TEST(ParseDbJsonObject, AnythingButAnObjectReadsAsEmpty)
{
    for (const char* text : {"", "not json", "{\"a\": ", "[1, 2]", "42", "\"text\"", "null"}) {
        const JsonMap parsed = parse_db_json_object(text);
        // Checked besides empty(), because a null value counts as empty too.
        EXPECT_TRUE(parsed.is_object()) << text;
        EXPECT_TRUE(parsed.empty()) << text;
    }
}

TEST(ParseDbJsonObject, AcceptsCompactTextAndKeepsMemberOrder)
{
    // z before a and y before b run against the alphabet, so a map that sorts its keys would fail
    // here.
    const JsonMap parsed = parse_db_json_object(R"({"z":1,"a":{"y":2,"b":3}})");
    EXPECT_EQ(to_db_json(parsed), R"({"z": 1, "a": {"y": 2, "b": 3}})");
}

} // namespace
} // namespace korvane
