#include "infrastructure/ytdlp/download_staging.h"

#include "infrastructure/app_paths.h"
#include "infrastructure/filesystem/path_utils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace korvane::download_staging {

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

void discard(const AppSettings& settings, const std::optional<QString>& output_dir, const QString& key)
{
    if (key.isEmpty())
        return;
    QDir staging(folder_for(target_folder(settings, output_dir), key));
    if (staging.exists())
        staging.removeRecursively();
}

} // namespace korvane::download_staging
