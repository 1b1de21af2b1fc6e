#pragma once

#include "domain/user_error.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

// Makes a downloaded video usable in desktop editors: an MP4 with H.264 video and AAC
// audio. Runs FFprobe and FFmpeg through the child-process helper on the calling thread.
namespace korvane::premiere_compat {

// Raised when the caller's cancel test ended a running transcode.
class NormalizationCancelled final : public UserError {
public:
    NormalizationCancelled() : UserError(QStringLiteral("Download cancelled.")) {}
};

// Lower-case codec names of the first stream of the specifier ("v:0", "a:0"); none when
// the stream is missing or cannot be read. Never throws.
std::optional<QString> probe_codec(const QString& path, const QString& stream_specifier);

bool is_compatible_video_codec(const std::optional<QString>& codec);
bool is_compatible_audio_codec(const std::optional<QString>& codec);

// The path of an editor-ready MP4 holding the download: the source itself when it already
// is one, else the transcoded file under the source's name with ".mp4" (the source is
// removed). While the transcode runs, `cancel_check` returning true ends FFmpeg, removes
// the half-written "{stem}.premiere.mp4" and throws NormalizationCancelled (the source
// stays); `pause_check` returning true holds FFmpeg stopped. Throws UserError otherwise.
QString ensure_editor_compatible_mp4(const QString& source_path, const std::function<bool()>& cancel_check = {},
                                     const std::function<bool()>& pause_check = {});

// True when the engine's own record of the download already shows an editor-ready file at
// `path`: an ".mp4" that the record names as its output, with H.264 ("avc1", "avc", "h264")
// video and AAC ("mp4a", "aac") audio. The engine took those codecs from the streams it
// fetched and merged, so probing the file could only agree.
bool record_is_editor_ready(const nlohmann::json& record, const QString& path);

} // namespace korvane::premiere_compat
