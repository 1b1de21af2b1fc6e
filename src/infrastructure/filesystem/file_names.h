#pragma once

#include <QString>

// The short, clean names the program gives downloads and playlist folders. Plain functions
// without state: callable from any thread.
namespace korvane::file_names {

constexpr int DOWNLOAD_STEM_MAX_LENGTH = 80;
constexpr int FOLDER_NAME_MAX_LENGTH = 120;

// The short file stem of a download; the full title stays in the database.
QString sanitize_download_filename(const QString& title, const QString& media_id = QString(),
                                   int max_len = DOWNLOAD_STEM_MAX_LENGTH);
// Renames a finished download to its short name beside it and returns the new resolved path.
// Throws std::runtime_error when the move fails.
QString finalize_download_path(const QString& downloaded, const QString& title, const QString& media_id = QString());
// The folder name of a playlist download.
QString sanitize_folder_name(const QString& name, int max_len = FOLDER_NAME_MAX_LENGTH);

} // namespace korvane::file_names
