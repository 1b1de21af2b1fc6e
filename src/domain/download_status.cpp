/*
 * Converts download statuses to text and back through one table, so both directions share the same
 * spelling, and tells finished statuses from those that can still change.
 */
#include "domain/download_status.h"

#include "domain/enum_text.h"

namespace korvane {
namespace {

constexpr EnumTextTable<DownloadStatus, 6> DOWNLOAD_STATUS_TEXTS{{
    {DownloadStatus::WAITING, "waiting"},
    {DownloadStatus::DOWNLOADING, "downloading"},
    {DownloadStatus::PAUSED, "paused"},
    {DownloadStatus::COMPLETED, "completed"},
    {DownloadStatus::FAILED, "failed"},
    {DownloadStatus::CANCELLED, "cancelled"},
}};

} // namespace

QString to_text(DownloadStatus status) { return enum_to_text(DOWNLOAD_STATUS_TEXTS, status); }

DownloadStatus download_status_from_text(const QString& text)
{
    return enum_from_text(DOWNLOAD_STATUS_TEXTS, text, "download status");
}

// PAUSED is not final, because it includes failed downloads waiting for their automatic retry.
bool is_final(DownloadStatus status)
{
    return status == DownloadStatus::COMPLETED || status == DownloadStatus::FAILED
           || status == DownloadStatus::CANCELLED;
}

} // namespace korvane
