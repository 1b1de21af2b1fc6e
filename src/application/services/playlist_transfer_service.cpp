#include "application/services/playlist_transfer_service.h"

#include "domain/user_error.h"
#include "infrastructure/filesystem/path_utils.h"
#include "infrastructure/media/m3u_playlist.h"
#include "infrastructure/media/media_source_rules.h"
#include "infrastructure/platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <exception>

namespace korvane {
namespace {

bool is_web_address(const QString& text)
{
    const QString scheme = QUrl(text).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// A local location of the file, as an absolute path: "file:" URLs decoded, relative
// paths read against the playlist file's folder.
QString local_path_of(const QString& location, const QDir& base)
{
    if (location.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return media_source::file_url_to_local_path(location, platform::is_windows());
    QString path = location;
    if (!platform::is_windows())
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(base.absoluteFilePath(path));
}

// How an exported file is named in the playlist: relative to it where a reader gets the
// same name back, else as a "file:" URL, which keeps every character. A name a line would
// not hold as it is: one that starts with "#" (a comment), has space at either end
// (lines are trimmed), a backslash outside Windows (read as a separator there) or a
// character that is no text.
QString location_for(const QString& file, const QDir& base)
{
    const QString relative = base.relativeFilePath(file);
    const bool plain = !relative.startsWith(QLatin1Char('#')) && relative == relative.trimmed()
                       && (platform::is_windows() || !relative.contains(QLatin1Char('\\')))
                       && std::none_of(relative.cbegin(), relative.cend(), [](QChar c) {
                              return c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar::ReplacementCharacter;
                          });
    if (plain)
        return QDir::toNativeSeparators(relative);
    return QString::fromUtf8(QUrl::fromLocalFile(file).toEncoded(QUrl::FullyEncoded));
}

} // namespace

PlaylistTransferService::PlaylistTransferService(MediaLibraryService& library) : _library(library) {}

int PlaylistTransferService::export_playlist(std::int64_t playlist_id, const QString& file_path) const
{
    const std::optional<MediaPlaylist> playlist = _library.get_playlist(playlist_id);
    if (!playlist)
        throw UserError(QStringLiteral("Playlist not found."));
    const QDir base = QFileInfo(file_path).absoluteDir();
    std::vector<m3u_playlist::Entry> entries;
    for (const MediaItem& item : _library.list_playlist_items(playlist_id, playlist->scope)) {
        m3u_playlist::Entry entry;
        entry.title = item.title;
        entry.duration = item.duration > 0 ? item.duration : -1;
        const media_source::LocalFile local = media_source::resolve_local_file(item.filepath.value_or(QString()));
        if (local.found) {
            entry.location = location_for(*local.path, base);
            if (item.url != *local.path)
                entry.page_url = item.url;
        } else {
            entry.location = item.url;
        }
        entries.push_back(std::move(entry));
    }
    QSaveFile file(file_path);
    if (!file.open(QIODevice::WriteOnly))
        throw UserError(QStringLiteral("Could not write %1: %2").arg(file_path, file.errorString()));
    file.write(m3u_playlist::write(entries));
    if (!file.commit())
        throw UserError(QStringLiteral("Could not write %1: %2").arg(file_path, file.errorString()));
    return static_cast<int>(entries.size());
}

PlaylistTransferService::ImportResult PlaylistTransferService::import_playlist(std::int64_t playlist_id,
                                                                               const QString& file_path)
{
    const std::optional<MediaPlaylist> playlist = _library.get_playlist(playlist_id);
    if (!playlist)
        throw UserError(QStringLiteral("Playlist not found."));
    QFile file(file_path);
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("Could not read %1: %2").arg(file_path, file.errorString()));
    if (file.size() > m3u_playlist::MAX_FILE_BYTES)
        throw UserError(QStringLiteral("%1 is larger than %2 MB: not a playlist")
                            .arg(file_path)
                            .arg(m3u_playlist::MAX_FILE_BYTES / (qint64{1024} * 1024)));
    const QDir base = QFileInfo(file_path).absoluteDir();
    // .m3u8 is UTF-8 by name; a plain .m3u is in the code page of the system that wrote it.
    const bool utf8 = QFileInfo(file_path).suffix().compare(QLatin1String("m3u"), Qt::CaseInsensitive) != 0;
    const m3u_playlist::Parsed parsed =
        m3u_playlist::parse(file.read(m3u_playlist::MAX_FILE_BYTES),
                            utf8 ? m3u_playlist::Encoding::UTF8 : m3u_playlist::Encoding::LOCAL_8BIT);

    ImportResult result;
    for (const QString& problem : parsed.problems)
        result.failures.append(file_path + QStringLiteral(", ") + problem);
    for (const m3u_playlist::Entry& entry : parsed.entries) {
        MediaItem source;
        source.title = entry.title;
        source.duration = entry.duration > 0 ? entry.duration : 0;
        try {
            if (is_web_address(entry.location)) {
                source.url = entry.location;
            } else {
                // Only an audio or video file, by its name and its content: a playlist
                // must not make an entry of /etc/shadow or a device.
                const MediaItem local = _library.local_file_item(local_path_of(entry.location, base));
                source.filepath = local.filepath;
                source.url = entry.page_url.isEmpty() ? *source.filepath : entry.page_url;
                if (source.title.isEmpty())
                    source.title = local.title;
                if (source.channel.isEmpty())
                    source.channel = local.channel;
                // The playlist's own figures stand; the file's fill what it left out.
                if (source.duration <= 0)
                    source.duration = local.duration;
            }
            if (source.title.isEmpty())
                source.title = QFileInfo(QUrl(entry.location).path()).completeBaseName();
            result.added.push_back(_library.add_item_to_playlist(source, playlist_id, playlist->scope));
        } catch (const std::exception& error) {
            result.failures.append(entry.location + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        }
    }
    return result;
}

} // namespace korvane
