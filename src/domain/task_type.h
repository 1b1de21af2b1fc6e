/*
 * Declares the kinds of task and the states of a task, each with a pair of text conversions that
 * carry a value as a word, not as its number.
 */
#pragma once

#include <QString>

namespace korvane {

enum class TaskType {
    IMAGE_ORGANIZE,
    DUPLICATE_FILES,
    DUPLICATE_IMAGES,
    DUPLICATE_MUSIC,
    VIDEO_COMPRESS,
    IMAGE_COMPRESS,
    FILE_ORGANIZE,
    SMALL_IMAGES,
    SYSTEM_CLEAN,
    DOWNLOAD,
};

QString to_text(TaskType type);
TaskType task_type_from_text(const QString& text);

enum class TaskStatus { PENDING, RUNNING, PAUSED, COMPLETED, FAILED, CANCELLED };

QString to_text(TaskStatus status);
TaskStatus task_status_from_text(const QString& text);

} // namespace korvane
