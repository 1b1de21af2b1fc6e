/*
 * Converts the download type to and from its stored text through one table, so both directions
 * agree; an unknown text throws std::invalid_argument.
 */
#include "domain/media_download_type.h"

#include "domain/enum_text.h"

namespace korvane {
namespace {

constexpr EnumTextTable<MediaDownloadType, 2> MEDIA_DOWNLOAD_TYPE_TEXTS{{
    {MediaDownloadType::VIDEO, "video"},
    {MediaDownloadType::AUDIO, "audio"},
}};

} // namespace

QString to_text(MediaDownloadType type) { return enum_to_text(MEDIA_DOWNLOAD_TYPE_TEXTS, type); }

MediaDownloadType media_download_type_from_text(const QString& text)
{
    return enum_from_text(MEDIA_DOWNLOAD_TYPE_TEXTS, text, "media download type");
}

} // namespace korvane
