#pragma once

#include <QString>

// Path forms, short names and the pre-flight checks shared by the file tools, the
// downloader and the player. Plain functions without state: callable from any thread.
namespace korvane::path_utils {

// The answer of a check: `message` is empty exactly when `ok` is true.
struct CheckResult {
    bool ok = false;
    QString message;
};

constexpr int DOWNLOAD_STEM_MAX_LENGTH = 80;
constexpr int FOLDER_NAME_MAX_LENGTH = 120;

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

// The short file stem of a download; the full title stays in the database.
QString sanitize_download_filename(const QString& title, const QString& media_id = QString(),
                                   int max_len = DOWNLOAD_STEM_MAX_LENGTH);
// Renames a finished download to its short name beside it and returns the new resolved path.
// Throws std::runtime_error when the move fails.
QString finalize_download_path(const QString& downloaded, const QString& title, const QString& media_id = QString());
// The folder name of a playlist download.
QString sanitize_folder_name(const QString& name, int max_len = FOLDER_NAME_MAX_LENGTH);
// A hidden temporary output name beside the source, made unique by a random token; nothing
// is created on disk.
QString make_temp_output_path(const QString& source, const QString& extension);

CheckResult check_file_readable(const QString& path);
// Creates the folder when missing, then writes and removes a probe file in it.
CheckResult check_dir_writable(const QString& path);
// Free space of the volume holding the path; having exactly `required_bytes` free is enough.
CheckResult check_free_space(const QString& path, qint64 required_bytes);
// Moves `source` onto `target`. The old target is kept as a backup until the new file is in
// place, and restored if anything fails; the source never survives a failure.
CheckResult safe_replace_file(const QString& source, const QString& target);

// Windows' path rules as pure text, so that they are the same, and tested, on every system.
// `absolute_windows_path` is absolute and resolved; forward slashes count as backslashes.
QString windows_long_path_text(const QString& absolute_windows_path);
// Trims, removes the \\?\ prefix and turns \\?\UNC\ back into \\; does not resolve.
QString windows_from_long_path_text(const QString& path);
// The file URI (RFC 8089) of an absolute path: a drive path (C:\a), a network path
// (\\server\share\a) or a POSIX path (/a). Throws std::invalid_argument for a relative path.
QString file_uri_text(const QString& absolute_path);

} // namespace korvane::path_utils
