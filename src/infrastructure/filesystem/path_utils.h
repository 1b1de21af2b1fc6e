#pragma once

#include <QString>

// Path forms shared by the file tools, the downloader and the player. Plain functions without state: callable from any
// thread.
namespace korvane::path_utils {

// The extended-length form (\\?\C:\..., \\?\UNC\server\share\...) that lets Windows calls
// pass the 260-character limit. Elsewhere the path is returned unchanged.
QString to_long_path(const QString& path);
// Back from the extended-length form, made absolute with links resolved.
QString from_long_path(const QString& path);
// The form in which media paths are stored and compared: that of from_long_path.
QString normalize_path_for_storage(const QString& path);
// The file URI of the stored form, as the player takes it.
QString path_to_vlc_mrl(const QString& path);
// The path as handed to child processes (the extended-length form on Windows).
QString path_for_subprocess(const QString& path);
// Expands a leading "~" (alone or before a separator) to the home folder; nothing else changes.
QString normalize_path(const QString& path);

// A hidden temporary output name beside the source, made unique by a random token; nothing
// is created on disk.
QString make_temp_output_path(const QString& source, const QString& extension);
// True for a file name that make_temp_output_path gives (the name alone, no folder).
bool is_temp_output_name(const QString& file_name);

// Windows' path rules as pure text, so that they are the same, and tested, on every system.
// `absolute_windows_path` is absolute and resolved; forward slashes count as backslashes.
QString windows_long_path_text(const QString& absolute_windows_path);
// Trims, removes the \\?\ prefix and turns \\?\UNC\ back into \\; does not resolve.
QString windows_from_long_path_text(const QString& path);
// The file URI (RFC 8089) of an absolute path: a drive path (C:\a), a network path
// (\\server\share\a) or a POSIX path (/a). Throws std::invalid_argument for a relative path.
QString file_uri_text(const QString& absolute_path);

} // namespace korvane::path_utils
