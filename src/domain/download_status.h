#pragma once

#include <QString>

namespace korvane {

// PAUSED covers two situations: a download the user paused (its worker is alive and held)
// and a failed download waiting for its automatic retry (it has no worker).
enum class DownloadStatus { WAITING, DOWNLOADING, PAUSED, COMPLETED, FAILED, CANCELLED };

QString to_text(DownloadStatus status);
DownloadStatus download_status_from_text(const QString& text);

// Completed, failed or cancelled: nothing more will happen to the download by itself.
bool is_final(DownloadStatus status);

} // namespace korvane
