#include "infrastructure/filesystem/path_utils.h"

#include "domain/byte_size.h"
#include "infrastructure/filesystem/native_path.h"
#include "infrastructure/filesystem/temporary_names.h"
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

constexpr int TEMP_TOKEN_DIGITS = 12;

QString random_hex_token(int digits)
{
    // Id128 is the 32 lower-case hex digits of the UUID without braces or dashes.
    return QUuid::createUuid().toString(QUuid::Id128).left(digits);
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

bool is_ascii_letter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool is_separator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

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

bool is_temp_output_name(const QString& file_name)
{
    static const QRegularExpression pattern(
        QStringLiteral("^%1[0-9a-f]{%2}\\.[^.]+$")
            .arg(QRegularExpression::escape(QLatin1String(temporary_names::COMPRESS_PREFIX)))
            .arg(TEMP_TOKEN_DIGITS));
    return pattern.match(file_name).hasMatch();
}

QString make_temp_output_path(const QString& source, const QString& extension)
{
    QString suffix = extension;
    while (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    // Hidden, and beside the source, so the finished file can replace it by a rename
    // within one volume.
    QString name = QLatin1String(temporary_names::COMPRESS_PREFIX) + random_hex_token(TEMP_TOKEN_DIGITS)
                   + QLatin1Char('.') + suffix;
    const QString folder = QFileInfo(source).path();
    if (folder == QStringLiteral("."))
        return name;
    return QDir::toNativeSeparators(QDir(folder).filePath(name));
}

} // namespace korvane::path_utils
