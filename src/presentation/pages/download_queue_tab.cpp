/*
 * Shows the queue and passes button clicks on to it, but connects to none of its signals: the
 * owner calls rebuild() or update_task() when something has changed. Both bring the table up to
 * date first and then count the summary from the table's rows, so the figures match what is on
 * screen.
 */
#include "presentation/pages/download_queue_tab.h"

#include "application/services/download_queue_manager.h"
#include "presentation/pages/download_queue_table.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace korvane {

DownloadQueueTab::DownloadQueueTab(DownloadQueueManager& queue, QWidget* parent) : QWidget(parent), _queue(queue)
{
    auto* layout = new QVBoxLayout(this);
    _summary = new QLabel(QStringLiteral("Queue: 0 item(s)"), this);
    _summary->setObjectName(QStringLiteral("queueSummary"));
    _table = new DownloadQueueTable(queue, this);
    auto* buttons = new QHBoxLayout;
    _pause_all = new QPushButton(QStringLiteral("Pause All"), this);
    _resume_all = new QPushButton(QStringLiteral("Resume All"), this);
    _clear_completed = new QPushButton(QStringLiteral("Clear Completed"), this);
    buttons->addWidget(_pause_all);
    buttons->addWidget(_resume_all);
    buttons->addWidget(_clear_completed);
    buttons->addStretch(1);
    layout->addWidget(_summary);
    layout->addWidget(_table, 1);
    layout->addLayout(buttons);

    connect(_pause_all, &QPushButton::clicked, &_queue, &DownloadQueueManager::pause_queue);
    connect(_resume_all, &QPushButton::clicked, &_queue, &DownloadQueueManager::resume_queue);
    connect(_clear_completed, &QPushButton::clicked, this, &DownloadQueueTab::clear_completed);
    // The table sends folders as well as files. fromLocalFile() is needed because a plain QUrl
    // would read the "C:" of a Windows path as a scheme and a "#" in a name as the start of a
    // fragment.
    connect(_table, &DownloadQueueTable::open_requested, this,
            [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
}

void DownloadQueueTab::rebuild()
{
    _table->rebuild(_queue.tasks());
    update_summary();
}

bool DownloadQueueTab::update_task(const JsonMap& task)
{
    if (!_table->update_task(task))
        return false;
    update_summary();
    return true;
}

void DownloadQueueTab::update_summary()
{
    // Paused and cancelled rows count in the total but have no figure of their own: two waiting,
    // one active and one paused row give "Queue: 4 item(s)" with figures that add up to 3.
    int waiting = 0;
    int active = 0;
    int completed = 0;
    int failed = 0;
    for (const DownloadStatus status : _table->statuses()) {
        waiting += status == DownloadStatus::WAITING ? 1 : 0;
        active += status == DownloadStatus::DOWNLOADING ? 1 : 0;
        completed += status == DownloadStatus::COMPLETED ? 1 : 0;
        failed += status == DownloadStatus::FAILED ? 1 : 0;
    }
    _summary->setText(QStringLiteral("Queue: %1 item(s) | Waiting: %2 | Active: %3 | Completed: %4 | Failed: %5")
                          .arg(_table->statuses().size())
                          .arg(waiting)
                          .arg(active)
                          .arg(completed)
                          .arg(failed));
}

void DownloadQueueTab::clear_completed()
{
    // Cancelled tasks go too, despite the button's name; failed ones stay, so they can still be
    // retried.
    for (const DownloadTask& task : _queue.tasks()) {
        if (task.status == DownloadStatus::COMPLETED || task.status == DownloadStatus::CANCELLED)
            _queue.remove_task(task.id);
    }
}

} // namespace korvane
