#include "presentation/pages/download_queue_table.h"

#include "application/services/download_queue_manager.h"
#include "presentation/pages/download_texts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSet>

#include <array>

namespace korvane {
namespace {

constexpr int ERROR_TEXT_LENGTH = 60;

QString text_of(const JsonMap& task, const char* key)
{
    const auto found = task.find(key);
    if (found == task.end() || !found->is_string())
        return QString();
    return QString::fromStdString(found->get<std::string>());
}

std::int64_t integer_of(const JsonMap& task, const char* key)
{
    const auto found = task.find(key);
    return found != task.end() && found->is_number() ? found->get<std::int64_t>() : 0;
}

QString or_dash(const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; }

// The texts of the cells before "Actions", left to right.
std::array<QString, DownloadQueueTable::ACTIONS> cell_texts(const JsonMap& task, DownloadStatus status)
{
    QString status_cell = download_texts::status_text(status);
    const QString error = text_of(task, "error_message");
    if (status == DownloadStatus::FAILED && !error.isEmpty())
        status_cell += QStringLiteral(": ") + error.left(ERROR_TEXT_LENGTH);
    const auto found = task.find("progress");
    const double progress = found != task.end() && found->is_number() ? found->get<double>() : 0.0;
    const std::int64_t total = integer_of(task, "total_bytes");
    return {text_of(task, "title"),
            status_cell,
            QStringLiteral("%1%").arg(progress, 0, 'f', 1),
            download_texts::byte_text(total > 0 ? total : integer_of(task, "downloaded_bytes")),
            or_dash(text_of(task, "speed")),
            or_dash(text_of(task, "eta")),
            or_dash(text_of(task, "output_folder"))};
}

} // namespace

DownloadQueueTable::DownloadQueueTable(DownloadQueueManager& queue, QWidget* parent)
    : QTableWidget(0, COLUMN_COUNT, parent), _queue(queue)
{
    setHorizontalHeaderLabels({QStringLiteral("Title"), QStringLiteral("Status"), QStringLiteral("Progress"),
                               QStringLiteral("Size"), QStringLiteral("Speed"), QStringLiteral("ETA"),
                               QStringLiteral("Folder"), QStringLiteral("Actions")});
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    verticalHeader()->setVisible(false);
    QHeaderView* header = horizontalHeader();
    for (int column = 0; column < COLUMN_COUNT; ++column)
        header->setSectionResizeMode(column, QHeaderView::Interactive);
    header->setSectionResizeMode(TITLE, QHeaderView::Stretch);
    header->setSectionResizeMode(FOLDER, QHeaderView::Stretch);
    header->setSectionResizeMode(ACTIONS, QHeaderView::ResizeToContents);
    connect(this, &QTableWidget::cellDoubleClicked, this, &DownloadQueueTable::on_double_click);
}

void DownloadQueueTable::rebuild(const std::vector<DownloadTask>& tasks)
{
    // The queue mostly grows at its end or changes in place: the rows it still has keep
    // their cells and buttons, and new rows come in one insertion, so adding hundreds of
    // tasks, or a status change in a long queue, costs what changed and no more.
    const int count = static_cast<int>(tasks.size());
    setUpdatesEnabled(false);
    drop_rows_not_in(tasks);
    int kept = static_cast<int>(_ids.size());
    bool same_start = count >= kept;
    for (int row = 0; same_start && row < kept; ++row)
        same_start = tasks.at(static_cast<std::size_t>(row)).id == _ids.at(row);
    if (!same_start) {
        setRowCount(0);
        _ids.clear();
        _rows.clear();
        _statuses.clear();
        _files.clear();
        kept = 0;
    }
    setRowCount(count);
    for (int row = 0; row < count; ++row) {
        const DownloadTask& task = tasks.at(static_cast<std::size_t>(row));
        const bool new_row = row >= kept;
        if (new_row) {
            _ids.append(task.id);
            _rows.insert(task.id, row);
            _statuses.append(task.status);
            _files.append(QString());
        }
        fill_row(row, to_task_map(task), new_row);
        _files[row] = task.filepath.value_or(QString());
    }
    setUpdatesEnabled(true);
}

void DownloadQueueTable::drop_rows_not_in(const std::vector<DownloadTask>& tasks)
{
    QSet<QString> listed;
    listed.reserve(static_cast<int>(tasks.size()));
    for (const DownloadTask& task : tasks)
        listed.insert(task.id);
    bool dropped = false;
    for (int row = static_cast<int>(_ids.size()) - 1; row >= 0; --row) {
        if (listed.contains(_ids.at(row)))
            continue;
        removeRow(row);
        _ids.remove(row);
        _statuses.remove(row);
        _files.remove(row);
        dropped = true;
    }
    if (!dropped)
        return;
    _rows.clear();
    for (int row = 0; row < static_cast<int>(_ids.size()); ++row)
        _rows.insert(_ids.at(row), row);
}

bool DownloadQueueTable::update_task(const JsonMap& task)
{
    const int row = row_of(text_of(task, "id"));
    if (row < 0)
        return false;
    fill_row(row, task, false);
    _files[row] = text_of(task, "filepath");
    return true;
}

void DownloadQueueTable::fill_row(int row, const JsonMap& task, bool new_row)
{
    const DownloadStatus status = download_status_from_text(text_of(task, "status"));
    const auto texts = cell_texts(task, status);
    for (int column = 0; column < ACTIONS; ++column) {
        QTableWidgetItem* cell = item(row, column);
        if (cell == nullptr) {
            setItem(row, column, new QTableWidgetItem(texts.at(static_cast<std::size_t>(column))));
            continue;
        }
        // Setting an unchanged text would still repaint the cell.
        if (cell->text() != texts.at(static_cast<std::size_t>(column)))
            cell->setText(texts.at(static_cast<std::size_t>(column)));
    }
    if (new_row || _statuses.at(row) != status) {
        _statuses[row] = status;
        set_buttons(row, _ids.at(row), status);
    }
}

void DownloadQueueTable::set_buttons(int row, const QString& task_id, DownloadStatus status)
{
    using Operation = void (DownloadQueueManager::*)(const QString&);
    QVector<QPair<QString, Operation>> actions;
    switch (status) {
    case DownloadStatus::DOWNLOADING:
        actions = {{QStringLiteral("Pause"), &DownloadQueueManager::pause_task},
                   {QStringLiteral("Cancel"), &DownloadQueueManager::cancel_task}};
        break;
    case DownloadStatus::PAUSED:
        actions = {{QStringLiteral("Resume"), &DownloadQueueManager::resume_task},
                   {QStringLiteral("Remove"), &DownloadQueueManager::remove_task}};
        break;
    case DownloadStatus::FAILED:
    case DownloadStatus::CANCELLED:
        actions = {{QStringLiteral("Retry"), &DownloadQueueManager::retry_task},
                   {QStringLiteral("Remove"), &DownloadQueueManager::remove_task}};
        break;
    case DownloadStatus::WAITING:
    case DownloadStatus::COMPLETED:
        actions = {{QStringLiteral("Remove"), &DownloadQueueManager::remove_task}};
        break;
    }
    auto* cell = new QWidget(this);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(4);
    for (const auto& [text, operation] : actions) {
        auto* button = new QPushButton(text, cell);
        // The operation may rebuild the table and free this button, so the click hands
        // over to the event loop first.
        connect(button, &QPushButton::clicked, this, [this, task_id, operation = operation] {
            QMetaObject::invokeMethod(
                this, [this, task_id, operation] { (_queue.*operation)(task_id); }, Qt::QueuedConnection);
        });
        layout->addWidget(button);
    }
    layout->addStretch(1);
    setCellWidget(row, ACTIONS, cell);
}

QPushButton* DownloadQueueTable::action_button(int row, const QString& text) const
{
    QWidget* cell = cellWidget(row, ACTIONS);
    if (cell == nullptr)
        return nullptr;
    for (QPushButton* button : cell->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

void DownloadQueueTable::on_double_click(int row, int column)
{
    if (row < 0 || row >= _ids.size())
        return;
    if (column == FOLDER) {
        const QString folder = item(row, FOLDER)->text();
        if (folder != QLatin1String("-"))
            Q_EMIT open_requested(folder);
    } else if (column == TITLE && _statuses.at(row) == DownloadStatus::COMPLETED && !_files.at(row).isEmpty()) {
        Q_EMIT open_requested(_files.at(row));
    }
}

} // namespace korvane
