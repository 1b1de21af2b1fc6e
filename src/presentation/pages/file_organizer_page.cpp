/*
 * Lets the user choose source folders, a destination and file categories, then previews or carries
 * out the moves. Preview and Organize share one path: start() checks the choices and hands a
 * worker to the runner, and on_finished() receives its result with the same preview_only flag. A
 * preview fills the plan table and the summary line, while a completed run empties the table and
 * reports totals. How a run ended comes separately, through the run_ended signal, which stores it
 * in _last_end. on_finished() reads that field, so the signal has to arrive before the result
 * callback.
 */
#include "presentation/pages/file_organizer_page.h"
#include "presentation/pages/error_box.h"

#include "app/container.h"
#include "domain/byte_size.h"
#include "domain/entities/organizer_records.h"
#include "domain/readable_text.h"
#include "presentation/components/destination_selector.h"
#include "presentation/components/fitted_scroll_area.h"
#include "presentation/components/flow_layout.h"
#include "presentation/components/folder_selector.h"
#include "presentation/components/message_boxes.h"
#include "presentation/components/source_folders_check.h"
#include "presentation/pages/failure_summary.h"
#include "presentation/pages/page_worker.h"
#include "presentation/pages/table_helpers.h"
#include "workers/file_organizer_worker.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace korvane {
namespace {

constexpr int SOURCE_LIST_MIN_HEIGHT = 64;
constexpr int SOURCE_LIST_MAX_HEIGHT = 120;
// The header and four rows.
constexpr int PLAN_MIN_HEIGHT = 140;

} // namespace

FileOrganizerPage::FileOrganizerPage(AppContainer& container, ProgressCallback progress_callback, QWidget* parent)
    : BasePage(QStringLiteral("File Organizer"), QStringLiteral("Organize files into category folders"), parent)
    , _container(container)
    , _progress_callback(std::move(progress_callback))
    , _runner(new PageWorker(this))
{
    connect(_runner, &PageWorker::starting, this, &FileOrganizerPage::worker_starting);
    // The choices take the height they need and the plan the rest; in the smallest window
    // the choices scroll rather than the plan shrinking to a line.
    auto* settings = new QWidget(this);
    auto* settings_layout = new QVBoxLayout(settings);
    settings_layout->setContentsMargins(0, 0, 0, 0);
    _sources = new FolderSelector(QStringLiteral("Source Folders"), settings);
    // A few folders at a time (the list scrolls past them).
    _sources->list()->setMinimumHeight(SOURCE_LIST_MIN_HEIGHT);
    _sources->list()->setMaximumHeight(SOURCE_LIST_MAX_HEIGHT);
    settings_layout->addWidget(_sources);
    _destination = new DestinationSelector(QStringLiteral("Destination"), settings);
    settings_layout->addWidget(_destination);

    auto* categories = new QGroupBox(QStringLiteral("Categories"), settings);
    // As many columns as the width holds, so no label is ever cut.
    auto* grid = new FlowLayout(categories, true);
    // Boxes are stored in the order all_file_categories() gives them, and start() walks the same
    // list, so the worker receives the ticked categories in that order too. All start ticked, so
    // an untouched page organizes everything listed.
    for (FileCategory category : all_file_categories()) {
        auto* box = new QCheckBox(category_label(category), categories);
        box->setChecked(true);
        grid->addWidget(box);
        _category_boxes.append({category, box});
    }
    settings_layout->addWidget(categories);
    content_layout()->addWidget(new FittedScrollArea(settings, this));

    auto* buttons = new FlowLayout;
    _preview = new QPushButton(QStringLiteral("Preview"), this);
    _organize = new QPushButton(QStringLiteral("Organize"), this);
    _organize->setObjectName(QStringLiteral("primaryButton"));
    _cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Nothing runs yet. From here on run_started enables the button and run_ended disables it
    // again.
    _cancel->setEnabled(false);
    buttons->addWidget(_preview);
    buttons->addWidget(_organize);
    buttons->addWidget(_cancel);
    content_layout()->addLayout(buttons);

    _summary = new QLabel(tr("Preview shows where each file goes."), this);
    _summary->setObjectName(QStringLiteral("cardMeta"));
    _summary->setWordWrap(true);
    content_layout()->addWidget(_summary);
    _plan = make_table(this, {tr("File"), tr("Category"), tr("Goes to")});
    _plan->horizontalHeader()->setStretchLastSection(true);
    // Eliding in the middle keeps both the start of a folder path and its last part readable in a
    // narrow column.
    _plan->setTextElideMode(Qt::ElideMiddle);
    _plan->setMinimumHeight(PLAN_MIN_HEIGHT);
    content_layout()->addWidget(_plan, 1);

    connect(_preview, &QPushButton::clicked, this, [this] { start(true); });
    connect(_organize, &QPushButton::clicked, this, [this] { start(false); });
    connect(_cancel, &QPushButton::clicked, this, [this] {
        // Disabled at once so a second click cannot ask again while the worker is still stopping;
        // the next run_started brings it back.
        _cancel->setEnabled(false);
        _runner->cancel();
    });
    connect(_runner, &PageWorker::run_started, this, [this] { _cancel->setEnabled(true); });
    connect(_runner, &PageWorker::run_ended, this, [this](RunEnd end) {
        _cancel->setEnabled(false);
        // Kept for on_finished(), whose result value does not itself say whether the run was
        // cancelled.
        _last_end = end;
    });
}

// Fills the table with at most PLAN_ROW_LIMIT moves. The summary takes its figures from the
// preview's own totals rather than from the rows, so it also counts files beyond that limit.
void FileOrganizerPage::show_plan(const FileOrganizePreview& preview)
{
    const int rows = std::min(static_cast<int>(preview.moves.size()), PLAN_ROW_LIMIT);
    // Dropping to zero rows first deletes the old items, so no text or tooltip of an earlier
    // preview survives into the new one.
    _plan->setRowCount(0);
    _plan->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        const OrganizeMove& move = preview.moves.at(row);
        // The name tells the file apart in a narrow column; the whole path is its tooltip.
        set_cells(_plan, row,
                  {readable_text(QFileInfo(move.source).fileName()), move.category,
                   readable_text(QDir::toNativeSeparators(QFileInfo(move.destination).path()))});
        // Has to follow set_cells(), which fills the row: item() returns null for a cell that has
        // no item.
        _plan->item(row, 0)->setToolTip(readable_text(QDir::toNativeSeparators(move.source)));
    }
    fit_columns(_plan);
    QString summary = tr("%1 files (%2) in %3 categories")
                          .arg(preview.total_files)
                          .arg(format_byte_size(static_cast<double>(preview.total_size), ByteSizeTopUnit::TB))
                          .arg(preview.categories.size());
    if (preview.moves.size() > rows)
        summary += tr(", the first %1 listed").arg(rows);
    // The full stop goes on last, so it closes the sentence whether or not the note about listed
    // rows was added.
    _summary->setText(summary + QLatin1Char('.'));
}

// Searches the boxes in order and returns null when the category has none.
QCheckBox* FileOrganizerPage::category_box(FileCategory category) const
{
    for (const auto& [value, box] : _category_boxes) {
        if (value == category)
            return box;
    }
    return nullptr;
}

BaseWorker* FileOrganizerPage::running_worker() const { return _runner->worker(); }

// Runs the checks from cheapest to most intrusive: empty fields, no ticked category, the user's
// confirmation of the folders, then a run already under way. Failing one returns with nothing
// started.
void FileOrganizerPage::start(bool preview_only)
{
    const QStringList sources = _sources->folders();
    const QString destination = _destination->path();
    if (sources.isEmpty() || destination.isEmpty()) {
        message_boxes::warning(this, QStringLiteral("Validation"), QStringLiteral("Select sources and destination."));
        return;
    }
    QVector<FileCategory> categories;
    for (const auto& [category, box] : _category_boxes) {
        if (box->isChecked())
            categories.append(category);
    }
    if (categories.isEmpty()) {
        message_boxes::warning(this, QStringLiteral("Validation"), QStringLiteral("Select at least one category."));
        return;
    }
    if (!confirm_source_folders(this, sources))
        return;
    // Two runs over the same files would move them from under each other.
    if (_runner->refuse_if_busy())
        return;

    // Created after the last early return, so a refused start leaves no worker behind without an
    // owner.
    auto* worker =
        new FileOrganizerWorker(sources, destination, categories, _container.excluded_folders(), 0, preview_only);
    // The flag is captured by value because start() has returned long before the result comes
    // back.
    _runner->start(
        worker, _progress_callback, [this, preview_only](const QVariant& result) { on_finished(result, preview_only); },
        [this](const QString& message) { show_error_box(this, message); });
}

// Sorts the result into four endings: cancelled preview, finished preview, cancelled run and
// finished run. The flag also decides which type is read from the QVariant; value() gives a
// default-constructed object on a mismatch, so the type must match what the worker produced for
// that mode.
void FileOrganizerPage::on_finished(const QVariant& result, bool preview_only)
{
    const bool cancelled = _last_end == RunEnd::CANCELLED;
    // A partial count would mislead, so it is dropped, and the table and summary keep what they
    // showed before.
    if (preview_only && cancelled) {
        message_boxes::information(
            this, QStringLiteral("Preview Cancelled"),
            QStringLiteral("The preview stopped before counting every file. Nothing was moved."));
        return;
    }
    if (preview_only) {
        const auto preview = result.value<FileOrganizePreview>();
        show_plan(preview);
        // Two categories holding 3 and 2 files become one line, each label followed by its count,
        // as in "A: 3, B: 2".
        QStringList counts;
        for (const auto& [label, count] : preview.categories)
            counts.append(label + QStringLiteral(": ") + QString::number(count));
        message_boxes::information(this, QStringLiteral("Preview"),
                                   QStringLiteral("Total: %1 files\n").arg(preview.total_files)
                                       + counts.join(QStringLiteral(", ")));
        return;
    }
    const auto outcome = result.value<OrganizeRunResult>();
    if (cancelled) {
        // Moved files stay where they went; the rest were never touched.
        message_boxes::information(
            this, QStringLiteral("Cancelled"),
            QStringLiteral("Stopped. Organized %1 files before the stop; the others were not moved.")
                    .arg(outcome.processed)
                + failure_summary(outcome.errors));
        return;
    }
    _summary->setText(tr("Organized %1 files (%2); %3 could not be moved.")
                          .arg(outcome.processed)
                          .arg(format_byte_size(static_cast<double>(outcome.bytes_moved), ByteSizeTopUnit::TB))
                          .arg(outcome.errors.size()));
    // The listed moves are no longer a plan once the run is over, so the table is emptied.
    _plan->setRowCount(0);
    // With 40 files moved and 7 errors, the box says "Organized 40 files.", then "7 files could
    // not be moved:", five error lines and an ellipsis. Without errors failure_summary() adds
    // nothing.
    message_boxes::information(this, QStringLiteral("Complete"),
                               QStringLiteral("Organized %1 files.").arg(outcome.processed)
                                   + failure_summary(outcome.errors));
}

} // namespace korvane
