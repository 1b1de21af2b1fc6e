#include "infrastructure/media/thumbnail_cache.h"

#include "infrastructure/app_paths.h"
#include "infrastructure/images/image_library.h"
#include "infrastructure/media/http_fetch.h"
#include "infrastructure/platform/platform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>

namespace korvane::thumbnail_cache {
namespace {

Q_LOGGING_CATEGORY(thumbnail_log, "korvane.thumbnails", QtWarningMsg)

// The image library decides: a loader must accept the bytes and the header must give a size.
bool is_image(const QByteArray& body)
{
    ImageLibrary* const library = image_library();
    return library != nullptr && library->holds_picture(body);
}

bool is_cached(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

// Writes beside the target under a name no other caller uses, then renames it in place
// without ever replacing a complete file: a caller that loses the race keeps the
// winner's identical file.
QString store(const QString& target, const QByteArray& body)
{
    const QString temp = QFileInfo(target).dir().filePath(
        QStringLiteral(".") + QFileInfo(target).completeBaseName() + QLatin1Char('.')
        + QString::number(QRandomGenerator::global()->generate64(), 16) + QStringLiteral(".part"));
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return file.errorString();
    const bool written = file.write(body) == body.size() && file.flush();
    QString write_error = file.errorString();
    file.close();
    if (!written) {
        QFile::remove(temp);
        return write_error;
    }
    // An empty file left by an interrupted write of an older version does not count.
    if (QFileInfo(target).isFile() && QFileInfo(target).size() == 0)
        QFile::remove(target);
    const platform::RenameResult renamed = platform::rename_no_replace(temp, target);
    if (renamed.kind == platform::RenameResult::Kind::Done)
        return QString();
    QFile::remove(temp);
    if (renamed.kind == platform::RenameResult::Kind::TargetExists && is_cached(target))
        return QString();
    return renamed.error.isEmpty() ? QStringLiteral("could not move the file into place") : renamed.error;
}

} // namespace

QString get_thumbnail_cache_dir()
{
    const QString dir = QDir(app_paths::get_app_data_folder()).filePath(QStringLiteral("Cache/Thumbnails"));
    QDir().mkpath(dir);
    return QDir::cleanPath(dir);
}

QString cache_file_path(const QString& url)
{
    const QByteArray digest = QCryptographicHash::hash(url.trimmed().toUtf8(), QCryptographicHash::Sha256);
    return QDir(get_thumbnail_cache_dir()).filePath(QString::fromLatin1(digest.toHex()) + QStringLiteral(".jpg"));
}

std::optional<QString> get_cached_thumbnail_path(const QString& url)
{
    if (url.trimmed().isEmpty())
        return std::nullopt;
    const QString path = cache_file_path(url);
    if (is_cached(path))
        return path;
    return std::nullopt;
}

std::optional<QString> cache_thumbnail(const QString& url)
{
    const QString address = url.trimmed();
    if (address.isEmpty())
        return std::nullopt;
    const QString path = cache_file_path(address);
    if (is_cached(path))
        return path;

    const http_fetch::Response response = http_fetch::get(address);
    QString error = response.error;
    if (error.isEmpty() && response.body.isEmpty())
        return std::nullopt;
    if (error.isEmpty() && !is_image(response.body))
        error = QStringLiteral("the answer is not an image");
    if (error.isEmpty())
        error = store(path, response.body);
    if (!error.isEmpty()) {
        qCWarning(thumbnail_log, "Thumbnail cache failed for %s: %s", qUtf8Printable(address), qUtf8Printable(error));
        return std::nullopt;
    }
    qCInfo(thumbnail_log, "Cached thumbnail: %s", qUtf8Printable(path));
    return path;
}

void release_cached_thumbnail(const QString& url)
{
    if (url.trimmed().isEmpty())
        return;
    const QString path = cache_file_path(url);
    if (!QFileInfo::exists(path))
        return;
    // A cached thumbnail is our own copy of a picture that stays on the web, so it is
    // removed outright rather than filling the user's trash.
    QFile file(path);
    if (!file.remove()) {
        qCWarning(thumbnail_log, "Could not delete thumbnail cache %s: %s", qUtf8Printable(path),
                  qUtf8Printable(file.errorString()));
    }
}

} // namespace korvane::thumbnail_cache
