#pragma once

#include "domain/download_status.h"
#include "domain/entities/download_task.h"
#include "domain/json_map.h"

#include <QHash>
#include <QString>
#include <QTableWidget>
#include <QVector>

#include <array>
#include <vector>

class QPushButton;

namespace korvane {

class DownloadQueueManager;

// The download queue as a table: one row per task, in queue order, with its action
// buttons. A task's report rewrites only the cells whose text changed, and its buttons
// only when its status changed, so downloads reporting many times a second never hold
// the window up. The buttons, which cost far more than text, are made only for rows that
// come into view: a queue of hundreds of tasks arrives without a pause. Double-clicking a
// folder opens it; a completed row's title opens its file, as its "Open" button does, and
// "Show in Folder" opens the folder that holds it. A failed row shows one readable line of
// its error, the whole text in the cell's tooltip. GUI thread only.
class DownloadQueueTable final : public QTableWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadQueueTable)

public:
    enum Column { TITLE, QUALITY, STATUS, PROGRESS, SIZE, SPEED, ETA, FOLDER, ACTIONS, COLUMN_COUNT };

    explicit DownloadQueueTable(DownloadQueueManager& queue, QWidget* parent = nullptr);

    // Shows `tasks` in their order. Rows of tasks still listed in the same order keep their
    // widgets, rows of tasks gone are removed, and new ones are inserted in one batch.
    void rebuild(const std::vector<DownloadTask>& tasks);
    // Refills the row of the announced task; false when no row shows it.
    bool update_task(const JsonMap& task);
    // The statuses of the rows, in row order.
    const QVector<DownloadStatus>& statuses() const { return _statuses; }
    int row_of(const QString& task_id) const { return _rows.value(task_id, -1); }
    // The widget holding a row's action buttons, made now when the row has not been in
    // view yet; null for a row outside the table.
    QWidget* actions_cell(int row);
    // The action button of that text in a row, or null.
    QPushButton* action_button(int row, const QString& text);

Q_SIGNALS:
    // Asks the desktop to open a file or a folder.
    void open_requested(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Removes the rows of tasks the queue no longer has; true when it removed any.
    bool drop_rows_not_in(const std::vector<DownloadTask>& tasks);
    // Sets the row's status and the texts of its cells before "Actions", writing only
    // what changed; its buttons follow a changed status.
    void fill_row(int row, DownloadStatus status, const std::array<QString, ACTIONS>& texts, const QString& error);
    void set_buttons(int row);
    // Sizes the "Actions" column and the rows for the widest pair of buttons a row can
    // show, in the style sheet in force, so no button is cut or taller than its row.
    void fit_action_cells();
    // Makes the buttons of the rows in view that have none yet.
    void add_buttons_in_view();
    // Hides the columns a narrow table can spare (folder, quality, ETA, speed, size, in
    // that order) until the rest, "Actions" included, fit without a sideways scroll, and
    // shows them again as it widens.
    void fit_columns_to_width();
    void on_double_click(int row, int column);

    DownloadQueueManager& _queue;
    std::array<int, COLUMN_COUNT> _shown_widths{};
    // Task id of each row, its row, its status and its file once completed.
    void open_file(int row);
    void show_in_folder(int row);

    QVector<QString> _ids;
    QHash<QString, int> _rows;
    QVector<DownloadStatus> _statuses;
    QVector<QString> _files;
};

} // namespace korvane
