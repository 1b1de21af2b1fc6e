/*
 * Converts the three media library enumerations to and from their stored texts. Each has one table
 * for both directions, so what to_text() writes reads back as the same member. If a text is
 * changed here, values stored under the old one throw std::invalid_argument when read.
 */
#include "domain/media_library_enums.h"

#include "domain/enum_text.h"

namespace korvane {
namespace {

constexpr EnumTextTable<MediaLibraryMode, 3> MEDIA_LIBRARY_MODE_TEXTS{{
    {MediaLibraryMode::WATCH, "watch"},
    {MediaLibraryMode::LISTEN, "listen"},
    {MediaLibraryMode::PLAYLIST, "playlist"},
}};

constexpr EnumTextTable<PlaylistKind, 3> PLAYLIST_KIND_TEXTS{{
    {PlaylistKind::CUSTOM, "custom"},
    {PlaylistKind::FAVORITES, "favorites"},
    {PlaylistKind::WATCH_LATER, "watch_later"},
}};

constexpr EnumTextTable<MediaStorageMode, 2> MEDIA_STORAGE_MODE_TEXTS{{
    {MediaStorageMode::OFFLINE, "offline"},
    {MediaStorageMode::ONLINE, "online"},
}};

} // namespace

QString to_text(MediaLibraryMode mode) { return enum_to_text(MEDIA_LIBRARY_MODE_TEXTS, mode); }

MediaLibraryMode media_library_mode_from_text(const QString& text)
{
    // The last argument only words the exception: "unknown media library mode text: " and then the
    // text.
    return enum_from_text(MEDIA_LIBRARY_MODE_TEXTS, text, "media library mode");
}

QString to_text(PlaylistKind kind) { return enum_to_text(PLAYLIST_KIND_TEXTS, kind); }

PlaylistKind playlist_kind_from_text(const QString& text)
{
    return enum_from_text(PLAYLIST_KIND_TEXTS, text, "playlist kind");
}

QString to_text(MediaStorageMode mode) { return enum_to_text(MEDIA_STORAGE_MODE_TEXTS, mode); }

MediaStorageMode media_storage_mode_from_text(const QString& text)
{
    return enum_from_text(MEDIA_STORAGE_MODE_TEXTS, text, "media storage mode");
}

} // namespace korvane
