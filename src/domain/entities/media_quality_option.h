#pragma once

#include "domain/media_download_type.h"

#include <QMetaType>
#include <QString>

#include <optional>

namespace korvane {

// One quality the user may pick for a download ("720p", "Audio Only") and the engine
// format selector that fetches it. A value: two options with equal fields are equal.
struct MediaQualityOption {
    QString label;
    // Pixels; none for audio.
    std::optional<int> height;
    QString format_selector;
    MediaDownloadType media_type = MediaDownloadType::VIDEO;
    // The selector may merge separate streams, or the result needs FFmpeg post-processing.
    bool requires_ffmpeg = false;

    // The label behind a note or camera symbol, as lists show it.
    QString display_text() const;
    QString plain_text() const { return label; }

    bool operator==(const MediaQualityOption& other) const;
    bool operator!=(const MediaQualityOption& other) const { return !(*this == other); }
};

} // namespace korvane

Q_DECLARE_METATYPE(korvane::MediaQualityOption)
