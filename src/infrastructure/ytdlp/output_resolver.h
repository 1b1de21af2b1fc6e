#pragma once

#include "domain/media_download_type.h"
#include "domain/user_error.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

// Finds the file a finished download really produced: merging and post-processing may
// change its extension and the engine may alter its name. Stateless: callable from any
// thread; downloads sharing a folder may see each other's files.
namespace korvane::output_resolver {

// Raised when no produced file can be found; the text lists what was searched.
class OutputNotFoundError final : public UserError {
public:
    using UserError::UserError;
};

// Lower case, with the dot.
const QStringList& media_extensions();
const QStringList& audio_output_extensions();

// An existing regular file of more than 0 bytes whose extension suits the media type
// (any media extension for video, an audio extension for audio).
bool is_valid_output(const QString& path, MediaDownloadType media_type);

// The produced file in storage form; throws OutputNotFoundError. When no candidate is
// found the newest valid file of the folder is taken; with `written_since` (the moment the
// download started) a file not written since then is never taken, so a lookup that fails
// cannot hand an earlier download's file to this one, which would then be renamed.
QString resolve_downloaded_file(const nlohmann::json& info, const QString& output_dir, const QString& prepared_filepath,
                                MediaDownloadType media_type,
                                const std::optional<QDateTime>& written_since = std::nullopt);

// The video id of a YouTube watch URL or short link; empty for anything else.
QString extract_youtube_video_id(const QString& url);

} // namespace korvane::output_resolver
