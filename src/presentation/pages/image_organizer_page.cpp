/*
 * Plans or carries out the moving of images from source folders into folders by period. Both
 * buttons lead to start(), which checks the folders, builds a worker and gives it to the page's
 * runner; the runner's signals switch the Cancel button on and off around each run. on_finished()
 * then either fills the table with the planned moves or records the run as a completed task and
 * reports it. A run that ends in an error only shows a box and records nothing here.
 */
#include "presentation/pages/image_organizer_page.h"
#include "presentation/pages/error_box.h"

#include "app/container.h"
#include "application/services/queue_service.h"
#include "domain/byte_size.h"
#include "domain/entities/organizer_records.h"
#include "domain/entities/task.h"
#include "presentation/components/flow_layout.h"
#include "presentation/components/folder_selector.h"
#include "presentation/components/message_boxes.h"
#include "presentation/components/source_folders_check.h"
#include "presentation/pages/failure_summary.h"
#include "presentation/pages/page_worker.h"
#include "presentation/pages/table_helpers.h"
#include "workers/image_organizer_worker.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace korvane {
namespace {

QString size_text(std::int64_t bytes) { return format_byte_size(static_cast<double>(bytes), ByteSizeTopUnit::TB); }

// Folder lists of a few lines: the preview table below them is what needs the room.
void keep_short(FolderSelector* selector)
{
    constexpr int VISIBLE_LINES = 6;
    QListWidget* list = selector->list();
    // Six text lines, the frame at top and bottom, and 8 pixels to spare: with a line spacing of
    // 16 and a frame of 1 that is 96 + 2 + 8 = 106. It is a maximum, so a longer list scrolls.
    list->setMaximumHeight(list->fontMetrics().lineSpacing() * VISIBLE_LINES + 2 * list->frameWidth() + 8);
}

} // namespace

ImageOrganizerPage::ImageOrganizerPage(AppContainer& container, ProgressCallback progress_callback, QWidget* parent)
    : BasePage(QStringLiteral("Image Organizer"), QStringLiteral("Organize images by year, month, or custom periods"),
               parent)
    , _container(container)
    , _progress_callback(std::move(progress_callback))
    , _runner(new PageWorker(this))
{
    // Signal joined to signal: listeners of the page get the runner's announcement without having
    // to know the runner.
    connect(_runner, &PageWorker::starting, this, &ImageOrganizerPage::worker_starting);
    _sources = new FolderSelector(QStringLiteral("Source Folders / Drives"), this);
    content_layout()->addWidget(_sources);
    _destinations = new FolderSelector(QStringLiteral("Destination Folders"), this);
    content_layout()->addWidget(_destinations);
    keep_short(_sources);
    keep_short(_destinations);

    auto* period_group = new QGroupBox(QStringLiteral("Organization Period"), this);
    auto* period_layout = new QVBoxLayout(period_group);
    _period = new QComboBox(period_group);
    // Each entry carries the text form of its period as data, and start() turns that back into the
    // enum. Labels and order can therefore change freely, as long as to_text and
    // organize_period_from_text agree.
    _period->addItem(QStringLiteral("By Month"), to_text(OrganizePeriod::MONTH));
    _period->addItem(QStringLiteral("By 3 Months (Jan-Mar, Apr-Jun...)"), to_text(OrganizePeriod::THREE_MONTHS));
    _period->addItem(QStringLiteral("By 6 Months (Jan-Jun, Jul-Dec)"), to_text(OrganizePeriod::SIX_MONTHS));
    _period->addItem(QStringLiteral("By Year Only"), to_text(OrganizePeriod::YEAR_ONLY));
    _period->setCurrentIndex(0);
    period_layout->addWidget(_period);
    content_layout()->addWidget(period_group);

    // Wraps onto a second row rather than cutting a button's text in a narrow window.
    auto* buttons = new FlowLayout;
    _preview = new QPushButton(QStringLiteral("Preview"), this);
    _organize = new QPushButton(QStringLiteral("Organize"), this);
    _organize->setObjectName(QStringLiteral("primaryButton"));
    _cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Only a run can be cancelled.
    _cancel->setEnabled(false);
    buttons->addWidget(_preview);
    buttons->addWidget(_organize);
    buttons->addWidget(_cancel);
    content_layout()->addLayout(buttons);

    _table = make_table(this, {QStringLiteral("Source"), QStringLiteral("Destination")});
    _table->horizontalHeader()->setStretchLastSection(true);
    content_layout()->addWidget(_table, 1);

    // The mode is fixed in each lambda; a direct connection would pass the checked flag of
    // clicked() as preview_only.
    connect(_preview, &QPushButton::clicked, this, [this] { start(true); });
    connect(_organize, &QPushButton::clicked, this, [this] { start(false); });
    connect(_cancel, &QPushButton::clicked, this, &ImageOrganizerPage::cancel);
    // The button follows the runner's signals rather than the clicks, so a start that is turned
    // down by a check never enables it.
    connect(_runner, &PageWorker::run_started, this, [this] { _cancel->setEnabled(true); });
    connect(_runner, &PageWorker::run_ended, this, [this] { _cancel->setEnabled(false); });
}

BaseWorker* ImageOrganizerPage::running_worker() const { return _runner->worker(); }

void ImageOrganizerPage::start(bool preview_only)
{
    const QStringList sources = _sources->folders();
    const QStringList destinations = _destinations->folders();
    if (sources.isEmpty() || destinations.isEmpty()) {
        message_boxes::warning(this, QStringLiteral("Validation"), QStringLiteral("Select sources and destination."));
        return;
    }
    if (!confirm_source_folders(this, sources))
        return;
    // Two runs over the same images would move them from under each other.
    if (_runner->refuse_if_busy())
        return;

    // Read from the item's data, not its label, at the moment of the start; changing the box
    // during a run does not affect that run.
    const OrganizePeriod period = organize_period_from_text(_period->currentData().toString());
    // Every early return lies above this point, so no worker is created for a start that does not
    // go ahead.
    auto* worker =
        new ImageOrganizerWorker(sources, destinations.first(), period, _container.excluded_folders(), 0, preview_only);
    // The mode is captured by value because on_finished() needs it to choose the type held in the
    // result.
    _runner->start(
        worker, _progress_callback, [this, preview_only](const QVariant& result) { on_finished(result, preview_only); },
        [this](const QString& message) { show_error_box(this, message); });
}

void ImageOrganizerPage::cancel()
{
    // Disabled at once, before the run has actually stopped, so a second press cannot send another
    // cancel. The next run_started enables it again.
    _cancel->setEnabled(false);
    _runner->cancel();
}

void ImageOrganizerPage::on_finished(const QVariant& result, bool preview_only)
{
    if (preview_only) {
        const auto preview = result.value<OrganizePreview>();
        // Caps the table, not the report: the box below still gives total_files for the whole
        // plan. The same limit bounds the loop, so at(row) stays within the list.
        const int rows = std::min(static_cast<int>(preview.moves.size()), PREVIEW_ROW_LIMIT);
        // Passing through zero rows deletes the items of the previous preview before the new rows
        // are made.
        _table->setRowCount(0);
        _table->setRowCount(rows);
        for (int row = 0; row < rows; ++row)
            set_cells(_table, row, {preview.moves.at(row).source, preview.moves.at(row).destination});
        // Source paths as wide as they need, up to half the table; the destination stretches.
        _table->resizeColumnToContents(0);
        // In a viewport 900 wide, a source column that needs 620 is cut to 450, while one that
        // needs 300 keeps its 300.
        _table->setColumnWidth(0, std::min(_table->columnWidth(0), _table->viewport()->width() / 2));
        message_boxes::information(
            this, QStringLiteral("Preview"),
            QStringLiteral("Total: %1 files (%2)").arg(preview.total_files).arg(size_text(preview.total_size)));
        return;
    }
    const auto outcome = result.value<OrganizeRunResult>();
    // Recorded before the box: the window may be closed, and the database with it, while
    // the box is still open. Also after a cancel, with the images actually moved.
    Task task;
    // The run did not go through the queue, so a task is made up here after the fact, already
    // completed, to give the queue service something to record.
    task.task_type = TaskType::IMAGE_ORGANIZE;
    task.status = TaskStatus::COMPLETED;
    task.title = QStringLiteral("Image Organization");
    _container.queue_service().complete_task(task, QStringLiteral("Organized %1 images").arg(outcome.processed),
                                             outcome.processed, 0, outcome.duration);
    // Kept as the last statement: the box runs its own event loop, and no member of the page is
    // used once it returns.
    message_boxes::information(
        this, QStringLiteral("Complete"),
        QStringLiteral("Organized %1 files. Moved %2.").arg(outcome.processed).arg(size_text(outcome.bytes_moved))
            + failure_summary(outcome.errors));
}

} // namespace korvane
