/*
 * Finds the media file that a finished download produced. resolve_downloaded_file gathers possible
 * paths, beginning with those the engine reports, then the prepared path and its variants with
 * other extensions, then files whose names hold the video id or the start of the title. The first
 * one that is_valid_output accepts is returned, so the order of adding is the order of preference.
 * If none passes, the newest valid file in the folder is taken, and failing that
 * OutputNotFoundError tells what was tried.
 */
#include "infrastructure/ytdlp/output_resolver.h"

#include "domain/youtube_video_id.h"
#include "infrastructure/filesystem/path_utils.h"
#include "infrastructure/platform/platform.h"
#include "infrastructure/ytdlp/record_text.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>

namespace korvane::output_resolver {
namespace {

// Diagnostics stay quiet unless QT_LOGGING_RULES asks for them.
Q_LOGGING_CATEGORY(resolver_log, "korvane.downloads", QtWarningMsg)

constexpr int TITLE_TOKEN_LENGTH = 40;
// Folder scans can add many candidates; the error message names only the first few.
constexpr int SEARCHED_IN_MESSAGE = 8;

bool is_separator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

using record_text::without_last_extension;

QString file_name_of(const QString& path)
{
    // Both kinds of slash separate on every platform. A path that ends in one gives an empty name.
    int name_start = path.size();
    while (name_start > 0 && !is_separator(path.at(name_start - 1)))
        --name_start;
    return path.mid(name_start);
}

QString join(const QString& folder, const QString& name)
{
    // An empty folder gives the bare name; adding a separator would make it a path from the root.
    if (folder.isEmpty() || is_separator(folder.back()))
        return folder + name;
    return folder + (platform::is_windows() ? QLatin1Char('\\') : QLatin1Char('/')) + name;
}

// The first `count` characters, never cutting a character that takes two UTF-16 units.
QString left_code_points(const QString& text, int count)
{
    // A surrogate pair counts as one character, so 40 emoji take 80 units. Cutting a pair in half
    // would leave a token that matches no proper file name.
    int units = 0;
    for (int taken = 0; taken < count && units < text.size(); ++taken)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
    return text.left(units);
}

// Paths in the order they were added, without repeats. Paths are compared in their long form and
// without regard to case, so "A.mp4" added after "a.mp4" is dropped and the first spelling stays.
class CandidateList final {
public:
    void add(const QString& path)
    {
        if (path.isEmpty())
            return;
        const QString key = path_utils::to_long_path(path).toLower();
        if (_keys.contains(key))
            return;
        _keys.insert(key);
        _paths.append(path);
    }
    const QStringList& paths() const { return _paths; }

private:
    QStringList _paths;
    QSet<QString> _keys;
};

// The folder's regular files in a fixed order, or none with the reason when it cannot be read.
std::optional<QFileInfoList> list_files(const QString& folder, QString* reason)
{
    // The reason must point to a string; it is written only when no list is returned.
    const QFileInfo info(folder);
    if (!info.exists()) {
        *reason = QStringLiteral("No such folder");
        return std::nullopt;
    }
    if (!info.isDir() || !info.isReadable()) {
        *reason = info.isDir() ? QStringLiteral("Permission denied") : QStringLiteral("Not a folder");
        return std::nullopt;
    }
    return QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A folder that cannot be read is logged and adds nothing, so candidates gathered earlier still
// get their turn. The token must not be empty, because every name contains an empty text; the
// callers check that first.
void add_files_containing(CandidateList& candidates, const QString& folder, const QString& token)
{
    QString reason;
    const auto files = list_files(folder, &reason);
    if (!files) {
        qCWarning(resolver_log, "Directory scan failed for %s: %s", qUtf8Printable(folder), qUtf8Printable(reason));
        return;
    }
    for (const QFileInfo& file : *files) {
        if (file.isFile() && file.fileName().contains(token, Qt::CaseSensitive))
            candidates.add(join(folder, file.fileName()));
    }
}

// Coarse file systems keep times in steps of up to two seconds.
constexpr qint64 TIME_SLACK_MS = 2000;

// A write, a rename or a change of the stored times all move the change time, so a file
// the engine finished after `since` shows it even when the engine set an older
// modification time from the server.
bool written_after(const QFileInfo& file, const QDateTime& since)
{
    const QDateTime changed = std::max(file.lastModified(), file.metadataChangeTime());
    // msecsTo is negative when the file changed after the given time. A file changed 1500 ms
    // before it still passes, one changed 2500 ms before does not.
    return changed.msecsTo(since) <= TIME_SLACK_MS;
}

std::optional<QString> newest_valid_file(const QString& folder, MediaDownloadType media_type,
                                         const std::optional<QDateTime>& written_since)
{
    QString reason;
    const auto files = list_files(folder, &reason);
    if (!files) {
        qCWarning(resolver_log, "Newest-file scan failed for %s: %s", qUtf8Printable(folder), qUtf8Printable(reason));
        return std::nullopt;
    }
    std::optional<QString> newest;
    QDateTime newest_time;
    for (const QFileInfo& file : *files) {
        const QString path = join(folder, file.fileName());
        // Without a start time any valid file in the folder qualifies, however old.
        if (!is_valid_output(path, media_type) || (written_since && !written_after(file, *written_since)))
            continue;
        const QDateTime modified = file.lastModified();
        // The comparison is strict, so of files with equal times the first by name stays. Ranking
        // goes by modification time alone, while the filter above also looks at the change time.
        if (!newest || modified > newest_time) {
            newest = path;
            newest_time = modified;
        }
    }
    return newest;
}

QString lower_suffix_with_dot(const QString& path)
{
    // The name is split off first so that a dot in a folder name is not taken for an extension. A
    // name without an extension gives an empty text, which neither extension list holds.
    const QString name = file_name_of(path);
    const QString stem = without_last_extension(name);
    return name.mid(stem.size()).toLower();
}

} // namespace

const QStringList& media_extensions()
{
    static const QStringList extensions{
        QStringLiteral(".aac"),  QStringLiteral(".avi"),  QStringLiteral(".flv"),  QStringLiteral(".m4a"),
        QStringLiteral(".m4v"),  QStringLiteral(".mkv"),  QStringLiteral(".mov"),  QStringLiteral(".mp3"),
        QStringLiteral(".mp4"),  QStringLiteral(".ogg"),  QStringLiteral(".wav"),  QStringLiteral(".wmv"),
        QStringLiteral(".flac"), QStringLiteral(".opus"), QStringLiteral(".webm"),
    };
    return extensions;
}

const QStringList& audio_output_extensions()
{
    // WebM can hold sound alone, so it is accepted here as well as for video, while ".mp4" is not.
    static const QStringList extensions{
        QStringLiteral(".aac"), QStringLiteral(".m4a"),  QStringLiteral(".mp3"),  QStringLiteral(".ogg"),
        QStringLiteral(".wav"), QStringLiteral(".flac"), QStringLiteral(".opus"), QStringLiteral(".webm"),
    };
    return extensions;
}

bool is_valid_output(const QString& path, MediaDownloadType media_type)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // An empty file is no result, even under the right name.
    if (!info.isFile() || info.size() <= 0)
        return false;
    const QStringList& allowed =
        media_type == MediaDownloadType::AUDIO ? audio_output_extensions() : media_extensions();
    // The lists are lower case with a leading dot, the form the helper returns. A partial file
    // such as "a.mp4.part" fails here because its last extension is ".part".
    return allowed.contains(lower_suffix_with_dot(path));
}

QString resolve_downloaded_file(const nlohmann::json& info, const QString& output_dir, const QString& prepared_filepath,
                                MediaDownloadType media_type, const std::optional<QDateTime>& written_since)
{
    const QString folder = path_utils::to_long_path(output_dir);
    CandidateList candidates;

    // The engine's final paths go first, because merging or converting can leave a file under
    // another name than the prepared one.
    if (info.is_object()) {
        const auto requested = info.find("requested_downloads");
        if (requested != info.end() && requested->is_array()) {
            for (const nlohmann::json& entry : *requested)
                candidates.add(record_text::text(entry, "filepath"));
        }
    }
    candidates.add(record_text::text(info, "filepath"));
    candidates.add(prepared_filepath);

    if (!prepared_filepath.isEmpty()) {
        // Merging or converting can change the extension, so a prepared "a.webm" also brings in
        // "a.mp4", both beside the prepared path and in the output folder, since the two places
        // can differ.
        const QString prepared_stem = without_last_extension(prepared_filepath);
        const QString name_stem = without_last_extension(file_name_of(prepared_filepath));
        for (const QString& extension : media_extensions()) {
            candidates.add(prepared_stem + extension);
            candidates.add(join(folder, name_stem + extension));
        }
    }

    QString video_id = record_text::text(info, "id");
    if (video_id.isEmpty())
        video_id = extract_youtube_video_id(record_text::text(info, "webpage_url"));
    if (!video_id.isEmpty()) {
        qCDebug(resolver_log, "Searching output by video id: %s", qUtf8Printable(video_id));
        add_files_containing(candidates, folder, video_id);
    }

    const QString title = record_text::text(info, "title");
    // Only the start of the title is searched for, so a file name that shortens a long title can
    // still match.
    if (!title.isEmpty())
        add_files_containing(candidates, folder, left_code_points(title, TITLE_TOKEN_LENGTH));

    const QStringList& paths = candidates.paths();
    qCDebug(resolver_log, "Output candidates (%d):", static_cast<int>(paths.size()));
    for (const QString& path : paths) {
        qCDebug(resolver_log, "  candidate: %s exists=%s", qUtf8Printable(path),
                QFileInfo::exists(path) ? "true" : "false");
    }

    for (const QString& path : paths) {
        // The media type is applied here and not while gathering: an audio download passes over an
        // existing "a.avi" and goes on to "a.mp3".
        if (is_valid_output(path, media_type)) {
            qCInfo(resolver_log, "Resolved output file: %s (size=%lld)", qUtf8Printable(path),
                   static_cast<long long>(QFileInfo(path).size()));
            return path_utils::normalize_path_for_storage(path);
        }
    }

    // This last resort ignores names, so written_since is what keeps an older file in the same
    // folder from being taken for this download.
    if (const auto newest = newest_valid_file(folder, media_type, written_since)) {
        qCInfo(resolver_log, "Resolved output via newest file fallback: %s", qUtf8Printable(*newest));
        return path_utils::normalize_path_for_storage(*newest);
    }

    throw OutputNotFoundError(QStringList{
        QStringLiteral("Download finished but output file was not found."),
        QStringLiteral("Output directory: ") + output_dir,
        QStringLiteral("Prepared path: ") + prepared_filepath,
        QStringLiteral("Video ID: ") + (video_id.isEmpty() ? QStringLiteral("unknown") : video_id),
        QStringLiteral("Searched: ") + paths.mid(0, SEARCHED_IN_MESSAGE).join(QStringLiteral(", ")),
    }
                                  .join(QLatin1Char('\n')));
}

// The qualified name reaches the function of the outer namespace; without it the call would find
// this function and recurse without end.
QString extract_youtube_video_id(const QString& url) { return korvane::extract_youtube_video_id(url); }

} // namespace korvane::output_resolver
