#pragma once

#include "domain/json_map.h"

#include <string>

namespace SQLite {
class Statement;
}

namespace korvane {

// The one writer of map-valued columns. The stored text must stay byte-identical to
// what earlier builds wrote: members in insertion order, ", " between members and
// elements, ": " after keys, no indentation, and every non-ASCII character as a
// lower-case \uXXXX escape (surrogate pairs beyond the BMP). A null map is an absent
// map and is stored as {}.
std::string to_db_json(const JsonMap& value);

// Readers accept any valid JSON object; anything else (empty, malformed, an array or a
// scalar) reads as the empty object so one damaged cell never hides a whole row.
JsonMap parse_db_json_object(const std::string& text);

// The current row of a statement as a map with one member per selected column under
// the column's name. Values stay as stored: JSON columns remain JSON text.
JsonMap row_to_json_map(const SQLite::Statement& row);

} // namespace korvane
