#include "presentation/pages/duplicate_files_page.h"

#include "app/container.h"
#include "application/services/history_service.h"
#include "application/services/operation_manager.h"
#include "domain/byte_size.h"
#include "domain/readable_text.h"
#include "infrastructure/platform/platform.h"
#include "presentation/components/elided_label.h"
#include "presentation/components/fitted_scroll_area.h"
#include "presentation/components/flow_layout.h"
#include "presentation/components/scan_source_selector.h"
#include "presentation/components/source_folders_check.h"
#include "presentation/pages/error_box.h"
#include "presentation/pages/page_worker.h"
#include "workers/duplicate_delete_all_worker.h"
#include "workers/duplicate_delete_worker.h"
#include "workers/duplicate_scan_worker.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace korvane {
namespace {

QString category_label(DuplicateFileCategory category)
{
    switch (category) {
    case DuplicateFileCategory::IMAGES:
        return QStringLiteral("Images");
    case DuplicateFileCategory::VIDEOS:
        return QStringLiteral("Videos");
    case DuplicateFileCategory::MUSIC:
        return QStringLiteral("Music");
    case DuplicateFileCategory::WORD:
        return QStringLiteral("Word");
    case DuplicateFileCategory::EXCEL:
        return QStringLiteral("Excel");
    case DuplicateFileCategory::POWERPOINT:
        return QStringLiteral("PowerPoint");
    case DuplicateFileCategory::PDF:
        return QStringLiteral("PDF");
    case DuplicateFileCategory::ZIP:
        return QStringLiteral("ZIP");
    case DuplicateFileCategory::RAR:
        return QStringLiteral("RAR");
    case DuplicateFileCategory::ISO:
        return QStringLiteral("ISO");
    case DuplicateFileCategory::APK:
        return QStringLiteral("APK");
    case DuplicateFileCategory::EXE:
        return QStringLiteral("EXE");
    case DuplicateFileCategory::PSD:
        return QStringLiteral("PSD");
    case DuplicateFileCategory::AI:
        return QStringLiteral("AI");
    case DuplicateFileCategory::TXT:
        return QStringLiteral("TXT");
    case DuplicateFileCategory::CSV:
        return QStringLiteral("CSV");
    case DuplicateFileCategory::JSON:
        return QStringLiteral("JSON");
    case DuplicateFileCategory::XML:
        return QStringLiteral("XML");
    }
    return to_text(category);
}

// Media is what people mostly look for duplicates of; documents are opt-in.
bool ticked_at_start(DuplicateFileCategory category)
{
    return category == DuplicateFileCategory::IMAGES || category == DuplicateFileCategory::VIDEOS
           || category == DuplicateFileCategory::MUSIC;
}

QString row_text(const DuplicateFileEntry& entry)
{
    return readable_text(entry.path) + QStringLiteral(" (")
           + QString::number(static_cast<double>(entry.size) / 1024.0, 'f', 1) + QStringLiteral(" KB)");
}

QString match_label(const QString& match_type)
{
    return match_type == QLatin1String("hash") ? QStringLiteral("Exact copies") : QStringLiteral("Look-alike images");
}

// The stored category is an identifier ("txt"); the card shows the grid's label for it.
QString category_label_of(const QString& stored)
{
    for (DuplicateFileCategory category : all_duplicate_file_categories()) {
        if (to_text(category) == stored)
            return category_label(category);
    }
    return QStringLiteral("Other files");
}

QString card_title(int number, const DuplicateGroup& group)
{
    return QStringLiteral("Group %1 \u2014 %2 files \u00b7 %3 \u00b7 %4")
        .arg(number)
        .arg(group.count())
        .arg(match_label(group.match_type), category_label_of(group.category));
}

QString trash() { return platform::trash_name(); }

} // namespace

DuplicateFilesPage::DuplicateFilesPage(AppContainer& container, ProgressCallback progress_callback, QWidget* parent)
    : BasePage(QStringLiteral("Duplicate Files"),
               QStringLiteral("Find and remove duplicate files \u2014 all deletions go to the ") + trash(), parent)
    , _container(container)
    , _progress_callback(std::move(progress_callback))
    , _scan_runner(new PageWorker(this))
    , _delete_runner(new PageWorker(this))
{
    connect(_delete_runner, &PageWorker::ended, this, [this] {
        // The rescan that follows a deletion may already be running; it owns busy then.
        if (!_scan_runner->is_running())
            set_busy(false);
    });
    auto* settings = new QWidget;
    auto* settings_layout = new QVBoxLayout(settings);
    settings_layout->setContentsMargins(0, 0, 0, 0);
    auto* categories = new QGroupBox(QStringLiteral("File Categories"), settings);
    // As many columns as the width holds, so no label is ever cut.
    auto* grid = new FlowLayout(categories, true);
    for (DuplicateFileCategory category : all_duplicate_file_categories()) {
        auto* box = new QCheckBox(category_label(category), categories);
        box->setChecked(ticked_at_start(category));
        grid->addWidget(box);
        _category_boxes.append({category, box});
    }
    settings_layout->addWidget(categories);

    _sources = new ScanSourceSelector(settings);
    settings_layout->addWidget(_sources);

    _perceptual = new QCheckBox(QStringLiteral("Perceptual Hash (Images)"), settings);
    _perceptual->setChecked(_container.settings().duplicate_use_perceptual);
    settings_layout->addWidget(_perceptual);
    // The settings take the height they need and the results the rest; in a small window
    // the settings scroll before the results lose their five rows.
    content_layout()->addWidget(new FittedScrollArea(settings, this));

    auto* options = new FlowLayout;
    _scan = new QPushButton(QStringLiteral("Scan for Duplicates"), this);
    _scan->setObjectName(QStringLiteral("primaryButton"));
    _delete_all = new QPushButton(QStringLiteral("Delete All Duplicates"), this);
    _delete_all->setObjectName(QStringLiteral("dangerButton"));
    _cancel = new QPushButton(QStringLiteral("Cancel"), this);
    options->addWidget(_scan);
    options->addWidget(_cancel);
    options->addWidget(_delete_all);
    content_layout()->addLayout(options);

    _progress = new QProgressBar(this);
    _progress->setRange(0, 100);
    _progress->setVisible(false);
    content_layout()->addWidget(_progress);

    _cards_scroll = new QScrollArea(this);
    _cards_scroll->setWidgetResizable(true);
    QScrollBar* scroll_bar = _cards_scroll->verticalScrollBar();
    connect(scroll_bar, &QScrollBar::valueChanged, this, &DuplicateFilesPage::draw_more_if_near_end);
    connect(scroll_bar, &QScrollBar::rangeChanged, this, &DuplicateFilesPage::draw_more_if_near_end);
    show_card_list(new_card_list());
    content_layout()->addWidget(_cards_scroll, 1);

    auto* actions = new FlowLayout;
    _select_duplicates = new QPushButton(QStringLiteral("Select Duplicates"), this);
    _delete_selected = new QPushButton(QStringLiteral("Delete Selected"), this);
    _delete_selected->setObjectName(QStringLiteral("dangerButton"));
    actions->addWidget(_select_duplicates);
    actions->addWidget(_delete_selected);
    content_layout()->addLayout(actions);
    keep_five_rows_in_view();

    connect(_scan, &QPushButton::clicked, this, &DuplicateFilesPage::start_scan);
    connect(_cancel, &QPushButton::clicked, this, &DuplicateFilesPage::cancel_run);
    connect(_delete_all, &QPushButton::clicked, this, &DuplicateFilesPage::delete_all_duplicates);
    connect(_select_duplicates, &QPushButton::clicked, this, &DuplicateFilesPage::select_duplicates);
    connect(_delete_selected, &QPushButton::clicked, this, &DuplicateFilesPage::delete_selected);

    update_buttons();
}

QCheckBox* DuplicateFilesPage::category_box(DuplicateFileCategory category) const
{
    for (const auto& [value, box] : _category_boxes) {
        if (value == category)
            return box;
    }
    return nullptr;
}

QStringList DuplicateFilesPage::card_titles() const
{
    QStringList titles;
    for (const QLabel* title : _card_titles)
        titles.append(title->text());
    return titles;
}

QCheckBox* DuplicateFilesPage::check_box(const QString& path) const { return _rows.value(path).box; }
ElidedLabel* DuplicateFilesPage::row_label(const QString& path) const { return _rows.value(path).label; }
QPushButton* DuplicateFilesPage::row_delete_button(const QString& path) const { return _rows.value(path).remove; }

QVector<DuplicateFileCategory> DuplicateFilesPage::ticked_categories() const
{
    QVector<DuplicateFileCategory> ticked;
    for (const auto& [category, box] : _category_boxes) {
        if (box->isChecked())
            ticked.append(category);
    }
    return ticked;
}

void DuplicateFilesPage::start_scan()
{
    const QStringList sources = _sources->get_sources();
    const QVector<DuplicateFileCategory> categories = ticked_categories();
    if (sources.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Validation"), QStringLiteral("Select scan locations."));
        return;
    }
    if (categories.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Validation"), QStringLiteral("Select at least one category."));
        return;
    }
    if (!confirm_source_folders(this, sources))
        return;
    run_scan(sources, categories, true);
}

void DuplicateFilesPage::run_scan(const QStringList& sources, const QVector<DuplicateFileCategory>& categories,
                                  bool announce)
{
    _groups.clear();
    clear_cards();
    update_buttons();
    _progress->setValue(0);
    _progress->setVisible(true);

    const QStringList excluded = _container.excluded_folders();
    // The duplicate tool never goes through the queue, so its checkpoint, if any, is the
    // one kept under task 0.
    const auto resume_index = static_cast<int>(_container.operation_manager().get_resume_index(0));
    auto* worker = new DuplicateScanWorker(sources, categories, excluded, _perceptual->isChecked(), resume_index);
    _scan_cancelled = false;
    set_busy(true);
    _scan_runner->start(
        worker, [this](const ProgressRecord& record) { show_progress(record); },
        [this, announce](const QVariant& result) { on_scan_finished(result, announce); },
        [this](const QString& message) { on_worker_error(message); }, !announce);
    update_buttons();
}

void DuplicateFilesPage::cancel_run()
{
    if (_delete_runner->is_running()) {
        _delete_cancelled = true;
        _delete_runner->cancel();
    } else if (_scan_runner->is_running()) {
        _scan_cancelled = true;
        _scan_runner->cancel();
    } else {
        return;
    }
    _cancel->setEnabled(false);
}

void DuplicateFilesPage::on_scan_finished(const QVariant& result, bool announce)
{
    _progress->setVisible(false);
    const auto outcome = result.value<DuplicateScanResult>();
    _groups = outcome.groups;
    draw_cards();
    set_busy(false);
    if (_scan_cancelled) {
        // The groups found before the stop are real duplicates; they stay on show.
        QMessageBox::information(
            this, QStringLiteral("Scan Cancelled"),
            QStringLiteral("The scan stopped after %1 files.\nFound %2 duplicate groups among them.")
                .arg(outcome.last_index)
                .arg(_groups.size()));
    } else if (announce) {
        QMessageBox::information(this, QStringLiteral("Scan Complete"),
                                 QStringLiteral("Found %1 duplicate groups.").arg(_groups.size()));
    }
}

void DuplicateFilesPage::on_worker_error(const QString& message)
{
    _progress->setVisible(false);
    set_busy(false);
    show_error_box(this, message);
}

void DuplicateFilesPage::select_duplicates()
{
    // The first entry is the copy the scan met first; that one stays. Cards not drawn yet
    // take their ticks from `_ticked` when they are.
    for (const DuplicateGroup& group : std::as_const(_groups)) {
        for (int i = 0; i < group.files.size(); ++i) {
            const QString& path = group.files.at(i).path;
            if (i > 0)
                _ticked.insert(path);
            else
                _ticked.remove(path);
            if (QCheckBox* box = _rows.value(path).box)
                box->setChecked(i > 0);
        }
    }
}

void DuplicateFilesPage::delete_selected()
{
    QStringList paths;
    QSet<QString> seen;
    for (const DuplicateGroup& group : std::as_const(_groups)) {
        for (const DuplicateFileEntry& entry : group.files) {
            if (_ticked.contains(entry.path) && !seen.contains(entry.path)) {
                seen.insert(entry.path);
                paths.append(entry.path);
            }
        }
    }
    if (paths.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Validation"), QStringLiteral("No files selected."));
        return;
    }
    const auto answer = QMessageBox::question(this, QStringLiteral("Confirm"),
                                              QStringLiteral("Move %1 files to the %2?").arg(paths.size()).arg(trash()),
                                              QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes)
        start_delete(paths);
}

void DuplicateFilesPage::delete_one(const QString& path)
{
    const auto answer = QMessageBox::question(this, QStringLiteral("Confirm"),
                                              QStringLiteral("Move this file to the %1?\n\n").arg(trash()) + path,
                                              QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes)
        start_delete(QStringList{path});
}

void DuplicateFilesPage::delete_all_duplicates()
{
    if (_groups.isEmpty())
        return;
    int count = 0;
    for (const DuplicateGroup& group : std::as_const(_groups))
        count += group.count() - 1;
    const auto answer = QMessageBox::question(this, QStringLiteral("Delete All Duplicates"),
                                              QStringLiteral("Delete %1 duplicate files?\n\n"
                                                             "One original copy will be kept per group.\n"
                                                             "All deleted files will be moved to the %2.")
                                                  .arg(count)
                                                  .arg(trash()),
                                              QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes || refuse_second_delete())
        return;
    launch_delete(new DuplicateDeleteAllWorker(_groups), true);
}

void DuplicateFilesPage::start_delete(const QStringList& paths)
{
    if (!refuse_second_delete())
        launch_delete(new DuplicateDeleteWorker(paths), false);
}

bool DuplicateFilesPage::refuse_second_delete()
{
    if (!_delete_runner->is_running())
        return false;
    QMessageBox::warning(this, QStringLiteral("Busy"), QStringLiteral("A delete operation is already in progress."));
    return true;
}

void DuplicateFilesPage::launch_delete(BaseWorker* worker, bool delete_all)
{
    _delete_cancelled = false;
    _progress->setValue(0);
    _progress->setVisible(true);
    set_busy(true);
    _delete_runner->start(
        worker, [this](const ProgressRecord& record) { show_progress(record); },
        [this, delete_all](const QVariant& result) { on_delete_finished(result, delete_all); },
        [this](const QString& message) { on_worker_error(message); });
    update_buttons();
}

void DuplicateFilesPage::show_progress(const ProgressRecord& record)
{
    const auto percent = record.find("percent");
    if (percent != record.end() && percent->is_number())
        _progress->setValue(static_cast<int>(percent->get<double>()));
    if (_progress_callback)
        _progress_callback(record);
}

void DuplicateFilesPage::on_delete_finished(const QVariant& result, bool delete_all)
{
    _progress->setVisible(false);
    const auto outcome = result.value<DuplicateDeleteResult>();
    _container.history_service().record_duplicate_deletion(outcome.success, outcome.bytes_deleted);
    if (_progress_callback) {
        ProgressRecord record;
        record["deleted_files"] = outcome.success;
        record["freed"] = outcome.bytes_deleted;
        _progress_callback(record);
    }
    if (outcome.cancelled) {
        // What went before the stop is in the trash; the rescan shows what is left.
        QMessageBox::information(this, QStringLiteral("Delete Cancelled"),
                                 QStringLiteral("Moved %1 file(s) to the %3 before the stop.\nFailed: %2.")
                                     .arg(outcome.success)
                                     .arg(outcome.failed)
                                     .arg(trash()));
    } else if (delete_all) {
        QMessageBox::information(
            this, QStringLiteral("Delete All Complete"),
            QStringLiteral("Moved %1 duplicates to the %4.\nFailed: %2.\nSpace recovered: %3")
                .arg(outcome.success)
                .arg(outcome.failed)
                .arg(format_byte_size(static_cast<double>(outcome.bytes_deleted), ByteSizeTopUnit::TB))
                .arg(trash()));
    } else {
        QMessageBox::information(this, QStringLiteral("Deleted"),
                                 QStringLiteral("Moved %1 file(s) to the %3.\nFailed: %2.")
                                     .arg(outcome.success)
                                     .arg(outcome.failed)
                                     .arg(trash()));
    }
    rescan();
}

void DuplicateFilesPage::rescan()
{
    // The user may have changed the sources or categories since the last scan; the rescan
    // follows what the page shows now.
    const QStringList sources = _sources->get_sources();
    const QVector<DuplicateFileCategory> categories = ticked_categories();
    if (sources.isEmpty() || categories.isEmpty()) {
        _groups.clear();
        draw_cards();
        set_busy(false);
        return;
    }
    run_scan(sources, categories, false);
}

QWidget* DuplicateFilesPage::new_card_list()
{
    auto* list = new QWidget;
    auto* layout = new QVBoxLayout(list);
    // Closes the list and keeps the cards at the top.
    layout->addStretch(1);
    return list;
}

void DuplicateFilesPage::show_card_list(QWidget* list)
{
    // The old list goes later, not now: a card's own Delete button may be the one whose
    // click led here.
    if (QWidget* old = _cards_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    _cards_scroll->setWidget(list);
}

void DuplicateFilesPage::clear_cards()
{
    _ticked.clear();
    _card_titles.clear();
    _rows.clear();
    show_card_list(new_card_list());
}

// A scan of a large disk can find tens of thousands of groups, hundreds of thousands of
// widgets, which Qt takes seconds to lay out. The cards are drawn a block at a time: the
// first at once, the next when the list is scrolled near its end. Which boxes are ticked
// is kept apart from the boxes (`_ticked`), so the group buttons act on every group,
// drawn or not. A block is a widget of its own, so that no layout or repaint walks more
// than a block's worth of siblings.
void DuplicateFilesPage::draw_cards()
{
    clear_cards();
    draw_next_block();
}

void DuplicateFilesPage::draw_more_if_near_end()
{
    const QScrollBar* bar = _cards_scroll->verticalScrollBar();
    if (drawn_groups() < _groups.size() && bar->value() >= bar->maximum() - bar->pageStep())
        draw_next_block();
}

void DuplicateFilesPage::draw_next_block()
{
    const int first = drawn_groups();
    if (first >= _groups.size())
        return;
    auto* block = new QWidget;
    auto* block_layout = new QVBoxLayout(block);
    auto* list_layout = static_cast<QVBoxLayout*>(_cards_scroll->widget()->layout());
    block_layout->setContentsMargins(0, 0, 0, 0);
    block_layout->setSpacing(list_layout->spacing());
    const int end = std::min(first + CARDS_PER_BLOCK, static_cast<int>(_groups.size()));
    for (int n = first; n < end; ++n)
        block_layout->addWidget(make_card(n + 1, _groups.at(n), block));
    // Before the closing stretch.
    list_layout->insertWidget(list_layout->count() - 1, block);
}

QFrame* DuplicateFilesPage::make_card(int number, const DuplicateGroup& group, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("settingsCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(card);
    auto* title = new QLabel(card_title(number, group), card);
    title->setObjectName(QStringLiteral("cardTitle"));
    layout->addWidget(title);
    for (const DuplicateFileEntry& entry : group.files) {
        auto* row = new QHBoxLayout;
        auto* box = new QCheckBox(card);
        const QString path = entry.path;
        box->setChecked(_ticked.contains(path));
        connect(box, &QCheckBox::toggled, this, [this, path](bool ticked) {
            if (ticked)
                _ticked.insert(path);
            else
                _ticked.remove(path);
        });
        // One line per file, cut in the middle when long, so a row never grows taller
        // and the size at its end stays in view.
        auto* label = new ElidedLabel(card);
        label->set_full_text(row_text(entry));
        auto* remove = new QPushButton(QStringLiteral("Delete"), card);
        remove->setObjectName(QStringLiteral("dangerButton"));
        row->addWidget(box);
        row->addWidget(label, 1);
        row->addWidget(remove);
        layout->addLayout(row);
        connect(remove, &QPushButton::clicked, this, [this, path] { delete_one(path); });
        _rows.insert(path, Row{box, label, remove});
    }
    _card_titles.append(title);
    return card;
}

void DuplicateFilesPage::keep_five_rows_in_view()
{
    // A card row is a check box, the path and a Delete button; measured on a stand-in
    // row, polished by the style sheet in force. Groups mostly hold two or three files, so
    // five rows span two cards: two headers and two cards' margins.
    QPushButton probe(QStringLiteral("Delete"));
    probe.setObjectName(QStringLiteral("dangerButton"));
    probe.ensurePolished();
    QLabel title(QStringLiteral("Group"));
    title.setObjectName(QStringLiteral("cardTitle"));
    title.ensurePolished();
    constexpr int ROWS = 5;
    constexpr int ROW_GAP = 6;
    constexpr int CARD_PADDING = 2 * 11 + 2 * 12;
    const int rows = ROWS * (probe.sizeHint().height() + ROW_GAP);
    constexpr int CARDS = 2;
    _five_rows_height = CARDS * (title.sizeHint().height() + ROW_GAP + CARD_PADDING) + rows;
}

void DuplicateFilesPage::size_results_area()
{
    // Empty results need no room; until a scan finds something the settings may use it.
    _cards_scroll->setMinimumHeight(_groups.isEmpty() ? 0 : _five_rows_height);
}

void DuplicateFilesPage::set_busy(bool busy)
{
    _busy = busy;
    update_buttons();
}

void DuplicateFilesPage::update_buttons()
{
    const bool groups_usable = !_busy && !_groups.isEmpty();
    _scan->setEnabled(!_busy);
    _cancel->setEnabled(
        _busy
        && ((_scan_runner->is_running() && !_scan_cancelled) || (_delete_runner->is_running() && !_delete_cancelled)));
    _delete_all->setEnabled(groups_usable);
    _select_duplicates->setEnabled(groups_usable);
    _delete_selected->setEnabled(groups_usable);
    size_results_area();
}

} // namespace korvane
