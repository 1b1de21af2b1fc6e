#pragma once

#include <QString>

// The short, clean names the program gives downloads and playlist folders. Plain functions
// without state: callable from any thread.
namespace korvane::file_names {

constexpr int DOWNLOAD_STEM_MAX_LENGTH = 80;
constexpr int FOLDER_NAME_MAX_LENGTH = 120;
// Names tried before a download that cannot be put in place is given up.
constexpr int MAX_NAME_ATTEMPTS = 10000;

// The short file stem of a download; the full title stays in the database.
QString sanitize_download_filename(const QString& title, const QString& media_id = QString(),
                                   int max_len = DOWNLOAD_STEM_MAX_LENGTH);
// Moves a finished download to its short name in `target_folder` (beside it when empty),
// taking the first name no other file has, and returns the new resolved path. Never
// replaces a file. Throws std::runtime_error when the move fails.
QString finalize_download_path(const QString& downloaded, const QString& title, const QString& media_id = QString(),
                               const QString& target_folder = QString());
// The folder name of a playlist download.
QString sanitize_folder_name(const QString& name, int max_len = FOLDER_NAME_MAX_LENGTH);

} // namespace korvane::file_names
