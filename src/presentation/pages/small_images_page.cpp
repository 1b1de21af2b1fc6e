#include "presentation/pages/small_images_page.h"
#include "presentation/pages/error_box.h"

#include "app/container.h"
#include "application/services/operation_manager.h"
#include "domain/byte_size.h"
#include "domain/readable_text.h"
#include "presentation/components/destination_selector.h"
#include "presentation/components/fitted_scroll_area.h"
#include "presentation/components/flow_layout.h"
#include "presentation/components/message_boxes.h"
#include "presentation/components/scan_source_selector.h"
#include "presentation/components/source_folders_check.h"
#include "presentation/pages/failure_summary.h"
#include "presentation/pages/page_worker.h"
#include "presentation/pages/table_helpers.h"
#include "workers/small_images_move_worker.h"
#include "workers/small_images_scan_worker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace korvane {
namespace {

constexpr int THUMBNAIL_SIDE = 48;
// The header and three rows of thumbnails.
constexpr int RESULTS_MIN_HEIGHT = 30 + 3 * (THUMBNAIL_SIDE + 4);
constexpr qint64 THUMBNAIL_TURN_MS = 8;
constexpr int SOURCE_COLUMN = 3;
constexpr int DESTINATION_COLUMN = 4;
constexpr int PATH_COLUMN = 5;
// The folder columns repeat what the path shows: they stay narrow, cut in the middle with
// the whole folder in the tooltip, and leave the width to the path.
constexpr int FOLDER_COLUMN_WIDTH = 120;
const QString DASH = QStringLiteral("-");

QString found_text(std::int64_t count) { return QStringLiteral("Files Found: %1").arg(count); }
QString moved_text(std::int64_t count) { return QStringLiteral("Files Moved: %1").arg(count); }
QString unreadable_text(std::int64_t count) { return QStringLiteral("Unreadable (not moved): %1").arg(count); }

// Where the picture is now: after a move that is its destination.
QString current_place(const SmallImageEntry& entry)
{
    if (!entry.destination.isEmpty() && !QFileInfo::exists(entry.path) && QFileInfo::exists(entry.destination))
        return entry.destination;
    return entry.path;
}

// Scaled while it is read, so a large picture that slipped under a high threshold is
// never decoded whole on the window's thread.
QPixmap thumbnail(const QString& path)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > THUMBNAIL_SIDE || size.height() > THUMBNAIL_SIDE))
        reader.setScaledSize(size.scaled(THUMBNAIL_SIDE, THUMBNAIL_SIDE, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull())
        return QPixmap();
    return QPixmap::fromImage(
        image.scaled(THUMBNAIL_SIDE, THUMBNAIL_SIDE, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace

SmallImagesPage::SmallImagesPage(AppContainer& container, ProgressCallback progress_callback, QWidget* parent)
    : BasePage(QStringLiteral("Small Images"),
               QStringLiteral("Detect images below a resolution threshold and move them to a folder"), parent)
    , _container(container)
    , _progress_callback(std::move(progress_callback))
    , _runner(new PageWorker(this))
{
    const AppSettings settings = _container.settings();

    // The choices scroll in the smallest window rather than squeezing the results below
    // them to a line (the table keeps a minimum height).
    auto* settings_box = new QWidget(this);
    auto* settings_layout = new QVBoxLayout(settings_box);
    settings_layout->setContentsMargins(0, 0, 0, 0);
    _sources = new ScanSourceSelector(settings_box);
    _destination = new DestinationSelector(QStringLiteral("Destination Folder"), settings_box);
    settings_layout->addWidget(_sources);
    settings_layout->addWidget(_destination);

    // Both limits on one row: in the smallest window the results below need the height.
    auto* threshold = new QGroupBox(QStringLiteral("Resolution Threshold"), settings_box);
    auto* limits = new QHBoxLayout(threshold);
    _max_width = new QSpinBox(threshold);
    _max_width->setRange(1, 10000);
    _max_width->setValue(settings.small_image_max_width);
    _max_height = new QSpinBox(threshold);
    _max_height->setRange(1, 10000);
    _max_height->setValue(settings.small_image_max_height);
    limits->addWidget(new QLabel(tr("Max Width (px):"), threshold));
    limits->addWidget(_max_width, 1);
    limits->addSpacing(16);
    limits->addWidget(new QLabel(tr("Max Height (px):"), threshold));
    limits->addWidget(_max_height, 1);
    settings_layout->addWidget(threshold);
    content_layout()->addWidget(new FittedScrollArea(settings_box, this));

    // Wraps rather than squeezing a text short in a narrow window.
    auto* counts = new FlowLayout;
    _found = new QLabel(found_text(0), this);
    _found->setObjectName(QStringLiteral("accentLabel"));
    _moved = new QLabel(moved_text(0), this);
    _moved->setObjectName(QStringLiteral("accentLabel"));
    _unreadable_count = new QLabel(unreadable_text(0), this);
    _unreadable_count->setToolTip(
        QStringLiteral("Files with an image name whose size cannot be read: damaged, or not images at all. "
                       "They are listed at the end of the table and never moved."));
    counts->addWidget(_found);
    counts->addWidget(_moved);
    counts->addWidget(_unreadable_count);
    content_layout()->addLayout(counts);

    // Wraps rather than squeezing a text short in a narrow window.
    auto* buttons = new FlowLayout;
    _scan = new QPushButton(QStringLiteral("Scan"), this);
    // "&&": a single ampersand would mark a keyboard shortcut and vanish from the text.
    _scan_move = new QPushButton(QStringLiteral("Scan && Move"), this);
    _scan_move->setObjectName(QStringLiteral("primaryButton"));
    _cancel = new QPushButton(QStringLiteral("Cancel"), this);
    _cancel->setEnabled(false);
    buttons->addWidget(_scan);
    buttons->addWidget(_scan_move);
    buttons->addWidget(_cancel);
    content_layout()->addLayout(buttons);

    _progress = new QProgressBar(this);
    _progress->setRange(0, 100);
    _progress->setVisible(false);
    content_layout()->addWidget(_progress);

    _table = make_table(this, {QStringLiteral("Thumbnail"), QStringLiteral("Resolution"), QStringLiteral("Size"),
                               QStringLiteral("Source"), QStringLiteral("Destination"), QStringLiteral("Path")});
    _table->setIconSize(QSize(THUMBNAIL_SIDE, THUMBNAIL_SIDE));
    _table->horizontalHeader()->setSectionResizeMode(PATH_COLUMN, QHeaderView::Stretch);
    _table->setTextElideMode(Qt::ElideMiddle);
    _table->setMinimumHeight(RESULTS_MIN_HEIGHT);
    content_layout()->addWidget(_table, 1);

    connect(_scan, &QPushButton::clicked, this, [this] { start(false); });
    connect(_scan_move, &QPushButton::clicked, this, [this] { start(true); });
    connect(_cancel, &QPushButton::clicked, this, &SmallImagesPage::cancel);
    connect(_runner, &PageWorker::ended, this, [this] {
        _cancel->setEnabled(false);
        if (_move_pending) {
            _move_pending = false;
            confirm_and_move();
        }
    });
}

bool SmallImagesPage::is_running() const { return _runner->is_running(); }

void SmallImagesPage::start(bool move)
{
    const QStringList sources = _sources->get_sources();
    if (sources.isEmpty()) {
        message_boxes::warning(this, QStringLiteral("Validation"), QStringLiteral("Select scan locations."));
        return;
    }
    const QString destination = _destination->path();
    if (move && destination.isEmpty()) {
        message_boxes::warning(this, QStringLiteral("Validation"), QStringLiteral("Select a destination folder."));
        return;
    }
    if (!confirm_source_folders(this, sources))
        return;
    // A second run would move files the first one is still listing.
    if (!claim_run())
        return;
    _move_pending = false;
    _moved->setText(moved_text(0));
    const QStringList excluded = _container.excluded_folders();
    // The tool never goes through the queue, so its checkpoint, if any, is the one kept
    // under task 0.
    const auto resume_index = static_cast<int>(_container.operation_manager().get_resume_index(0));
    // The scan only lists; a move starts after the user has seen how many files go where.
    auto* worker = new SmallImagesScanWorker(sources, _max_width->value(), _max_height->value(), destination, excluded,
                                             resume_index, false);
    _runner->start(
        worker, [this](const ProgressRecord& record) { on_progress(record); },
        [this, move](const QVariant& result) { on_scanned(result, move); },
        [this](const QString& message) { on_error(message); });
    _move_destination = destination;
    _cancel->setEnabled(true);
}

void SmallImagesPage::cancel()
{
    if (!_runner->is_running())
        return;
    _cancel_asked = true;
    _runner->cancel();
}

void SmallImagesPage::on_progress(const ProgressRecord& record)
{
    const auto percent = record.find("percent");
    if (percent != record.end() && percent->is_number())
        _progress->setValue(static_cast<int>(percent->get<double>()));
    const auto found = record.find("files_found");
    if (found != record.end() && found->is_number_integer())
        _found->setText(found_text(found->get<std::int64_t>()));
    const auto moved = record.find("files_moved");
    if (moved != record.end() && moved->is_number_integer())
        _moved->setText(moved_text(moved->get<std::int64_t>()));
    if (_progress_callback)
        _progress_callback(record);
}

void SmallImagesPage::on_scanned(const QVariant& result, bool move)
{
    _progress->setVisible(false);
    const auto outcome = result.value<SmallImagesRunResult>();
    _entries = outcome.entries;
    _unreadable = outcome.unreadable;
    _found->setText(found_text(outcome.files_found));
    _unreadable_count->setText(unreadable_text(_unreadable.size()));
    fill_table();
    // The scan's thread is still ending: the question comes once it has, so that the move
    // can start the moment the user agrees.
    _move_pending = move && !_cancel_asked && !_entries.isEmpty();
}

bool SmallImagesPage::claim_run()
{
    if (_runner->refuse_if_busy())
        return false;
    _progress->setValue(0);
    _progress->setVisible(true);
    _cancel_asked = false;
    return true;
}

void SmallImagesPage::confirm_and_move()
{
    const QString folder = QDir::toNativeSeparators(_move_destination);
    const auto answer = message_boxes::question(this, QStringLiteral("Move Small Images"),
                                                QStringLiteral("Move %1 files to %2?").arg(_entries.size()).arg(folder),
                                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    if (!claim_run())
        return;
    auto* worker = new SmallImagesMoveWorker(_entries, _move_destination);
    _runner->start(
        worker, [this](const ProgressRecord& record) { on_progress(record); },
        [this](const QVariant& result) { on_moved(result); }, [this](const QString& message) { on_error(message); });
    _cancel->setEnabled(true);
}

void SmallImagesPage::on_moved(const QVariant& result)
{
    _progress->setVisible(false);
    const auto outcome = result.value<SmallImagesRunResult>();
    _entries = outcome.entries;
    _moved->setText(moved_text(outcome.files_moved));
    fill_table();
    // A move in which every file failed still says so: staying silent would read as
    // nothing to do.
    if (outcome.files_moved > 0 || !outcome.errors.isEmpty()) {
        message_boxes::information(this, QStringLiteral("Complete"),
                                   QStringLiteral("Moved %1 images to destination.").arg(outcome.files_moved)
                                       + failure_summary(outcome.errors));
    }
}

void SmallImagesPage::on_error(const QString& message)
{
    _progress->setVisible(false);
    _cancel->setEnabled(false);
    show_error_box(this, message);
}

void SmallImagesPage::fill_table()
{
    ++_filling;
    _next_thumbnail = 0;
    _table->setRowCount(0);
    _table->setRowCount(static_cast<int>(_entries.size() + _unreadable.size()));
    const auto fill_row = [this](int row, const SmallImageEntry& entry, const QString& resolution,
                                 const QString& destination) {
        set_cells(_table, row,
                  {QString(), resolution, format_byte_size(static_cast<double>(entry.size), ByteSizeTopUnit::TB),
                   entry.source_folder, destination, entry.path});
        for (const int column : {SOURCE_COLUMN, DESTINATION_COLUMN, PATH_COLUMN})
            _table->item(row, column)->setToolTip(_table->item(row, column)->text());
        _table->setRowHeight(row, THUMBNAIL_SIDE + 4);
    };
    for (int row = 0; row < _entries.size(); ++row) {
        const SmallImageEntry& entry = _entries.at(row);
        fill_row(row, entry, QStringLiteral("%1\u00d7%2").arg(entry.width).arg(entry.height),
                 entry.destination.isEmpty() ? DASH : entry.destination);
    }
    // Listed after the small ones, with no thumbnail to load and no destination.
    for (int index = 0; index < _unreadable.size(); ++index) {
        const int row = static_cast<int>(_entries.size()) + index;
        fill_row(row, _unreadable.at(index), QStringLiteral("Unreadable"), QStringLiteral("Not moved"));
        _table->item(row, 0)->setText(DASH);
    }
    fit_columns(_table);
    for (const int column : {SOURCE_COLUMN, DESTINATION_COLUMN}) {
        if (_table->columnWidth(column) > FOLDER_COLUMN_WIDTH)
            _table->setColumnWidth(column, FOLDER_COLUMN_WIDTH);
    }
    load_thumbnails_later();
}

// A scan can find many thousands of pictures, and decoding all their thumbnails at once
// held the window for seconds. They are decoded a few milliseconds' worth per turn of the
// event loop instead, top row first.
void SmallImagesPage::load_thumbnails_later()
{
    if (!thumbnails_pending())
        return;
    QTimer::singleShot(0, this, [this, filling = _filling] {
        if (filling != _filling)
            return;
        QElapsedTimer turn;
        turn.start();
        while (thumbnails_pending() && turn.elapsed() < THUMBNAIL_TURN_MS) {
            const int row = _next_thumbnail++;
            const QPixmap picture = thumbnail(current_place(_entries.at(row)));
            if (picture.isNull())
                _table->item(row, 0)->setText(DASH);
            else
                _table->item(row, 0)->setIcon(QIcon(picture));
        }
        load_thumbnails_later();
    });
}

} // namespace korvane
