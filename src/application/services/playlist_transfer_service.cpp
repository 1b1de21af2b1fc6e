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
            entry.location = QDir::toNativeSeparators(base.relativeFilePath(*local.path));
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
    const QDir base = QFileInfo(file_path).absoluteDir();

    ImportResult result;
    for (const m3u_playlist::Entry& entry : m3u_playlist::parse(file.readAll())) {
        MediaItem source;
        source.title = entry.title;
        source.duration = entry.duration > 0 ? entry.duration : 0;
        try {
            if (is_web_address(entry.location)) {
                source.url = entry.location;
            } else {
                const QString path = local_path_of(entry.location, base);
                if (!QFileInfo(path).isFile())
                    throw UserError(QStringLiteral("File not found"));
                source.filepath = path_utils::normalize_path_for_storage(path);
                source.url = entry.page_url.isEmpty() ? *source.filepath : entry.page_url;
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
