#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Which video encoders the local FFmpeg offers, the best of them, and FFmpeg's version.
// Each answer is computed once and cached for the run; the caches are shared by all
// threads and guarded by one lock.
namespace korvane::encoder_selector {

// Pure readers of FFmpeg's output, kept apart so they can be tested on captured text.
QStringList parse_encoder_listing(const QByteArray& output);
QString parse_ffmpeg_version(const QByteArray& output);

QStringList detect_encoders(const std::optional<QString>& ffmpeg_path = std::nullopt);
QStringList get_supported_encoders(const std::optional<QString>& ffmpeg_path = std::nullopt);
std::optional<QString> select_best_encoder(const std::optional<QString>& ffmpeg_path = std::nullopt);
std::optional<QString> get_selected_encoder();
QString get_ffmpeg_version(const std::optional<QString>& ffmpeg_path = std::nullopt);
QStringList build_video_encoder_args(const QString& encoder_name, int crf, const QString& preset,
                                     const QString& video_bitrate = QStringLiteral("1500k"));

// Fills the caches when FFmpeg is available; the version probe and the encoder listing
// run side by side.
void warm_encoder_cache();
void reset_encoder_cache();

} // namespace korvane::encoder_selector
