#include "infrastructure/ytdlp/download_staging.h"

#include "infrastructure/app_paths.h"
#include "infrastructure/filesystem/path_utils.h"
#include "infrastructure/platform/platform.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace korvane::download_staging {
namespace {

// ".owner_<pid>" inside a staging folder names a process working in it.
const QString OWNER_PREFIX = QStringLiteral(".owner_");
// ".resume" inside a staging folder: its download was stopped to be continued at a later
// start, so no owner is expected to be running.
const QString RESUME_MARK = QStringLiteral(".resume");
// A folder without an owner mark is either being made this instant (the mark follows the
// folder) or was left by a build that did not mark its folders; past this age it is the
// latter.
constexpr qint64 UNMARKED_GRACE_SECONDS = 60;

bool has_running_owner(const QDir& staging)
{
    const QStringList marks = staging.entryList({OWNER_PREFIX + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
    for (const QString& mark : marks) {
        bool ok = false;
        const qint64 pid = mark.mid(OWNER_PREFIX.size()).toLongLong(&ok);
        if (ok && platform::process_is_running(pid))
            return true;
    }
    // Unmarked and young: its maker has not written the mark yet.
    return marks.isEmpty()
           && QFileInfo(staging.path()).lastModified().secsTo(QDateTime::currentDateTime()) < UNMARKED_GRACE_SECONDS;
}

} // namespace

QString target_folder(const AppSettings& settings, const std::optional<QString>& output_dir)
{
    QString folder =
        output_dir && !output_dir->isEmpty() ? *output_dir : app_paths::effective_download_folder(settings);
    if (folder.isEmpty())
        folder = app_paths::get_default_download_folder();
    // yt-dlp resolves a relative template against its own working folder; ours is the one
    // that counts.
    return path_utils::to_long_path(QFileInfo(folder).absoluteFilePath());
}

QString folder_for(const QString& target, const QString& key)
{
    // A key is any text (a task id); its digest is a name that is safe on every file system.
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QDir(target).filePath(PREFIX + QString::fromLatin1(digest));
}

QString claim(const QString& target, const QString& key)
{
    QString staging = folder_for(target, key);
    if (!QDir().mkpath(staging))
        return QString();
    QFile mark(QDir(staging).filePath(OWNER_PREFIX + QString::number(QCoreApplication::applicationPid())));
    if (!mark.open(QIODevice::WriteOnly))
        return QString();
    // Continued now: if this run is killed, its folder is abandoned like any other.
    QFile::remove(QDir(staging).filePath(RESUME_MARK));
    return staging;
}

int remove_abandoned(const QString& target)
{
    int removed = 0;
    // Links are never followed: a link with our name leads to somebody else's folder.
    const QDir folder(target);
    for (const QString& name : folder.entryList({PREFIX + QLatin1Char('*')},
                                                QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot)) {
        QDir staging(folder.filePath(name));
        if (staging.exists(RESUME_MARK) || has_running_owner(staging))
            continue;
        if (staging.removeRecursively())
            ++removed;
    }
    return removed;
}

void keep_for_later(const QString& staging)
{
    const QDir folder(staging);
    QFile mark(folder.filePath(RESUME_MARK));
    if (mark.open(QIODevice::WriteOnly))
        mark.close();
    // This process is ending: its owner mark would only say so once it has.
    const QString own = OWNER_PREFIX + QString::number(QCoreApplication::applicationPid());
    QFile::remove(folder.filePath(own));
}

void discard(const AppSettings& settings, const std::optional<QString>& output_dir, const QString& key)
{
    if (key.isEmpty())
        return;
    QDir staging(folder_for(target_folder(settings, output_dir), key));
    if (staging.exists())
        staging.removeRecursively();
}

} // namespace korvane::download_staging
