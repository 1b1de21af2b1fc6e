#pragma once

#include "domain/json_map.h"

#include <QString>

#include <string>

namespace korvane {

// A path as text records keep it (the maps passed between threads, database rows): the
// bytes that name the file. On Linux a name need not be UTF-8; the QString of such a name
// holds each stray byte as a lone surrogate (see file_name_codec), which the way to UTF-8
// would turn into '?', and the path would no longer find its file. A record is therefore
// not always valid UTF-8: show it through readable_text() after path_from_record(), and
// never write it into JSON text.
std::string path_record(const QString& path);
QString path_from_record(const std::string& record);
// The path a map keeps under `key`; empty when it holds none.
QString path_in(const JsonMap& map, const char* key);

} // namespace korvane
