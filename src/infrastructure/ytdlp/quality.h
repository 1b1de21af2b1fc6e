#pragma once

#include "domain/entities/media_quality_option.h"

#include <QString>
#include <QVector>

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

// The quality choices of one media item, read from the engine's information record, and
// the option a chosen quality becomes once FFmpeg's state at download time is known.
// Stateless: callable from any thread.
namespace korvane::quality {

// The height of one engine format: "height" when present and not 0, else the number after
// the "x" of "resolution"; none otherwise.
std::optional<int> format_height(const nlohmann::json& format);
// "vcodec" present, not empty and not "none".
bool is_video_format(const nlohmann::json& format);

// Video heights from lowest to highest, then "Audio Only". Asks once whether FFmpeg works.
QVector<MediaQualityOption> build_qualities_from_info(const nlohmann::json& info);
QVector<MediaQualityOption> build_qualities_from_info(const nlohmann::json& info, bool ffmpeg_available);

// The option to download with (none when the quality cannot be downloaded) and a message
// for the user (none when there is nothing to say).
using ResolvedQuality = std::pair<std::optional<MediaQualityOption>, std::optional<QString>>;
ResolvedQuality resolve_quality_for_download(const MediaQualityOption& quality,
                                             const QVector<MediaQualityOption>& available);
ResolvedQuality resolve_quality_for_download(const MediaQualityOption& quality,
                                             const QVector<MediaQualityOption>& available, bool ffmpeg_available);

} // namespace korvane::quality
