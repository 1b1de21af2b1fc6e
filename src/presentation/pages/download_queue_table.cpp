#include "presentation/pages/download_queue_table.h"

#include "application/services/download_queue_manager.h"
#include "domain/path_record.h"
#include "presentation/pages/download_texts.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <array>
#include <memory>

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

// What a row shows of a task, from the queue's list or from an announced map alike.
struct RowSource {
    QString title;
    QString quality;
    DownloadStatus status = DownloadStatus::WAITING;
    QString error;
    double progress = 0.0;
    std::int64_t total_bytes = 0;
    std::int64_t downloaded_bytes = 0;
    QString speed;
    QString eta;
    QString output_folder;
    QString filepath;
};

RowSource source_of(const DownloadTask& task)
{
    return {task.title,
            task.quality_label,
            task.status,
            task.error_message.value_or(QString()),
            task.progress,
            task.total_bytes,
            task.downloaded_bytes,
            task.speed,
            task.eta,
            task.output_folder,
            task.filepath.value_or(QString())};
}

RowSource source_of(const JsonMap& task)
{
    const auto found = task.find("progress");
    return {text_of(task, "title"),
            text_of(task, "quality_label"),
            download_status_from_text(text_of(task, "status")),
            text_of(task, "error_message"),
            found != task.end() && found->is_number() ? found->get<double>() : 0.0,
            integer_of(task, "total_bytes"),
            integer_of(task, "downloaded_bytes"),
            text_of(task, "speed"),
            text_of(task, "eta"),
            path_in(task, "output_folder"),
            path_in(task, "filepath")};
}

// The texts of the cells before "Actions", left to right.
std::array<QString, DownloadQueueTable::ACTIONS> cell_texts(const RowSource& task)
{
    QString status_cell = download_texts::status_text(task.status);
    if (task.status == DownloadStatus::FAILED && !task.error.isEmpty())
        status_cell += QStringLiteral(": ") + download_texts::error_line(task.error, ERROR_TEXT_LENGTH);
    // Speed and time left belong to a transfer under way; a paused one has neither.
    const bool moving = task.status == DownloadStatus::DOWNLOADING;
    return {task.title,
            or_dash(task.quality),
            status_cell,
            QStringLiteral("%1%").arg(task.progress, 0, 'f', 1),
            download_texts::byte_text(task.total_bytes > 0 ? task.total_bytes : task.downloaded_bytes),
            moving ? or_dash(task.speed) : QStringLiteral("-"),
            moving ? or_dash(task.eta) : QStringLiteral("-"),
            or_dash(task.output_folder)};
}

// A row's action buttons side by side, in the order given.
QWidget* new_actions_cell(QWidget* parent, const QStringList& texts)
{
    auto* cell = new QWidget(parent);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(4);
    for (const QString& text : texts)
        layout->addWidget(new QPushButton(text, cell));
    layout->addStretch(1);
    return cell;
}

} // namespace

DownloadQueueTable::DownloadQueueTable(DownloadQueueManager& queue, QWidget* parent)
    : QTableWidget(0, COLUMN_COUNT, parent), _queue(queue)
{
    setHorizontalHeaderLabels({tr("Title"), tr("Quality"), tr("Status"), tr("Progress"), tr("Size"), tr("Speed"),
                               tr("ETA"), tr("Folder"), tr("Actions")});
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    verticalHeader()->setVisible(false);
    QHeaderView* header = horizontalHeader();
    for (int column = 0; column < COLUMN_COUNT; ++column)
        header->setSectionResizeMode(column, QHeaderView::Interactive);
    header->setSectionResizeMode(TITLE, QHeaderView::Stretch);
    header->setSectionResizeMode(FOLDER, QHeaderView::Stretch);
    connect(this, &QTableWidget::cellDoubleClicked, this, &DownloadQueueTable::on_double_click);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &DownloadQueueTable::add_buttons_in_view);
}

void DownloadQueueTable::rebuild(const std::vector<DownloadTask>& tasks)
{
    // The queue mostly grows at its end or changes in place: the rows it still has keep
    // their cells and buttons, and new rows come in one insertion, so adding hundreds of
    // tasks, or a status change in a long queue, costs what changed and no more.
    const int count = static_cast<int>(tasks.size());
    const int before = static_cast<int>(_ids.size());
    const bool dropped = drop_rows_not_in(tasks);
    int kept = static_cast<int>(_ids.size());
    bool same_start = count >= kept;
    for (int row = 0; same_start && row < kept; ++row)
        same_start = tasks.at(static_cast<std::size_t>(row)).id == _ids.at(row);
    // Held while rows come and go, so the table repaints once; a refill of the same rows
    // repaints only the cells whose text changed.
    const bool reshaped = dropped || !same_start || count != before;
    if (reshaped)
        setUpdatesEnabled(false);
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
        if (row >= kept) {
            _ids.append(task.id);
            _rows.insert(task.id, row);
            _statuses.append(task.status);
            _files.append(QString());
        }
        const RowSource source = source_of(task);
        fill_row(row, source.status, cell_texts(source), source.error);
        _files[row] = source.filepath;
    }
    add_buttons_in_view();
    if (reshaped)
        setUpdatesEnabled(true);
}

bool DownloadQueueTable::drop_rows_not_in(const std::vector<DownloadTask>& tasks)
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
        return false;
    _rows.clear();
    for (int row = 0; row < static_cast<int>(_ids.size()); ++row)
        _rows.insert(_ids.at(row), row);
    return true;
}

bool DownloadQueueTable::update_task(const JsonMap& task)
{
    const int row = row_of(text_of(task, "id"));
    if (row < 0)
        return false;
    const RowSource source = source_of(task);
    fill_row(row, source.status, cell_texts(source), source.error);
    _files[row] = source.filepath;
    return true;
}

void DownloadQueueTable::fill_row(int row, DownloadStatus status, const std::array<QString, ACTIONS>& texts,
                                  const QString& error)
{
    for (int column = 0; column < ACTIONS; ++column) {
        const QString& text = texts.at(static_cast<std::size_t>(column));
        QTableWidgetItem* cell = item(row, column);
        if (cell == nullptr) {
            cell = new QTableWidgetItem(text);
            setItem(row, column, cell);
        } else if (cell->text() != text) {
            // Setting an unchanged text would still repaint the cell.
            cell->setText(text);
        }
    }
    // The whole of an error, which the cell shows one line of.
    const QString details = status == DownloadStatus::FAILED ? error : QString();
    if (item(row, STATUS)->toolTip() != details)
        item(row, STATUS)->setToolTip(details);
    if (_statuses.at(row) == status)
        return;
    _statuses[row] = status;
    // A row that has not been in view has no buttons yet; they come with the right
    // status when it does.
    if (cellWidget(row, ACTIONS) != nullptr)
        set_buttons(row);
}

void DownloadQueueTable::set_buttons(int row)
{
    using Operation = void (DownloadQueueManager::*)(const QString&);
    using Local = void (DownloadQueueTable::*)(int);
    // An action is either the queue's, on the task, or the table's own, on the row's file.
    struct Action {
        QString text;
        Operation operation = nullptr;
        Local local = nullptr;
    };
    QVector<Action> actions;
    switch (_statuses.at(row)) {
    case DownloadStatus::DOWNLOADING:
        actions = {{tr("Pause"), &DownloadQueueManager::pause_task, nullptr},
                   {tr("Cancel"), &DownloadQueueManager::cancel_task, nullptr}};
        break;
    case DownloadStatus::PAUSED:
        actions = {{tr("Resume"), &DownloadQueueManager::resume_task, nullptr},
                   {tr("Remove"), &DownloadQueueManager::remove_task, nullptr}};
        break;
    case DownloadStatus::FAILED:
    case DownloadStatus::CANCELLED:
        actions = {{tr("Retry"), &DownloadQueueManager::retry_task, nullptr},
                   {tr("Remove"), &DownloadQueueManager::remove_task, nullptr}};
        break;
    case DownloadStatus::WAITING:
        actions = {{tr("Remove"), &DownloadQueueManager::remove_task, nullptr}};
        break;
    case DownloadStatus::COMPLETED:
        // "Clear Completed" takes finished rows away; here the file is what matters.
        actions = {{tr("Open"), nullptr, &DownloadQueueTable::open_file},
                   {tr("Show in Folder"), nullptr, &DownloadQueueTable::show_in_folder}};
        break;
    }
    QStringList texts;
    for (const Action& action : std::as_const(actions))
        texts.append(action.text);
    QWidget* cell = new_actions_cell(this, texts);
    const QList<QPushButton*> buttons = cell->findChildren<QPushButton*>();
    for (int i = 0; i < actions.size(); ++i) {
        const Action& action = actions.at(i);
        QPushButton* button = buttons.at(i);
        if (action.local != nullptr) {
            connect(button, &QPushButton::clicked, this, [this, task_id = _ids.at(row), local = action.local] {
                const int now = row_of(task_id);
                if (now >= 0)
                    (this->*local)(now);
            });
            continue;
        }
        // The operation may rebuild the table and free this button, so the click hands
        // over to the event loop first; the table is only the context that drops the call
        // if it goes first, and the queue outlives it.
        connect(button, &QPushButton::clicked, this,
                [this, queue = &_queue, task_id = _ids.at(row), operation = action.operation] {
                    QMetaObject::invokeMethod(
                        this, [queue, task_id, operation] { (queue->*operation)(task_id); }, Qt::QueuedConnection);
                });
    }
    setCellWidget(row, ACTIONS, cell);
}

void DownloadQueueTable::open_file(int row)
{
    if (!_files.at(row).isEmpty())
        Q_EMIT open_requested(_files.at(row));
}

void DownloadQueueTable::show_in_folder(int row)
{
    if (!_files.at(row).isEmpty())
        Q_EMIT open_requested(QFileInfo(_files.at(row)).absolutePath());
}

void DownloadQueueTable::fit_action_cells()
{
    int width = 0;
    int height = 0;
    for (const QStringList& texts :
         {QStringList{tr("Pause"), tr("Cancel")}, QStringList{tr("Resume"), tr("Remove")},
          QStringList{tr("Retry"), tr("Remove")}, QStringList{tr("Open"), tr("Show in Folder")}}) {
        // A stand-in inside the table, where the table's own button rules apply.
        const std::unique_ptr<QWidget> probe(new_actions_cell(viewport(), texts));
        probe->ensurePolished();
        width = std::max(width, probe->sizeHint().width());
        height = std::max(height, probe->sizeHint().height());
    }
    // The view places a cell widget inside the item's text rectangle, which the style
    // sheet's item padding makes smaller than the cell; the grid takes a line more.
    QStyleOptionViewItem option = viewOptions();
    constexpr int PROBE_SIDE = 1000;
    option.rect = QRect(0, 0, PROBE_SIDE, PROBE_SIDE);
    option.features |= QStyleOptionViewItem::HasDisplay;
    const QRect inner = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    const int grid = showGrid() ? 1 : 0;
    horizontalHeader()->setSectionResizeMode(ACTIONS, QHeaderView::Fixed);
    horizontalHeader()->resizeSection(ACTIONS, width + PROBE_SIDE - inner.width() + grid);
    const int row_height = height + PROBE_SIDE - inner.height() + grid;
    verticalHeader()->setMinimumSectionSize(row_height);
    verticalHeader()->setDefaultSectionSize(row_height);
    // A wider "Actions" column may leave less room for the others.
    fit_columns_to_width();
}

void DownloadQueueTable::changeEvent(QEvent* event)
{
    QTableWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange)
        fit_action_cells();
}

void DownloadQueueTable::add_buttons_in_view()
{
    const int count = rowCount();
    if (count == 0)
        return;
    const int first = std::max(0, rowAt(0));
    // No row at the bottom edge: the rows end inside the view.
    const int at_bottom = rowAt(viewport()->height() - 1);
    const int last = at_bottom < 0 ? count - 1 : at_bottom;
    for (int row = first; row <= last; ++row) {
        if (cellWidget(row, ACTIONS) == nullptr)
            set_buttons(row);
    }
}

void DownloadQueueTable::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    fit_columns_to_width();
    add_buttons_in_view();
}

void DownloadQueueTable::fit_columns_to_width()
{
    // Least needed first: the folder is one double-click away, the figures are in the
    // progress panel as well.
    static constexpr std::array<Column, 5> SPARE{FOLDER, QUALITY, ETA, SPEED, SIZE};
    // A title this wide still reads; the folder column stretches like it when shown.
    constexpr int STRETCH_MIN = 140;
    QHeaderView* header = horizontalHeader();
    // A hidden section has no width of its own: the one it had when last shown counts.
    for (int column = 0; column < COLUMN_COUNT; ++column) {
        if (!header->isSectionHidden(column))
            _shown_widths[static_cast<std::size_t>(column)] = header->sectionSize(column);
    }
    const auto needed = [&](std::size_t hidden) {
        int total = 0;
        for (int column = 0; column < COLUMN_COUNT; ++column) {
            if (std::find(SPARE.begin(), SPARE.begin() + static_cast<std::ptrdiff_t>(hidden), column)
                != SPARE.begin() + static_cast<std::ptrdiff_t>(hidden))
                continue;
            total += header->sectionResizeMode(column) == QHeaderView::Stretch
                         ? STRETCH_MIN
                         : _shown_widths[static_cast<std::size_t>(column)];
        }
        return total;
    };
    const int room = viewport()->width();
    std::size_t hidden = 0;
    while (hidden < SPARE.size() && needed(hidden) > room)
        ++hidden;
    for (std::size_t i = 0; i < SPARE.size(); ++i)
        header->setSectionHidden(SPARE[i], i < hidden);
}

void DownloadQueueTable::showEvent(QShowEvent* event)
{
    QTableWidget::showEvent(event);
    fit_action_cells();
    add_buttons_in_view();
}

QWidget* DownloadQueueTable::actions_cell(int row)
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    if (cellWidget(row, ACTIONS) == nullptr)
        set_buttons(row);
    return cellWidget(row, ACTIONS);
}

QPushButton* DownloadQueueTable::action_button(int row, const QString& text)
{
    QWidget* cell = actions_cell(row);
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
    } else if (column == TITLE && _statuses.at(row) == DownloadStatus::COMPLETED) {
        open_file(row);
    }
}

} // namespace korvane
