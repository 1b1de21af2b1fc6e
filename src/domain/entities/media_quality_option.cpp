/*
 * Builds the list text of a quality option and compares options field by field.
 */
#include "domain/entities/media_quality_option.h"

namespace korvane {

QString MediaQualityOption::display_text() const
{
    const QString symbol =
        media_type == MediaDownloadType::AUDIO ? QStringLiteral("\U0001F3B5") : QStringLiteral("\U0001F3A5");
    return symbol + QLatin1Char(' ') + label;
}

// Heights compare as optionals: two absent heights match, but an absent one differs from 720.
bool MediaQualityOption::operator==(const MediaQualityOption& other) const
{
    return label == other.label && height == other.height && format_selector == other.format_selector
           && media_type == other.media_type && requires_ffmpeg == other.requires_ffmpeg;
}

} // namespace korvane
