/*
 * Turns enum values into fixed English words for display, each function depending on its argument
 * alone. The words do not pass through tr(), so an installed translator does not change them.
 */
#include "presentation/components/display_names.h"

namespace korvane {

QString task_type_name(TaskType type)
{
    // There is no default branch, so a compiler that warns about unhandled enumerators can point
    // out a task type without a name.
    switch (type) {
    case TaskType::IMAGE_ORGANIZE:
        return QStringLiteral("Image Organizer");
    case TaskType::DUPLICATE_FILES:
        return QStringLiteral("Duplicate Files");
    case TaskType::DUPLICATE_IMAGES:
        return QStringLiteral("Duplicate Images");
    case TaskType::DUPLICATE_MUSIC:
        return QStringLiteral("Duplicate Music");
    case TaskType::VIDEO_COMPRESS:
        return QStringLiteral("Compress Videos");
    case TaskType::IMAGE_COMPRESS:
        return QStringLiteral("Compress Images");
    case TaskType::FILE_ORGANIZE:
        return QStringLiteral("File Organizer");
    case TaskType::SMALL_IMAGES:
        return QStringLiteral("Small Images");
    case TaskType::SYSTEM_CLEAN:
        return QStringLiteral("System Cleaner");
    case TaskType::DOWNLOAD:
        return QStringLiteral("Download");
    }
    // Only a value matching no case gets here, and it yields a null string.
    return QString();
}

QString task_status_name(TaskStatus status)
{
    switch (status) {
    case TaskStatus::PENDING:
        // The one status whose word differs from its identifier.
        return QStringLiteral("Waiting");
    case TaskStatus::RUNNING:
        return QStringLiteral("Running");
    case TaskStatus::PAUSED:
        return QStringLiteral("Paused");
    case TaskStatus::COMPLETED:
        return QStringLiteral("Completed");
    case TaskStatus::FAILED:
        return QStringLiteral("Failed");
    case TaskStatus::CANCELLED:
        return QStringLiteral("Cancelled");
    }
    return QString();
}

QString media_type_name(MediaDownloadType type)
{
    // Anything other than AUDIO reads as "Video".
    return type == MediaDownloadType::AUDIO ? QStringLiteral("Audio") : QStringLiteral("Video");
}

} // namespace korvane
