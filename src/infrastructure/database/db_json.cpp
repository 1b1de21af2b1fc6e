/*
 * Converts between JSON maps, their stored text and database rows. Writing walks containers
 * recursively and leaves scalars to nlohmann's dump, while reading turns unusable text into an
 * empty object instead of throwing. For example, a map holding the array 1, 2 under "a" is written
 * as {"a": [1, 2]}.
 */
#include "infrastructure/database/db_json.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

namespace korvane {
namespace {

// nlohmann's ensure_ascii escaping of scalars already matches the stored form; only
// the separators of containers differ from its compact dump, so containers are
// written here.
void write_value(const JsonMap& value, std::string& out)
{
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            if (!first)
                out += ", ";
            first = false;
            // Dumping the key as a JSON string adds its quotes and escapes. The replace handler
            // turns invalid UTF-8 into U+FFFD, where the default handler would throw.
            out += JsonMap(key).dump(-1, ' ', true, JsonMap::error_handler_t::replace);
            out += ": ";
            write_value(member, out);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first)
                out += ", ";
            first = false;
            write_value(element, out);
        }
        out += ']';
    } else {
        out += value.dump(-1, ' ', true, JsonMap::error_handler_t::replace);
    }
}

} // namespace

std::string to_db_json(const JsonMap& value)
{
    // Only a null at the top becomes {}; a null member inside a map is still written as null.
    if (value.is_null())
        return "{}";
    std::string out;
    write_value(value, out);
    return out;
}

JsonMap parse_db_json_object(const std::string& text)
{
    // With exceptions turned off, malformed text yields a discarded value, which the next check
    // catches.
    JsonMap parsed = JsonMap::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return empty_json_map();
    return parsed;
}

JsonMap row_to_json_map(const SQLite::Statement& row)
{
    JsonMap map = empty_json_map();
    for (int i = 0; i < row.getColumnCount(); ++i) {
        const SQLite::Column column = row.getColumn(i);
        // Indexing by name creates the member, or returns the existing one, so of two columns with
        // the same name the later value wins.
        JsonMap& member = map[row.getColumnName(i)];
        if (column.isInteger())
            member = column.getInt64();
        else if (column.isFloat())
            member = column.getDouble();
        else if (column.isNull())
            member = nullptr;
        else
            member = column.getString();
    }
    return map;
}

} // namespace korvane
