#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// Reading yt-dlp's JSON records and the names of the files it writes.
namespace korvane::record_text {

// A member that is there and not null (yt-dlp writes null for values it does not know),
// or null when the record is not an object or has no such member.
const nlohmann::json* member(const nlohmann::json& record, const char* key);

// A value as text: strings as they are, numbers written out; anything else is empty.
QString text_of(const nlohmann::json& value);

// A member as text; missing, null and non-text members all read as empty text.
QString text(const nlohmann::json& record, const char* key);

// The path without its last extension, as a file name's extension is understood
// everywhere in the program: the dot must be in the last component (after '/' or '\') and
// not lead it, so ".hidden" and "folder.d/file" keep theirs.
QString without_last_extension(const QString& path);

} // namespace korvane::record_text
