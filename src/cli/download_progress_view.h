#pragma once

#include "domain/json_map.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>

namespace korvane::cli {

// One progress line per download on standard error. On a terminal the block of lines is
// redrawn in place (a few times a second, each line clipped to the terminal's width);
// otherwise a line is written only when a download's status changes, so that logs and
// pipes get a short record instead of a stream of percentages.
class DownloadProgressView final {
public:
    // `task_ids` in the order the lines are shown.
    explicit DownloadProgressView(QStringList task_ids);
    DownloadProgressView(const DownloadProgressView&) = delete;
    DownloadProgressView& operator=(const DownloadProgressView&) = delete;

    // A task map as the download queue announces it.
    void update(const JsonMap& task);
    // Draws the last state of every line once more, so that the block ends complete.
    void finish();

private:
    QString line_for(int index) const;
    void redraw();

    QStringList _ids;
    QHash<QString, JsonMap> _tasks;
    QHash<QString, QString> _last_status;
    bool _terminal;
    bool _drawn = false;
    QElapsedTimer _since_draw;
};

} // namespace korvane::cli
