#pragma once

#include <QString>

// The hidden names our own half-made files carry while a tool writes them. They are never
// the user's files: no walk offers them as sources, and a later run may remove the ones
// their writer left behind.
namespace korvane::temporary_names {

// ".korvane_compress_<token>.<ext>", beside the file being compressed.
inline constexpr char COMPRESS_PREFIX[] = ".korvane_compress_";
// ".korvane_move_<pid>_<token>.part", beside a file being copied across volumes.
inline constexpr char MOVE_PREFIX[] = ".korvane_move_";
inline constexpr char MOVE_SUFFIX[] = ".part";
// ".korvane_download_<digest>", the folder a download is made in, inside its target folder.
inline constexpr char DOWNLOAD_FOLDER_PREFIX[] = ".korvane_download_";

// True for a file name (not a path) that one of our tools uses for a file under way.
bool is_temporary(const QString& file_name);

// True for a folder name (not a path) that holds one of our downloads under way.
bool is_temporary_folder(const QString& folder_name);

// A fresh partial name for a move made by this process.
QString new_move_partial_name();

// The process that made a partial name of a move, or 0 when the name carries none (an
// older form, or not a partial name at all).
qint64 move_partial_owner(const QString& file_name);

} // namespace korvane::temporary_names
