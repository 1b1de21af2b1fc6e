#pragma once

#include "domain/download_status.h"
#include "domain/entities/download_task.h"
#include "domain/json_map.h"

#include <QHash>
#include <QString>
#include <QTableWidget>
#include <QVector>

#include <vector>

class QPushButton;

namespace korvane {

class DownloadQueueManager;

// The download queue as a table: one row per task, in queue order, with its action
// buttons. A task's report rewrites only the cells whose text changed, and its buttons
// only when its status changed, so downloads reporting many times a second never hold
// the window up. Double-clicking a folder opens it; a completed row's title opens its
// file. GUI thread only.
class DownloadQueueTable final : public QTableWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadQueueTable)

public:
    enum Column { TITLE, STATUS, PROGRESS, SIZE, SPEED, ETA, FOLDER, ACTIONS, COLUMN_COUNT };

    explicit DownloadQueueTable(DownloadQueueManager& queue, QWidget* parent = nullptr);

    // Shows `tasks` in their order. Rows of tasks still listed in the same order keep their
    // widgets, rows of tasks gone are removed, and new ones are inserted in one batch.
    void rebuild(const std::vector<DownloadTask>& tasks);
    // Refills the row of the announced task; false when no row shows it.
    bool update_task(const JsonMap& task);
    // The statuses of the rows, in row order.
    const QVector<DownloadStatus>& statuses() const { return _statuses; }
    int row_of(const QString& task_id) const { return _rows.value(task_id, -1); }
    // The action button of that text in a row, or null.
    QPushButton* action_button(int row, const QString& text) const;

Q_SIGNALS:
    // Asks the desktop to open a file or a folder.
    void open_requested(const QString& path);

private:
    // Removes the rows of tasks the queue no longer has.
    void drop_rows_not_in(const std::vector<DownloadTask>& tasks);
    void fill_row(int row, const JsonMap& task, bool new_row);
    void set_buttons(int row, const QString& task_id, DownloadStatus status);
    void on_double_click(int row, int column);

    DownloadQueueManager& _queue;
    // Task id of each row, its row, its status and its file once completed.
    QVector<QString> _ids;
    QHash<QString, int> _rows;
    QVector<DownloadStatus> _statuses;
    QVector<QString> _files;
};

} // namespace korvane
