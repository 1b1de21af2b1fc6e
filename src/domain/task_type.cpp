/*
 * Converts task types and task statuses to text and back. Each enum has a single table that serves
 * both directions, so changing a text here changes what is written and what is recognised at once.
 */
#include "domain/task_type.h"

#include "domain/enum_text.h"

namespace korvane {
namespace {

// Texts written with an earlier spelling are no longer in the table once a row is reworded; the
// enumerator can be renamed freely, since only the text leaves this code.
constexpr EnumTextTable<TaskType, 10> TASK_TYPE_TEXTS{{
    {TaskType::IMAGE_ORGANIZE, "image_organize"},
    {TaskType::DUPLICATE_FILES, "duplicate_files"},
    {TaskType::DUPLICATE_IMAGES, "duplicate_images"},
    {TaskType::DUPLICATE_MUSIC, "duplicate_music"},
    {TaskType::VIDEO_COMPRESS, "video_compress"},
    {TaskType::IMAGE_COMPRESS, "image_compress"},
    {TaskType::FILE_ORGANIZE, "file_organize"},
    {TaskType::SMALL_IMAGES, "small_images"},
    {TaskType::SYSTEM_CLEAN, "system_clean"},
    {TaskType::DOWNLOAD, "download"},
}};

constexpr EnumTextTable<TaskStatus, 6> TASK_STATUS_TEXTS{{
    {TaskStatus::PENDING, "pending"},
    {TaskStatus::RUNNING, "running"},
    {TaskStatus::PAUSED, "paused"},
    {TaskStatus::COMPLETED, "completed"},
    {TaskStatus::FAILED, "failed"},
    {TaskStatus::CANCELLED, "cancelled"},
}};

} // namespace

QString to_text(TaskType type) { return enum_to_text(TASK_TYPE_TEXTS, type); }
TaskType task_type_from_text(const QString& text) { return enum_from_text(TASK_TYPE_TEXTS, text, "task type"); }

QString to_text(TaskStatus status) { return enum_to_text(TASK_STATUS_TEXTS, status); }
TaskStatus task_status_from_text(const QString& text) { return enum_from_text(TASK_STATUS_TEXTS, text, "task status"); }

} // namespace korvane
