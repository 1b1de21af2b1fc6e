/*
 * Decides how a text given as a media source is played. resolve_playback_source tries a preferred
 * local file, then filters the address, then looks for a local file named by the address itself,
 * and only then asks the stream resolver. Its outcome is a PlaybackSource with either a source or
 * a message for the user. to_vlc_mrl turns a source into the form libVLC takes, and the file URL
 * and scheme helpers are shared by both paths.
 */
#include "infrastructure/media/media_source_rules.h"

#include "infrastructure/filesystem/path_utils.h"
#include "infrastructure/platform/platform.h"

#include <QFileInfo>
#include <QUrl>

#include <exception>
#include <stdexcept>

namespace korvane::media_source {
namespace {

bool starts_with_ci(const QString& text, const char* prefix)
{
    return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

// Text that does not parse gives an empty scheme. A drive path such as "C:/x" gives "c", which the
// web check rejects.
QString scheme_of(const QString& text)
{
    // Tolerant, as a stream address with a raw space is still a web address.
    const QUrl url(text);
    return url.isValid() ? url.scheme().toLower() : QString();
}

bool is_web_scheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

bool is_plausible_media_url(const QString& text)
{
    const QString value = text.trimmed();
    // The drive check below reads the characters at positions 1 and 2 and relies on this minimum
    // length.
    if (value.size() < 4)
        return false;
    // Error reports pasted or passed along by mistake are not addresses.
    if (starts_with_ci(value, "directshowplayerservice") || starts_with_ci(value, "error"))
        return false;
    if (value.contains(QLatin1Char(' ')) && !starts_with_ci(value, "file:"))
        return false;
    const QUrl url(value);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (is_web_scheme(scheme) || scheme == QLatin1String("file")))
        return !url.host().isEmpty() || !url.path().isEmpty();
    // Drive paths and, below, network paths are accepted by their form alone, without touching the
    // disk. Other texts must name something that exists.
    if (value.at(1) == QLatin1Char(':') && (value.at(2) == QLatin1Char('\\') || value.at(2) == QLatin1Char('/')))
        return true;
    if (value.startsWith(QLatin1String("\\\\")))
        return true;
    return QFileInfo::exists(value);
}

LocalFile resolve_local_file(const QString& filepath)
{
    if (filepath.isEmpty())
        return {};
    const QString path = path_utils::normalize_path_for_storage(filepath);
    if (QFileInfo(path).isFile())
        return {true, QString(), path};
    return {false, QStringLiteral("File not found:\n") + path, std::nullopt};
}

QString file_url_to_local_path(const QString& url, bool windows)
{
    if (!starts_with_ci(url.trimmed(), "file:"))
        return QString();
    const QUrl parsed(url.trimmed());
    QString path = parsed.path(QUrl::FullyDecoded);
    if (!parsed.host().isEmpty())
        path = QStringLiteral("//") + parsed.host() + path;
    if (windows && path.size() >= 3 && path.at(0) == QLatin1Char('/') && path.at(1).isLetter()
        && path.at(2) == QLatin1Char(':'))
        path.remove(0, 1);
    return path;
}

QString existing_local_file(const QString& text)
{
    const QString value = text.trimmed();
    if (value.isEmpty())
        return QString();
    QString path = value;
    if (starts_with_ci(value, "file:"))
        path = file_url_to_local_path(value, platform::is_windows());
    else if (is_web_scheme(scheme_of(value)))
        return QString();
    // A folder yields an empty result just like a missing path, so callers need no check of their
    // own.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return QString();
    return path_utils::normalize_path_for_storage(path);
}

PlaybackSource resolve_playback_source(const QString& url, const QString& filepath, bool audio_only, bool prefer_local,
                                       const StreamResolver& stream_resolver)
{
    if (prefer_local && !filepath.isEmpty()) {
        const LocalFile local = resolve_local_file(filepath);
        if (local.found)
            return {true, QString(), *local.path};
        // A missing local file is final only when there is no address to fall back on; otherwise
        // its message is dropped and the address is tried.
        if (url.trimmed().isEmpty()) {
            return {false, local.message.isEmpty() ? QStringLiteral("Local file is not available.") : local.message,
                    QString()};
        }
    }
    const QString page_url = url.trimmed();
    if (!is_plausible_media_url(page_url))
        return {false, QStringLiteral("Invalid or unsupported media URL."), QString()};
    // This comes before the web branch so that a file on disk never reaches the resolver.
    const QString local = existing_local_file(page_url);
    if (!local.isEmpty())
        return {true, QString(), local};
    if (is_web_scheme(scheme_of(page_url))) {
        try {
            // An unset resolver and one that returns nothing both end in the throw below, so they
            // are reported the same way as a resolver that throws.
            QString source = stream_resolver ? stream_resolver(page_url, audio_only) : QString();
            if (source.isEmpty())
                throw std::runtime_error("No playable stream was found.");
            return {true, QString(), source};
        } catch (const std::exception& error) {
            return {false, QStringLiteral("Could not resolve stream:\n") + QString::fromUtf8(error.what()), QString()};
        }
    }
    // Reached by an address that passes the filter by its form but names no regular file, such as
    // a file URL of a folder.
    return {false, QStringLiteral("Media source is not available."), QString()};
}

QString format_player_error(const QString& detail)
{
    const QString text = detail.trimmed();
    if (text.isEmpty())
        return QStringLiteral("Playback failed.");
    // The name may stand anywhere in the text, but the match is case-sensitive.
    if (text.contains(QLatin1String("DirectShowPlayerService"))) {
        return QStringLiteral("Playback failed. The media format may not be supported.\n"
                              "Try Audio Only mode or download the file in Offline Playlist.");
    }
    return QStringLiteral("Playback failed:\n") + text;
}

QString to_vlc_mrl(const QString& source)
{
    QString value = source.trimmed();
    if (value.isEmpty())
        throw std::invalid_argument("Empty media source.");
    // Web addresses go to libVLC unchanged apart from the trimming; everything after this is
    // treated as a path.
    if (is_web_scheme(scheme_of(value)))
        return value;
    if (starts_with_ci(value, "file:"))
        return path_utils::path_to_vlc_mrl(file_url_to_local_path(value, platform::is_windows()));
    if (QFileInfo::exists(value))
        return path_utils::path_to_vlc_mrl(path_utils::normalize_path_for_storage(value));
    // A path that does not exist is still converted, but without normalization; existence is not a
    // condition here.
    return path_utils::path_to_vlc_mrl(value);
}

} // namespace korvane::media_source
