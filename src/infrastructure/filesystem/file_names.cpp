#include "infrastructure/filesystem/file_names.h"

#include "infrastructure/filesystem/path_utils.h"
#include "infrastructure/platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <stdexcept>

namespace korvane::file_names {
namespace {

const QLatin1String DEFAULT_DOWNLOAD_STEM("media");
const QLatin1String DEFAULT_FOLDER_NAME("Playlist");
constexpr int SONG_WORD_LIMIT = 4;

const QRegularExpression& whitespace_run()
{
    // Unicode-aware, so a no-break or ideographic space in a title counts as a space too.
    static const QRegularExpression pattern(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

QString collapse_whitespace(QString text) { return text.replace(whitespace_run(), QStringLiteral(" ")); }

QString remove_forbidden_characters(QString text)
{
    // What Windows refuses in a file name, applied everywhere so a library copied between
    // systems keeps working.
    static const QRegularExpression forbidden(QStringLiteral("[<>:\"/\\\\|?*\\x00-\\x1F]"));
    return text.remove(forbidden);
}

QString strip_dots_and_spaces(const QString& text)
{
    const auto trimmable = [](QChar c) { return c == QLatin1Char('.') || c == QLatin1Char(' '); };
    int begin = 0;
    int end = text.size();
    while (begin < end && trimmable(text.at(begin)))
        ++begin;
    while (end > begin && trimmable(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString before_first_comma(const QString& text) { return text.left(text.indexOf(QLatin1Char(','))); }

// Name limits count characters, not UTF-16 units: a cut must never split an emoji's
// surrogate pair and leave a name that cannot be encoded.
int code_point_count(const QString& text)
{
    int count = 0;
    for (int i = 0; i < text.size(); ++i, ++count) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    return count;
}

QString left_code_points(const QString& text, int count)
{
    int units = 0;
    for (int taken = 0; taken < count && units < text.size(); ++taken) {
        const bool pair =
            text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return text.left(units);
}

// The last extension with its dot, as written; a leading dot alone (".profile") is none.
QString last_suffix(const QString& file_name)
{
    const int dot = file_name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == file_name.size() - 1)
        return {};
    return file_name.mid(dot);
}

bool same_path(const QString& a, const QString& b)
{
    // Windows file names ignore case, so there "Clip.mp4" and "clip.mp4" name one file.
    const Qt::CaseSensitivity sensitivity = platform::is_windows() ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return QDir::cleanPath(QDir::fromNativeSeparators(a))
               .compare(QDir::cleanPath(QDir::fromNativeSeparators(b)), sensitivity)
           == 0;
}

} // namespace

QString sanitize_download_filename(const QString& title, const QString& media_id, int max_len)
{
    static const QRegularExpression parenthesised(QStringLiteral("\\([^)]*\\)"));
    static const QRegularExpression bracketed(QStringLiteral("\\[[^\\]]*\\]"));
    // A run of dots ("Vlog... Day 2") or the ellipsis character reads as a pause, not as
    // part of a word, so it becomes a space.
    static const QRegularExpression dot_run(QStringLiteral("\\.{2,}|\\x{2026}"));

    QString text = title.trimmed();
    text.remove(parenthesised);
    text.remove(bracketed);
    text.replace(dot_run, QStringLiteral(" "));
    text = collapse_whitespace(text).trimmed();

    // "Artists - Song" titles keep the first artist and the start of the song; everything
    // else keeps what comes before its first comma.
    const QLatin1String dash(" - ");
    const int dash_at = text.indexOf(dash);
    if (dash_at >= 0) {
        const QString artist = before_first_comma(text.left(dash_at)).trimmed();
        QString song = text.mid(dash_at + dash.size()).trimmed();
        const QStringList words = song.split(whitespace_run(), Qt::SkipEmptyParts);
        if (words.size() > SONG_WORD_LIMIT)
            song = words.mid(0, SONG_WORD_LIMIT).join(QLatin1Char(' '));
        text = song.isEmpty() ? artist : QString(artist + dash + song);
    } else if (text.contains(QLatin1Char(','))) {
        text = before_first_comma(text).trimmed();
    }

    text = strip_dots_and_spaces(collapse_whitespace(remove_forbidden_characters(text)));
    if (text.isEmpty())
        text = media_id.isEmpty() ? QString(DEFAULT_DOWNLOAD_STEM) : media_id;

    const int limit = qMax(0, max_len);
    if (code_point_count(text) > limit) {
        // Prefer ending at a word boundary, unless the first word alone is over the limit.
        const QString cut = left_code_points(text, limit);
        const int last_space = cut.lastIndexOf(QLatin1Char(' '));
        text = last_space > 0 ? cut.left(last_space) : cut;
    }
    return text.isEmpty() ? QString(DEFAULT_DOWNLOAD_STEM) : text;
}

QString finalize_download_path(const QString& downloaded, const QString& title, const QString& media_id,
                               const QString& target_folder)
{
    QString source = path_utils::normalize_path_for_storage(downloaded);
    const QFileInfo source_info(source);
    const QDir folder = target_folder.isEmpty() ? source_info.dir() : QDir(target_folder);
    const QString stem = sanitize_download_filename(title, media_id);
    const QString extension = last_suffix(source_info.fileName());
    const auto in_folder = [&folder](const QString& name) { return QDir::toNativeSeparators(folder.filePath(name)); };
    // Another item may already have the short name: the next gets "Name (2)", then
    // "Name (3)", as a desktop names copies. The site's identifier is no help to a reader
    // (a generic page's identifier is its whole title) and stays in the database.
    const auto candidate = [&](int attempt) {
        if (attempt == 0)
            return in_folder(stem + extension);
        return in_folder(stem + QStringLiteral(" (") + QString::number(attempt + 1) + QLatin1Char(')') + extension);
    };

    QFile file(source);
    for (int attempt = 0; attempt <= MAX_NAME_ATTEMPTS; ++attempt) {
        const QString target = candidate(attempt);
        // Finalising an item a second time finds it already under its name.
        if (same_path(target, source))
            return source;
        if (QFileInfo::exists(target))
            continue;
        // QFile::rename never replaces an existing file: a name another download took since
        // the check above makes the rename fail, and the next free name is tried.
        if (file.rename(target))
            return path_utils::normalize_path_for_storage(target);
        if (!QFileInfo::exists(target)) {
            const QString message = QStringLiteral("Cannot move ") + source + QStringLiteral(" to ") + target
                                    + QStringLiteral(": ") + file.errorString();
            throw std::runtime_error(message.toStdString());
        }
    }
    const QString message =
        QStringLiteral("No free name for ") + source + QStringLiteral(" in ") + QDir::toNativeSeparators(folder.path());
    throw std::runtime_error(message.toStdString());
}

QString sanitize_folder_name(const QString& name, int max_len)
{
    QString text = collapse_whitespace(strip_dots_and_spaces(remove_forbidden_characters(name)));
    // No trim after the cut: a name cut mid-way may end in a space.
    text = left_code_points(text, qMax(0, max_len));
    return text.isEmpty() ? QString(DEFAULT_FOLDER_NAME) : text;
}

} // namespace korvane::file_names
