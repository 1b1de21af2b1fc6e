#pragma once

#include <nlohmann/json.hpp>

namespace korvane {

// Maps of text to JSON value keep their member order: the stored form and the
// progress panel both depend on it.
using JsonMap = nlohmann::ordered_json;

inline JsonMap empty_json_map() { return JsonMap::object(); }

} // namespace korvane
