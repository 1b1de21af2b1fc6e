#include "presentation/pages/duplicate_files_page.h"

#include "app/container.h"
#include "application/services/duplicate_keep_rules.h"
#include "application/services/history_service.h"
#include "application/services/operation_manager.h"
#include "application/services/settings_service.h"
#include "domain/byte_size.h"
#include "domain/readable_text.h"
#include "infrastructure/platform/platform.h"
#include "presentation/components/elided_label.h"
#include "presentation/components/end_elided_label.h"
#include "presentation/components/fitted_scroll_area.h"
#include "presentation/components/flow_layout.h"
#include "presentation/components/message_boxes.h"
#include "presentation/components/scan_source_selector.h"
#include "presentation/components/source_folders_check.h"
#include "presentation/components/thumbnail_loader.h"
#include "presentation/pages/error_box.h"
#include "presentation/pages/page_worker.h"
#include "workers/duplicate_delete_all_worker.h"
#include "workers/duplicate_delete_worker.h"
#include "workers/duplicate_scan_worker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace korvane {
namespace {

QString category_label(DuplicateFileCategory category)
{
    switch (category) {
    case DuplicateFileCategory::IMAGES:
        return DuplicateFilesPage::tr("Images");
    case DuplicateFileCategory::VIDEOS:
        return DuplicateFilesPage::tr("Videos");
    case DuplicateFileCategory::MUSIC:
        return DuplicateFilesPage::tr("Music");
    case DuplicateFileCategory::WORD:
        return DuplicateFilesPage::tr("Word");
    case DuplicateFileCategory::EXCEL:
        return DuplicateFilesPage::tr("Excel");
    case DuplicateFileCategory::POWERPOINT:
        return DuplicateFilesPage::tr("PowerPoint");
    case DuplicateFileCategory::PDF:
        return DuplicateFilesPage::tr("PDF");
    case DuplicateFileCategory::ZIP:
        return DuplicateFilesPage::tr("ZIP");
    case DuplicateFileCategory::RAR:
        return DuplicateFilesPage::tr("RAR");
    case DuplicateFileCategory::ISO:
        return DuplicateFilesPage::tr("ISO");
    case DuplicateFileCategory::APK:
        return DuplicateFilesPage::tr("APK");
    case DuplicateFileCategory::EXE:
        return DuplicateFilesPage::tr("EXE");
    case DuplicateFileCategory::PSD:
        return DuplicateFilesPage::tr("PSD");
    case DuplicateFileCategory::AI:
        return DuplicateFilesPage::tr("AI");
    case DuplicateFileCategory::TXT:
        return DuplicateFilesPage::tr("TXT");
    case DuplicateFileCategory::CSV:
        return DuplicateFilesPage::tr("CSV");
    case DuplicateFileCategory::JSON:
        return DuplicateFilesPage::tr("JSON");
    case DuplicateFileCategory::XML:
        return DuplicateFilesPage::tr("XML");
    }
    return to_text(category);
}

// Media is what people mostly look for duplicates of; documents are opt-in.
bool ticked_at_start(DuplicateFileCategory category)
{
    return category == DuplicateFileCategory::IMAGES || category == DuplicateFileCategory::VIDEOS
           || category == DuplicateFileCategory::MUSIC;
}

constexpr int THUMBNAIL_EDGE = 32;

QString size_text(std::int64_t bytes)
{
    if (bytes < 1024)
        return DuplicateFilesPage::tr("%n byte(s)", nullptr, static_cast<int>(bytes));
    return format_byte_size(static_cast<double>(bytes), ByteSizeTopUnit::PB);
}

// What tells the copies apart, under the path: the pixel size of a picture, the size and
// the date of the last change.
QString details_text(const DuplicateFileEntry& entry)
{
    QStringList details;
    if (entry.width.value_or(0) > 0 && entry.height.value_or(0) > 0)
        details.append(QStringLiteral("%1 \u00d7 %2").arg(*entry.width).arg(*entry.height));
    details.append(size_text(entry.size));
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(entry.modified * 1000.0));
    details.append(QLocale().toString(modified, QLocale::ShortFormat));
    return details.join(QStringLiteral(" \u00b7 "));
}

struct KeepRuleChoice {
    DuplicateKeepStrategy strategy;
    const char* label;
};

// In the order the drop-down lists them, the recommended rule first.
constexpr KeepRuleChoice KEEP_RULES[] = {
    {DuplicateKeepStrategy::BEST, QT_TRANSLATE_NOOP("korvane::DuplicateFilesPage", "Best copy (recommended)")},
    {DuplicateKeepStrategy::OLDEST, QT_TRANSLATE_NOOP("korvane::DuplicateFilesPage", "Oldest")},
    {DuplicateKeepStrategy::NEWEST, QT_TRANSLATE_NOOP("korvane::DuplicateFilesPage", "Newest")},
    {DuplicateKeepStrategy::HIGHEST_RESOLUTION, QT_TRANSLATE_NOOP("korvane::DuplicateFilesPage", "Highest resolution")},
    {DuplicateKeepStrategy::LOWEST_RESOLUTION, QT_TRANSLATE_NOOP("korvane::DuplicateFilesPage", "Lowest resolution")},
    {DuplicateKeepStrategy::LARGEST, QT_TRANSLATE_NOOP("korvane::DuplicateFilesPage", "Largest file")},
    {DuplicateKeepStrategy::SMALLEST, QT_TRANSLATE_NOOP("korvane::DuplicateFilesPage", "Smallest file")},
    {DuplicateKeepStrategy::SHORTEST_PATH, QT_TRANSLATE_NOOP("korvane::DuplicateFilesPage", "Shortest path")},
    {DuplicateKeepStrategy::ORIGINAL_FOLDER,
     QT_TRANSLATE_NOOP("korvane::DuplicateFilesPage", "In the first scanned folder")},
};

// The user's own folders of pictures and documents that exist, where duplicates mostly
// pile up; scanning the whole computer is a choice to make, not a default.
QStringList usual_folders()
{
    QStringList folders;
    for (const QStandardPaths::StandardLocation location :
         {QStandardPaths::PicturesLocation, QStandardPaths::DocumentsLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && folder != QDir::homePath() && QFileInfo(folder).isDir() && !folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

QString match_label(const QString& match_type)
{
    return match_type == QLatin1String("hash") ? DuplicateFilesPage::tr("Exact copies")
                                               : DuplicateFilesPage::tr("Look-alike images");
}

// The stored category is an identifier ("txt"); the card shows the grid's label for it.
QString category_label_of(const QString& stored)
{
    for (DuplicateFileCategory category : all_duplicate_file_categories()) {
        if (to_text(category) == stored)
            return category_label(category);
    }
    return DuplicateFilesPage::tr("Other files");
}

QString card_title(int number, const DuplicateGroup& group)
{
    return DuplicateFilesPage::tr("Group %1 \u2014 %2 files \u00b7 %3 \u00b7 %4")
        .arg(number)
        .arg(group.count())
        .arg(match_label(group.match_type), category_label_of(group.category));
}

QString trash() { return platform::trash_name(); }

} // namespace

DuplicateFilesPage::DuplicateFilesPage(AppContainer& container, ProgressCallback progress_callback, QWidget* parent)
    : BasePage(tr("Duplicate Files"),
               tr("Find and remove duplicate files \u2014 all deletions go to the %1").arg(trash()), parent)
    , _container(container)
    , _progress_callback(std::move(progress_callback))
    , _scan_runner(new PageWorker(this))
    , _delete_runner(new PageWorker(this))
{
    connect(_delete_runner, &PageWorker::ended, this, [this] {
        // A scan started while the deletion's thread was ending owns busy then.
        if (!_scan_runner->is_running())
            set_busy(false);
    });
    auto* settings = new QWidget;
    auto* settings_layout = new QVBoxLayout(settings);
    settings_layout->setContentsMargins(0, 0, 0, 0);
    auto* categories = new QGroupBox(tr("File Categories"), settings);
    // As many columns as the width holds, so no label is ever cut.
    auto* grid = new FlowLayout(categories, true);
    for (DuplicateFileCategory category : all_duplicate_file_categories()) {
        auto* box = new QCheckBox(category_label(category), categories);
        box->setChecked(ticked_at_start(category));
        grid->addWidget(box);
        _category_boxes.append({category, box});
    }
    settings_layout->addWidget(categories);

    const AppSettings stored = _container.settings();
    _sources = new ScanSourceSelector(settings);
    _sources->start_with_folders(usual_folders());
    settings_layout->addWidget(_sources);

    _perceptual = new QCheckBox(tr("Perceptual Hash (Images)"), settings);
    _perceptual->setChecked(stored.duplicate_use_perceptual);
    settings_layout->addWidget(_perceptual);

    // The settings take the height they need and the results the rest; in a small window
    // the settings scroll before the results lose their five rows.
    content_layout()->addWidget(new FittedScrollArea(settings, this));

    auto* options = new FlowLayout;
    _scan = new QPushButton(tr("Scan for Duplicates"), this);
    _scan->setObjectName(QStringLiteral("primaryButton"));
    _delete_all = new QPushButton(tr("Delete All Duplicates"), this);
    _delete_all->setObjectName(QStringLiteral("dangerButton"));
    _cancel = new QPushButton(tr("Cancel"), this);
    options->addWidget(_scan);
    options->addWidget(_cancel);
    options->addWidget(_delete_all);
    content_layout()->addLayout(options);

    _progress = new QProgressBar(this);
    _progress->setRange(0, 100);
    _progress->setVisible(false);
    content_layout()->addWidget(_progress);
    _status = new QLabel(this);
    _status->setObjectName(QStringLiteral("pageStatus"));
    _status->setTextFormat(Qt::PlainText);
    _status->setWordWrap(true);
    _status->setVisible(false);
    content_layout()->addWidget(_status);

    _cards_scroll = new QScrollArea(this);
    _cards_scroll->setWidgetResizable(true);
    QScrollBar* scroll_bar = _cards_scroll->verticalScrollBar();
    connect(scroll_bar, &QScrollBar::valueChanged, this, &DuplicateFilesPage::draw_more_if_near_end);
    connect(scroll_bar, &QScrollBar::rangeChanged, this, &DuplicateFilesPage::draw_more_if_near_end);
    show_card_list(new_card_list());
    content_layout()->addWidget(_cards_scroll, 1);

    auto* actions = new FlowLayout;
    // Which copy stays, beside the buttons that follow it.
    auto* keep_rule = new QWidget(this);
    auto* keep_rule_layout = new QHBoxLayout(keep_rule);
    keep_rule_layout->setContentsMargins(0, 0, 0, 0);
    auto* keep_label = new QLabel(tr("Keep:"), keep_rule);
    _keep_rule = new QComboBox(keep_rule);
    for (const KeepRuleChoice& choice : KEEP_RULES)
        _keep_rule->addItem(tr(choice.label), to_text(choice.strategy));
    _keep_rule->setCurrentIndex(std::max(0, _keep_rule->findData(to_text(stored.duplicate_keep_strategy))));
    _keep_rule->setToolTip(tr("Which copy of each group \"Select Duplicates\" and \"Delete All Duplicates\" keep. "
                              "The best copy is the oldest of exact copies, and the picture with the most pixels, "
                              "then the largest file, of look-alikes."));
    keep_label->setBuddy(_keep_rule);
    keep_rule_layout->addWidget(keep_label);
    keep_rule_layout->addWidget(_keep_rule);
    _select_lookalikes = new QCheckBox(tr("Include look-alikes"), this);
    _select_lookalikes->setChecked(stored.duplicate_select_lookalikes);
    _select_lookalikes->setToolTip(tr("Look-alikes are other files: edits, other sizes or formats of a picture. "
                                      "Leave this off to look at each of them yourself."));
    actions->addWidget(keep_rule);
    actions->addWidget(_select_lookalikes);
    _select_duplicates = new QPushButton(tr("Select Duplicates"), this);
    _delete_selected = new QPushButton(tr("Delete Selected"), this);
    _delete_selected->setObjectName(QStringLiteral("dangerButton"));
    _select_duplicates->setToolTip(tr("Tick every copy that the keep rule does not keep"));
    actions->addWidget(_select_duplicates);
    actions->addWidget(_delete_selected);
    content_layout()->addLayout(actions);
    keep_five_rows_in_view();

    _thumbnails = new ThumbnailLoader(THUMBNAIL_EDGE, this);
    connect(_thumbnails, &ThumbnailLoader::ready, this, &DuplicateFilesPage::show_thumbnail);
    connect(_keep_rule, qOverload<int>(&QComboBox::currentIndexChanged), this, &DuplicateFilesPage::remember_keep_rule);
    connect(_select_lookalikes, &QCheckBox::toggled, this, &DuplicateFilesPage::remember_keep_rule);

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

namespace {

// The row of the first card that shows `path`: QMultiHash lists the latest first.
template <typename Rows>
auto first_row(const Rows& rows, const QString& path)
{
    const auto all = rows.values(path);
    return all.isEmpty() ? typename Rows::mapped_type{} : all.last();
}

} // namespace

QCheckBox* DuplicateFilesPage::check_box(const QString& path) const { return first_row(_rows, path).box; }
ElidedLabel* DuplicateFilesPage::row_label(const QString& path) const { return first_row(_rows, path).label; }
QPushButton* DuplicateFilesPage::row_delete_button(const QString& path) const { return first_row(_rows, path).remove; }
QLabel* DuplicateFilesPage::row_details(const QString& path) const { return first_row(_rows, path).details; }
QLabel* DuplicateFilesPage::row_keep_mark(const QString& path) const { return first_row(_rows, path).keep; }
QLabel* DuplicateFilesPage::row_thumbnail(const QString& path) const { return first_row(_rows, path).thumbnail; }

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
        message_boxes::warning(this, tr("Validation"), tr("Select scan locations."));
        return;
    }
    if (categories.isEmpty()) {
        message_boxes::warning(this, tr("Validation"), tr("Select at least one category."));
        return;
    }
    if (!confirm_source_folders(this, sources))
        return;
    run_scan(sources, categories);
}

void DuplicateFilesPage::run_scan(const QStringList& sources, const QVector<DuplicateFileCategory>& categories)
{
    _groups.clear();
    _ticked.clear();
    _thumbnail_cache.clear();
    _scanned_sources = sources;
    clear_cards();
    update_buttons();
    _status->setVisible(false);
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
        [this](const QVariant& result) { on_scan_finished(result); },
        [this](const QString& message) { on_worker_error(message); });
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

void DuplicateFilesPage::on_scan_finished(const QVariant& result)
{
    _progress->setVisible(false);
    const auto outcome = result.value<DuplicateScanResult>();
    _groups = outcome.groups;
    draw_cards();
    set_busy(false);
    // Said on the page, not in a box: the user may have gone to another page meanwhile.
    if (_scan_cancelled) {
        // The groups found before the stop are real duplicates; they stay on show.
        _status->setText(tr("The scan stopped after %n file(s).", nullptr, outcome.last_index) + QLatin1Char(' ')
                         + tr("Found %n duplicate group(s) among them.", nullptr, static_cast<int>(_groups.size())));
    } else {
        _status->setText(tr("Found %n duplicate group(s).", nullptr, static_cast<int>(_groups.size())));
    }
    _status->setVisible(true);
}

void DuplicateFilesPage::on_worker_error(const QString& message)
{
    _progress->setVisible(false);
    _status->setVisible(false);
    set_busy(false);
    show_error_box(this, message);
}

DuplicateKeepStrategy DuplicateFilesPage::keep_rule() const
{
    return duplicate_keep_strategy_from_text(_keep_rule->currentData().toString());
}

void DuplicateFilesPage::remember_keep_rule()
{
    AppSettings settings = _container.settings();
    settings.duplicate_keep_strategy = keep_rule();
    settings.duplicate_select_lookalikes = _select_lookalikes->isChecked();
    _container.settings_service().save(settings);
}

void DuplicateFilesPage::set_ticked(const QString& path, bool ticked)
{
    if (ticked)
        _ticked.insert(path);
    else
        _ticked.remove(path);
    // One file, one tick, in every card that shows it.
    QSet<int> groups;
    for (const Row& row : _rows.values(path)) {
        const QSignalBlocker quiet(row.box);
        row.box->setChecked(ticked);
        groups.insert(row.group);
    }
    for (int group : groups)
        mark_kept_rows(group);
}

void DuplicateFilesPage::mark_kept_rows(int index)
{
    const DuplicateGroup& group = _groups.at(index);
    const bool any_ticked =
        std::any_of(group.files.begin(), group.files.end(),
                    [this](const DuplicateFileEntry& entry) { return _ticked.contains(entry.path); });
    for (const DuplicateFileEntry& entry : group.files) {
        for (const Row& row : _rows.values(entry.path)) {
            if (row.group == index)
                row.keep->setVisible(any_ticked && !_ticked.contains(entry.path));
        }
    }
}

void DuplicateFilesPage::show_thumbnail(const QString& path, const QImage& image)
{
    if (image.isNull())
        return;
    const QPixmap picture = QPixmap::fromImage(image);
    // Kept for the cards drawn again after a deletion, which need no second decoding.
    _thumbnail_cache.insert(path, picture);
    for (const Row& row : _rows.values(path)) {
        if (row.thumbnail != nullptr)
            row.thumbnail->setPixmap(picture);
    }
}

void DuplicateFilesPage::select_duplicates()
{
    // The same rule as "Delete All Duplicates" and the command line's --delete. Cards not
    // drawn yet take their ticks from `_ticked` when they are.
    const QStringList chosen =
        duplicates_to_select(_groups, keep_rule(), _select_lookalikes->isChecked(), _scanned_sources);
    _ticked = QSet<QString>(chosen.begin(), chosen.end());
    for (auto row = _rows.constBegin(); row != _rows.constEnd(); ++row) {
        const QSignalBlocker quiet(row->box);
        row->box->setChecked(_ticked.contains(row.key()));
    }
    for (int index = 0; index < drawn_groups(); ++index)
        mark_kept_rows(index);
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
        message_boxes::warning(this, tr("Validation"), tr("No files selected."));
        return;
    }
    const auto answer = message_boxes::question(
        this, tr("Confirm"), tr("Move %n file(s) to the %1?", nullptr, static_cast<int>(paths.size())).arg(trash()),
        QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes)
        start_delete(paths);
}

void DuplicateFilesPage::delete_one(const QString& path)
{
    const auto answer = message_boxes::question(this, tr("Confirm"),
                                                tr("Move this file to the %1?").arg(trash()) + QStringLiteral("\n\n")
                                                    + readable_text(path),
                                                QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes)
        start_delete(QStringList{path});
}

void DuplicateFilesPage::delete_all_duplicates()
{
    if (_groups.isEmpty())
        return;
    const bool lookalikes = _select_lookalikes->isChecked();
    const auto count =
        static_cast<int>(duplicates_to_select(_groups, keep_rule(), lookalikes, _scanned_sources).size());
    if (count == 0) {
        message_boxes::information(this, tr("Delete All Duplicates"),
                                   tr("There are no exact copies to delete. Look-alikes are deleted only with "
                                      "\"Include look-alikes\" ticked."));
        return;
    }
    const QString kept = lookalikes ? tr("One file will be kept per group, by the rule \"%1\".")
                                    : tr("One copy will be kept per group of exact copies, by the rule \"%1\"; "
                                         "look-alikes stay.");
    const auto answer =
        message_boxes::question(this, tr("Delete All Duplicates"),
                                tr("Delete %n duplicate file(s)?", nullptr, count) + QStringLiteral("\n\n")
                                    + kept.arg(_keep_rule->currentText()) + QLatin1Char('\n')
                                    + tr("All deleted files will be moved to the %1.").arg(trash()),
                                QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes || refuse_second_delete())
        return;
    launch_delete(new DuplicateDeleteAllWorker(_groups, keep_rule(), lookalikes, _scanned_sources), true);
}

void DuplicateFilesPage::start_delete(const QStringList& paths)
{
    if (!refuse_second_delete())
        launch_delete(new DuplicateDeleteWorker(_groups, paths), false);
}

bool DuplicateFilesPage::refuse_second_delete()
{
    if (!_delete_runner->is_running())
        return false;
    message_boxes::warning(this, tr("Busy"), tr("A delete operation is already in progress."));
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
    // What went leaves the cards now; what stayed (refused, failed, or after a stop) is
    // still on show, ticked as it was.
    drop_trashed(outcome.moved_paths);

    QString text;
    QString title;
    if (outcome.cancelled) {
        title = tr("Delete Cancelled");
        text = tr("Moved %n file(s) to the %1 before the stop.", nullptr, outcome.success).arg(trash());
    } else if (delete_all) {
        title = tr("Delete All Complete");
        text = tr("Moved %n duplicate(s) to the %1.", nullptr, outcome.success).arg(trash());
    } else {
        title = tr("Deleted");
        text = tr("Moved %n file(s) to the %1.", nullptr, outcome.success).arg(trash());
    }
    text += QLatin1Char('\n') + tr("Failed: %1.").arg(outcome.failed);
    if (delete_all && !outcome.cancelled)
        text += QLatin1Char('\n')
                + tr("Space recovered: %1")
                      .arg(format_byte_size(static_cast<double>(outcome.bytes_deleted), ByteSizeTopUnit::TB));
    if (!outcome.refusals.isEmpty()) {
        // A long list would make the box taller than the screen: the first few tell the story.
        constexpr int SHOWN = 8;
        text += QStringLiteral("\n\n")
                + tr("%n group(s) left as they were, because a copy to keep is not what the scan saw:", nullptr,
                     static_cast<int>(outcome.refusals.size()));
        for (int i = 0; i < std::min(SHOWN, static_cast<int>(outcome.refusals.size())); ++i)
            text += QLatin1Char('\n') + readable_text(outcome.refusals.at(i));
        if (outcome.refusals.size() > SHOWN)
            text += QLatin1Char('\n') + tr("and %n more.", nullptr, static_cast<int>(outcome.refusals.size()) - SHOWN);
    }
    QMessageBox box(outcome.refusals.isEmpty() ? QMessageBox::Information : QMessageBox::Warning, title, text,
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void DuplicateFilesPage::drop_trashed(const QStringList& moved)
{
    if (moved.isEmpty())
        return;
    const QSet<QString> gone(moved.begin(), moved.end());
    QVector<DuplicateGroup> left;
    for (DuplicateGroup group : std::as_const(_groups)) {
        const auto files = group.files;
        group.files.clear();
        for (const DuplicateFileEntry& entry : files) {
            if (!gone.contains(entry.path))
                group.files.append(entry);
        }
        if (group.count() >= 2)
            left.append(std::move(group));
    }
    _groups = std::move(left);
    _ticked.subtract(gone);
    // Ticks of files no longer in any group are dropped with them.
    QSet<QString> shown;
    for (const DuplicateGroup& group : std::as_const(_groups)) {
        for (const DuplicateFileEntry& entry : group.files)
            shown.insert(entry.path);
    }
    _ticked.intersect(shown);
    // Keep the user's place: the list is drawn again as far as it was.
    const int drawn = drawn_groups();
    const int scrolled = _cards_scroll->verticalScrollBar()->value();
    draw_cards();
    while (drawn_groups() < std::min(drawn, static_cast<int>(_groups.size())))
        draw_next_block();
    _cards_scroll->verticalScrollBar()->setValue(scrolled);
    if (_groups.isEmpty())
        _status->setText(tr("No duplicates left."));
    update_buttons();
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
    _thumbnails->forget_pending();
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
    for (int n = first; n < end; ++n)
        mark_kept_rows(n);
}

QFrame* DuplicateFilesPage::make_card(int number, const DuplicateGroup& group, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("settingsCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(card);
    auto* title = new QLabel(card_title(number, group), card);
    title->setObjectName(QStringLiteral("cardTitle"));
    // Wrapped rather than widening the card past the list, which would hide the rows' buttons.
    title->setWordWrap(true);
    layout->addWidget(title);
    const QString images = to_text(DuplicateFileCategory::IMAGES);
    for (const DuplicateFileEntry& entry : group.files) {
        auto* row = new QHBoxLayout;
        auto* box = new QCheckBox(card);
        const QString path = entry.path;
        box->setChecked(_ticked.contains(path));
        box->setToolTip(tr("Tick to move this file to the %1").arg(trash()));
        connect(box, &QCheckBox::toggled, this, [this, path](bool ticked) { set_ticked(path, ticked); });
        row->addWidget(box);
        QLabel* thumbnail = nullptr;
        if (entry.category == images) {
            thumbnail = new QLabel(card);
            thumbnail->setFixedSize(THUMBNAIL_EDGE, THUMBNAIL_EDGE);
            thumbnail->setAlignment(Qt::AlignCenter);
            row->addWidget(thumbnail);
            const auto cached = _thumbnail_cache.constFind(path);
            if (cached != _thumbnail_cache.constEnd())
                thumbnail->setPixmap(*cached);
            else
                _thumbnails->request(path);
        }
        // The path on one line, cut in the middle when long so that a row never grows
        // taller, and what tells the copies apart below it.
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* label = new ElidedLabel(card);
        label->set_full_text(readable_text(path));
        auto* details = new EndElidedLabel(details_text(entry), card);
        details->setObjectName(QStringLiteral("cardMeta"));
        details->setTextFormat(Qt::PlainText);
        texts->addWidget(label);
        texts->addWidget(details);
        auto* keep = new QLabel(tr("Keep"), card);
        keep->setObjectName(QStringLiteral("keepBadge"));
        keep->setToolTip(tr("This copy stays: it is not ticked and another copy of its group is."));
        keep->setVisible(false);
        auto* remove = new QPushButton(tr("Delete"), card);
        remove->setObjectName(QStringLiteral("dangerButton"));
        row->addLayout(texts, 1);
        row->addWidget(keep);
        row->addWidget(remove);
        layout->addLayout(row);
        connect(remove, &QPushButton::clicked, this, [this, path] { delete_one(path); });
        _rows.insert(path, Row{box, label, details, remove, keep, thumbnail, number - 1});
    }
    _card_titles.append(title);
    return card;
}

void DuplicateFilesPage::keep_five_rows_in_view()
{
    // A card row is a check box, a thumbnail, the path over its details, a Keep mark and a
    // Delete button; measured on stand-ins polished by the style sheet in force. Groups
    // mostly hold two or three files, so five rows span two cards: two headers and two
    // cards' margins.
    QPushButton probe(QStringLiteral("Delete"));
    probe.setObjectName(QStringLiteral("dangerButton"));
    probe.ensurePolished();
    QLabel title(QStringLiteral("Group"));
    title.setObjectName(QStringLiteral("cardTitle"));
    title.ensurePolished();
    // A row is as tall as its button or its two lines of text, whichever is taller.
    QLabel path(QStringLiteral("/"));
    path.ensurePolished();
    QLabel details(QStringLiteral("1 KB"));
    details.setObjectName(QStringLiteral("cardMeta"));
    details.ensurePolished();
    const int row_height = std::max(probe.sizeHint().height(), path.sizeHint().height() + details.sizeHint().height());
    constexpr int ROWS = 5;
    constexpr int ROW_GAP = 6;
    constexpr int CARD_PADDING = 2 * 11 + 2 * 12;
    const int rows = ROWS * (row_height + ROW_GAP);
    constexpr int CARDS = 2;
    _five_rows_height = CARDS * (title.sizeHint().height() + ROW_GAP + CARD_PADDING) + rows;
}

void DuplicateFilesPage::size_results_area()
{
    // Empty results need no room; until a scan finds something the settings may use it.
    if (_groups.isEmpty()) {
        _cards_scroll->setMinimumHeight(0);
        return;
    }
    // Five rows, but never more than the room the rest of the page leaves at its smallest:
    // a widget keeps its minimum height whatever its layout gives it, so a taller results
    // area was drawn over the buttons below it in a small window.
    QVBoxLayout* layout = content_layout();
    // The page's own rectangle: the layout's is set only when it next runs.
    const QRect area = contentsRect().marginsRemoved(layout->contentsMargins());
    const int width = area.width();
    int others = 0;
    int items = 0;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == _cards_scroll || item->isEmpty())
            continue;
        others += item->hasHeightForWidth() ? item->heightForWidth(width) : item->minimumSize().height();
        ++items;
    }
    const int room = area.height() - others - items * std::max(0, layout->spacing());
    _cards_scroll->setMinimumHeight(std::clamp(room, 0, _five_rows_height));
}

void DuplicateFilesPage::resizeEvent(QResizeEvent* event)
{
    BasePage::resizeEvent(event);
    size_results_area();
}

bool DuplicateFilesPage::event(QEvent* event)
{
    // A line shown or hidden above or below the results (the status, the progress bar)
    // changes the room they have.
    if (event->type() == QEvent::LayoutRequest)
        size_results_area();
    return BasePage::event(event);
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
