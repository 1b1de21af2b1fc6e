#pragma once

#include "domain/json_map.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace korvane {

class DownloadQueueManager;
class DownloadQueueTable;

// The "Download Queue" tab: the summary, the queue table and the buttons that act on the
// whole queue. GUI thread only.
class DownloadQueueTab final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadQueueTab)

public:
    explicit DownloadQueueTab(DownloadQueueManager& queue, QWidget* parent = nullptr);

    // Every row again from the queue's list.
    void rebuild();
    // One task's row from its announced map; false when no row shows it.
    bool update_task(const JsonMap& task);

    QLabel* summary_label() const { return _summary; }
    DownloadQueueTable* table() const { return _table; }
    QPushButton* pause_all_button() const { return _pause_all; }
    QPushButton* resume_all_button() const { return _resume_all; }
    QPushButton* clear_completed_button() const { return _clear_completed; }

private:
    void update_summary();
    void clear_completed();

    DownloadQueueManager& _queue;
    QLabel* _summary = nullptr;
    DownloadQueueTable* _table = nullptr;
    QPushButton* _pause_all = nullptr;
    QPushButton* _resume_all = nullptr;
    QPushButton* _clear_completed = nullptr;
};

} // namespace korvane
