#include "infrastructure/filesystem/path_utils.h"

#include "domain/byte_size.h"
#include "infrastructure/filesystem/native_path.h"
#include "infrastructure/platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace korvane::path_utils {
namespace {

namespace fs = std::filesystem;

const QLatin1String LONG_PATH_PREFIX("\\\\?\\");
const QLatin1String LONG_UNC_PREFIX("\\\\?\\UNC\\");
const QLatin1String UNC_MARKER("UNC\\");
const QLatin1String NETWORK_PREFIX("\\\\");

const QLatin1String DEFAULT_DOWNLOAD_STEM("media");
const QLatin1String DEFAULT_FOLDER_NAME("Playlist");
const QLatin1String TEMP_OUTPUT_PREFIX(".korvane_compress_");
const QLatin1String WRITE_PROBE_PREFIX(".korvane_write_");
const QLatin1String BACKUP_SUFFIX(".korvane_backup");
constexpr int TEMP_TOKEN_DIGITS = 12;
constexpr int PROBE_TOKEN_DIGITS = 32;
constexpr int SONG_WORD_LIMIT = 4;

QString random_hex_token(int digits)
{
    // Id128 is the 32 lower-case hex digits of the UUID without braces or dashes.
    return QUuid::createUuid().toString(QUuid::Id128).left(digits);
}

bool same_path(const QString& a, const QString& b)
{
    // Windows file names ignore case, so there "Clip.mp4" and "clip.mp4" name one file.
    const Qt::CaseSensitivity sensitivity = platform::is_windows() ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return QDir::cleanPath(QDir::fromNativeSeparators(a))
               .compare(QDir::cleanPath(QDir::fromNativeSeparators(b)), sensitivity)
           == 0;
}

// Absolute, with the links in the existing part resolved. A path that does not exist yet
// (an output about to be written) keeps its missing tail, cleaned of "." and "..", beneath
// the resolved part, so the same file gets the same text before and after it is made.
QString resolved(const QString& path)
{
    const QString absolute = path.isEmpty() ? QDir::currentPath() : QFileInfo(path).absoluteFilePath();
    QString head = absolute;
    QStringList tail;
    for (;;) {
        const QString canonical = QFileInfo(head).canonicalFilePath();
        if (!canonical.isEmpty()) {
            const QString joined = tail.isEmpty() ? canonical : QDir(canonical).filePath(tail.join(QLatin1Char('/')));
            return QDir::toNativeSeparators(QDir::cleanPath(joined));
        }
        const int slash = head.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            break;
        QString parent = head.left(slash);
        // Keep the separator of a root ("/", "C:/"); without it "C:" means a current folder.
        if (parent.isEmpty() || parent.endsWith(QLatin1Char(':')))
            parent.append(QLatin1Char('/'));
        if (parent == head)
            break;
        tail.prepend(head.mid(slash + 1));
        head = parent;
    }
    return QDir::toNativeSeparators(QDir::cleanPath(absolute));
}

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

bool is_ascii_letter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool is_separator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

CheckResult failure(const QString& message) { return {false, message}; }

} // namespace

QString windows_long_path_text(const QString& absolute_windows_path)
{
    // The extended-length form is passed to the system without any parsing, so it must
    // use backslashes only.
    QString text = absolute_windows_path;
    text.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (text.startsWith(LONG_PATH_PREFIX))
        return text;
    if (text.startsWith(NETWORK_PREFIX))
        return LONG_UNC_PREFIX + text.mid(NETWORK_PREFIX.size());
    return LONG_PATH_PREFIX + text;
}

QString windows_from_long_path_text(const QString& path)
{
    QString text = path.trimmed();
    if (text.startsWith(LONG_PATH_PREFIX)) {
        text.remove(0, LONG_PATH_PREFIX.size());
        if (text.startsWith(UNC_MARKER))
            text.replace(0, UNC_MARKER.size(), NETWORK_PREFIX);
    }
    return text;
}

QString file_uri_text(const QString& absolute_path)
{
    // Everything but the unreserved characters and "/" is escaped, byte by byte of UTF-8,
    // with upper-case hex digits.
    const auto encode = [](const QString& text) {
        return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("/")));
    };
    const QString& path = absolute_path;
    if (path.size() >= 3 && is_ascii_letter(path.at(0)) && path.at(1) == QLatin1Char(':') && is_separator(path.at(2))) {
        QString rest = path.mid(2);
        rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return QStringLiteral("file:///") + path.left(2) + encode(rest);
    }
    if (path.size() >= 2 && is_separator(path.at(0)) && is_separator(path.at(1))) {
        // A network path keeps its two leading slashes: they introduce the server as the
        // URI's authority (file://server/share/...).
        QString whole = path;
        whole.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return QStringLiteral("file:") + encode(whole);
    }
    if (path.startsWith(QLatin1Char('/')))
        return QStringLiteral("file://") + encode(path);
    throw std::invalid_argument("a relative path has no file URI: " + path.toStdString());
}

QString to_long_path(const QString& path)
{
    if (!platform::is_windows() || path.startsWith(LONG_PATH_PREFIX))
        return path;
    return windows_long_path_text(resolved(path));
}

QString from_long_path(const QString& path) { return resolved(windows_from_long_path_text(path)); }

QString normalize_path_for_storage(const QString& path) { return from_long_path(path); }

QString path_to_vlc_mrl(const QString& path) { return file_uri_text(normalize_path_for_storage(path)); }

QString path_for_subprocess(const QString& path) { return to_long_path(path); }

QString normalize_path(const QString& path)
{
    if (!path.startsWith(QLatin1Char('~')))
        return path;
    QString home = QDir::toNativeSeparators(QDir::homePath());
    if (path.size() == 1)
        return home;
    // "~user" names another user's home; we only expand our own.
    const QChar after = path.at(1);
    const bool separator = after == QLatin1Char('/') || (platform::is_windows() && after == QLatin1Char('\\'));
    if (!separator)
        return path;
    // A home of "/" must not turn "~/x" into "//x".
    if (home.size() > 1 && is_separator(home.back()))
        home.chop(1);
    else if (home == QStringLiteral("/"))
        home.clear();
    return home + path.mid(1);
}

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

QString finalize_download_path(const QString& downloaded, const QString& title, const QString& media_id)
{
    const QString source = normalize_path_for_storage(downloaded);
    const QFileInfo source_info(source);
    const QDir folder = source_info.dir();
    const QString stem = sanitize_download_filename(title, media_id);
    const QString extension = last_suffix(source_info.fileName());
    const auto in_folder = [&folder](const QString& name) { return QDir::toNativeSeparators(folder.filePath(name)); };

    QString target = in_folder(stem + extension);
    if (same_path(target, source))
        return source;
    if (QFileInfo::exists(target)) {
        // Another item already has this short name. The identifier tells them apart; a
        // counter covers the rest (and items without an identifier).
        const QString tag =
            media_id.isEmpty() ? QString() : QString(QStringLiteral(" [") + media_id + QLatin1Char(']'));
        target = in_folder(stem + tag + extension);
        for (int counter = 1; QFileInfo::exists(target) && !same_path(target, source); ++counter)
            target =
                in_folder(stem + tag + QStringLiteral(" (") + QString::number(counter) + QLatin1Char(')') + extension);
        // Finalising an item a second time finds it already under its own tagged name.
        if (same_path(target, source))
            return source;
    }

    // QFile::rename never replaces an existing file, so a name taken since the check above
    // makes the move fail instead of overwriting another download.
    QFile file(source);
    if (!file.rename(target)) {
        const QString message = QStringLiteral("Cannot move ") + source + QStringLiteral(" to ") + target
                                + QStringLiteral(": ") + file.errorString();
        throw std::runtime_error(message.toStdString());
    }
    return resolved(target);
}

QString sanitize_folder_name(const QString& name, int max_len)
{
    QString text = collapse_whitespace(strip_dots_and_spaces(remove_forbidden_characters(name)));
    // No trim after the cut: a name cut mid-way may end in a space.
    text = left_code_points(text, qMax(0, max_len));
    return text.isEmpty() ? QString(DEFAULT_FOLDER_NAME) : text;
}

QString make_temp_output_path(const QString& source, const QString& extension)
{
    QString suffix = extension;
    while (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    // Hidden, and beside the source, so the finished file can replace it by a rename
    // within one volume.
    const QString name = TEMP_OUTPUT_PREFIX + random_hex_token(TEMP_TOKEN_DIGITS) + QLatin1Char('.') + suffix;
    const QString folder = QFileInfo(source).path();
    if (folder == QStringLiteral("."))
        return name;
    return QDir::toNativeSeparators(QDir(folder).filePath(name));
}

CheckResult check_file_readable(const QString& path)
{
    const fs::path native = native_path::of(path);
    std::error_code error;
    if (!fs::is_regular_file(native, error))
        return failure(QStringLiteral("File does not exist: ") + path);
    const std::uintmax_t size = fs::file_size(native, error);
    if (error)
        return failure(QStringLiteral("Cannot stat file ") + path + QStringLiteral(": ") + native_path::reason(error));
    if (size == 0)
        return failure(QStringLiteral("File is empty: ") + path);
    // Opening is the one test that sees every reason a read is refused (modes, ACLs, a
    // file locked by another program on Windows).
    const std::ifstream stream(native, std::ios::binary);
    if (!stream.is_open())
        return failure(QStringLiteral("File is not readable: ") + path);
    return {true, QString()};
}

CheckResult check_dir_writable(const QString& path)
{
    std::error_code error;
    fs::create_directories(native_path::of(path), error);
    if (error)
        return failure(QStringLiteral("Cannot create directory ") + path + QStringLiteral(": ")
                       + native_path::reason(error));

    const auto not_writable = [&path](const QString& why) {
        return failure(QStringLiteral("Directory is not writable: ") + path + QStringLiteral(": ") + why);
    };
    QFile probe(QDir(path).filePath(WRITE_PROBE_PREFIX + random_hex_token(PROBE_TOKEN_DIGITS)));
    if (!probe.open(QIODevice::WriteOnly))
        return not_writable(probe.errorString());
    const QByteArray content = QByteArrayLiteral("ok");
    // A full disk shows only when the bytes leave our buffer, hence the flush.
    const bool written = probe.write(content) == content.size() && probe.flush();
    const QString write_error = probe.errorString();
    probe.close();
    if (!probe.remove() && probe.exists())
        return not_writable(written ? probe.errorString() : write_error);
    if (!written)
        return not_writable(write_error);
    return {true, QString()};
}

CheckResult check_free_space(const QString& path, qint64 required_bytes)
{
    QString error;
    const std::optional<qint64> free_bytes = platform::free_space_bytes(to_long_path(path), &error);
    if (!free_bytes)
        return failure(QStringLiteral("Cannot check disk space for ") + path + QStringLiteral(": ") + error);
    if (*free_bytes < required_bytes) {
        return failure(QStringLiteral("Insufficient disk space in ") + path + QStringLiteral(": need ")
                       + format_byte_size(static_cast<double>(required_bytes), ByteSizeTopUnit::PB)
                       + QStringLiteral(", available ")
                       + format_byte_size(static_cast<double>(*free_bytes), ByteSizeTopUnit::PB));
    }
    return {true, QString()};
}

CheckResult safe_replace_file(const QString& source, const QString& target)
{
    const fs::path source_native = native_path::of(source);
    const fs::path target_native = native_path::of(target);
    std::error_code error;
    if (!fs::is_regular_file(source_native, error))
        return failure(QStringLiteral("Compressed output was not created: ") + source);
    const std::uintmax_t size = fs::file_size(source_native, error);
    if (error)
        return failure(QStringLiteral("Compressed output was not created: ") + source);
    if (size == 0)
        return failure(QStringLiteral("Compressed output is empty: ") + source);

    fs::path backup = target_native;
    backup += std::string(BACKUP_SUFFIX.data(), static_cast<std::size_t>(BACKUP_SUFFIX.size()));
    bool backup_made = false;

    // Put the old file back when it is not where it belongs, and drop the new one: the
    // caller keeps what it had before the attempt.
    const auto roll_back = [&](const std::error_code& why) {
        std::error_code ignored;
        if (backup_made && fs::exists(backup, ignored) && !fs::exists(target_native, ignored))
            fs::rename(backup, target_native, ignored);
        if (fs::exists(source_native, ignored))
            fs::remove(source_native, ignored);
        return failure(QStringLiteral("Failed to replace ") + target + QStringLiteral(": ") + native_path::reason(why));
    };

    const bool target_exists = fs::exists(target_native, error);
    if (error)
        return roll_back(error);
    if (target_exists) {
        const bool stale_backup = fs::exists(backup, error);
        if (!error && stale_backup)
            fs::remove(backup, error);
        if (error)
            return roll_back(error);
        // rename replaces in one step (rename(2); MoveFileEx with replace on Windows), so
        // at every moment the old content exists under one of its two names.
        fs::rename(target_native, backup, error);
        if (error)
            return roll_back(error);
        backup_made = true;
    }
    fs::rename(source_native, target_native, error);
    if (error)
        return roll_back(error);
    if (backup_made) {
        fs::remove(backup, error);
        if (error)
            return roll_back(error);
    }
    return {true, QString()};
}

} // namespace korvane::path_utils
