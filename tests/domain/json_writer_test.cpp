/*
 * Compares the streaming JsonWriter with the JSON library's own dump of the same tree. A recursive
 * helper walks a tree and replays it as writer calls, and take() then hands over the text for
 * comparison at several indents. A second test uses one writer twice to show that take() leaves it
 * ready for a new document.
 */
#include "domain/json_map.h"
#include "domain/json_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace korvane {
namespace {

// Writes a tree through the writer, member by member, the way a caller streams it.
void write(JsonWriter& writer, const JsonMap& json)
{
    if (json.is_object()) {
        writer.begin_object();
        for (const auto& [name, member] : json.items()) {
            // The key must come directly before its value; the recursive call below may write a
            // whole nested object as that value.
            writer.key(name);
            write(writer, member);
        }
        writer.end_object();
    } else if (json.is_array()) {
        writer.begin_array();
        for (const JsonMap& member : json)
            write(writer, member);
        writer.end_array();
    } else if (json.is_string()) {
        writer.value(json.get<std::string>());
    } else if (json.is_number_float()) {
        // Tested before is_number(), which is also true for floats. In the other order 0.1 would
        // be read as an integer and written as 0.
        writer.value(json.get<double>());
    } else if (json.is_number()) {
        writer.value(json.get<std::int64_t>());
    } else {
        // What remains is taken to be a boolean. A null in the tree would land here and
        // get<bool>() would throw, so the cases hold none.
        writer.value(json.get<bool>());
    }
}

std::string every_ascii_byte()
{
    std::string text;
    // Covers bytes 1 to 127: control characters, the quote, the backslash and DEL. It stops before
    // 0x80 because such a byte alone is not valid UTF-8, and dump() throws on that.
    for (int byte = 1; byte < 0x80; ++byte)
        text += static_cast<char>(byte);
    return text;
}

// The streamed text must be the tree's own dump, byte for byte: scripts and the
// reference comparisons read it as it was.
TEST(JsonWriter, WritesWhatTheTreeDumps)
{
    // Empty containers appear alone, nested, and followed by a sibling, since they print as {} or
    // [] with no line break inside while the comma after them still has to come. The numbers
    // include -0.0, the smallest denormal and both ends of int64.
    const JsonMap cases[] = {
        JsonMap::object(),
        JsonMap::array(),
        JsonMap("plain"),
        JsonMap(std::int64_t{-42}),
        JsonMap(1734355200.123456),
        JsonMap(true),
        JsonMap{{"groups", JsonMap::array()}, {"files_processed", 0}, {"interrupted", false}},
        JsonMap{{"empty_object", JsonMap::object()}, {"empty_array", JsonMap::array()}, {"after", "x"}},
        JsonMap::array({JsonMap::array(), JsonMap::array({1, 2}), JsonMap::object(), JsonMap{{"a", JsonMap::array()}}}),
        JsonMap{{"control and quotes", every_ascii_byte()},
                {"utf-8", "caf\xc3\xa9 \xf0\x9f\x8e\xb5 \xef\xbf\xbd"},
                {"key \"quoted\"\n", "\\"},
                {"", ""}},
        JsonMap{{"numbers",
                 JsonMap::array({0.0, -0.0, 0.1, 1e-7, 1e300, -2.5, 123456789012.0, 5e-324,
                                 std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()})}},
        JsonMap{{"groups",
                 JsonMap::array(
                     {JsonMap{{"group_id", "hash_0123456789ab"},
                              {"files", JsonMap::array({JsonMap{
                                            {"path", "/a/b c.txt"}, {"size", 1024}, {"modified", 1700000000.5}}})}}})}},
    };
    // An indent of 0 is not the compact form: dump(0) still breaks lines but puts no spaces before
    // them.
    for (const int indent : {2, 4, 0}) {
        for (const JsonMap& json : cases) {
            JsonWriter writer(indent);
            write(writer, json);
            EXPECT_EQ(writer.take(), json.dump(indent)) << json.dump();
        }
    }
}

TEST(JsonWriter, StartsOverAfterTake)
{
    // The default indent is 2, as the expected texts show.
    JsonWriter writer;
    writer.begin_array();
    writer.value(1);
    writer.end_array();
    EXPECT_EQ(writer.take(), "[\n  1\n]");
    writer.begin_object();
    writer.key("k");
    // A literal converts to bool more readily than to std::string, so the quoted "v" expected
    // below also shows that the writer takes it as text.
    writer.value("v");
    writer.end_object();
    // No comma and no bracket is left over from the first document.
    EXPECT_EQ(writer.take(), "{\n  \"k\": \"v\"\n}");
}

} // namespace
} // namespace korvane
