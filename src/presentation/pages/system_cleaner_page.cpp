/*
 * Lets the user tick groups of files, preview how much space they hold and then delete them. Both
 * buttons take the same path: the ticked targets go to a CleanerWorker, whose last argument is
 * true for a preview and false for a clean, and callbacks bring back its result or an error
 * message. One PageWorker runs them both, so a preview and a clean cannot overlap. Only a clean
 * reports progress, its records reshaped to the keys of the progress panel before they reach the
 * callback given at construction.
 */
#include "presentation/pages/system_cleaner_page.h"
#include "presentation/pages/error_box.h"

#include "app/container.h"
#include "application/services/system_cleaner_service.h"
#include "domain/byte_size.h"
#include "presentation/components/message_boxes.h"
#include "presentation/pages/page_worker.h"
#include "workers/cleaner_worker.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace korvane {
namespace {

QString size_text(std::int64_t bytes) { return format_byte_size(static_cast<double>(bytes), ByteSizeTopUnit::TB); }

// The first of `keys` the record holds, else `fallback`.
ProgressRecord first_of(const ProgressRecord& record, std::initializer_list<const char*> keys,
                        const ProgressRecord& fallback)
{
    // Earlier keys win whatever they hold: {"freed", "saved_size"} on a record with freed 0 and
    // saved_size 500 gives 0. Presence alone counts, so a key holding null comes back as null and
    // not as the fallback.
    for (const char* key : keys) {
        const auto found = record.find(key);
        if (found != record.end())
            return *found;
    }
    return fallback;
}

// The worker's record as the progress panel reads it.
ProgressRecord panel_record(const ProgressRecord& record)
{
    const ProgressRecord label = first_of(record, {"label"}, "");
    // The fallback text is built before first_of() looks for "status", so a label that is present
    // must be a string even in a record with its own status; another type makes get<std::string>()
    // throw. Label "Logs" without a status gives "Cleaning Logs...".
    const ProgressRecord status =
        first_of(record, {"status"},
                 QStringLiteral("Cleaning %1...").arg(QString::fromStdString(label.get<std::string>())).toStdString());
    const ProgressRecord overall = first_of(record, {"overall_percent"}, 0);
    ProgressRecord panel;
    panel["status"] = status;
    panel["current_task"] = first_of(record, {"current_task", "label"}, "");
    panel["current_file_name"] = first_of(record, {"current_file_name"}, "");
    panel["current_folder"] = first_of(record, {"current_folder"}, "");
    panel["saved_size"] = first_of(record, {"freed", "saved_size"}, 0);
    panel["deleted_files"] = first_of(record, {"deleted_files"}, 0);
    panel["overall_percent"] = overall;
    // No percentage for the single file is read from the record: at 40 overall, this one reads 40
    // too.
    panel["current_file_percent"] = overall;
    panel["elapsed_seconds"] = first_of(record, {"elapsed_seconds"}, 0);
    panel["eta_seconds"] = first_of(record, {"eta_seconds"}, 0);
    // Stays empty when the record has no status, so the composed "Cleaning ..." text appears under
    // "status" alone.
    panel["message"] = first_of(record, {"status"}, "");
    return panel;
}

const QString RULE(32, QChar(0x2500));

} // namespace

SystemCleanerPage::SystemCleanerPage(AppContainer& container, ProgressCallback progress_callback, QWidget* parent)
    : BasePage(QStringLiteral("System Cleaner"), QStringLiteral("Clean temp files, caches, and recover disk space"),
               parent)
    , _progress_callback(std::move(progress_callback))
    , _targets(container.cleaner_service()->get_targets(true))
    , _program_folders(container.program_folders())
    , _runner(new PageWorker(this))
{
    auto* group = new QGroupBox(QStringLiteral("Clean Targets"), this);
    auto* boxes = new QVBoxLayout(group);
    // Boxes are appended in the order of _targets, and ticked_targets() pairs the two by index
    // alone. Reordering or filtering one list without the other would clean targets the user had
    // not ticked.
    for (const CleanTarget& target : _targets) {
        auto* box = new QCheckBox(target.label, group);
        box->setChecked(true);
        boxes->addWidget(box);
        _boxes.append(box);
    }
    content_layout()->addWidget(group);

    _highlight = new QLabel(QStringLiteral("Click Preview to see recoverable space"), this);
    _highlight->setObjectName(QStringLiteral("previewHighlight"));
    content_layout()->addWidget(_highlight);

    auto* buttons = new QHBoxLayout;
    _preview = new QPushButton(QStringLiteral("Preview"), this);
    _clean = new QPushButton(QStringLiteral("Clean Now"), this);
    _clean->setObjectName(QStringLiteral("primaryButton"));
    buttons->addWidget(_preview);
    buttons->addWidget(_clean);
    buttons->addStretch(1);
    content_layout()->addLayout(buttons);
    content_layout()->addStretch(1);

    connect(_preview, &QPushButton::clicked, this, &SystemCleanerPage::start_preview);
    connect(_clean, &QPushButton::clicked, this, &SystemCleanerPage::start_clean);
}

bool SystemCleanerPage::is_running() const { return _runner->is_running(); }

QVector<CleanTarget> SystemCleanerPage::ticked_targets()
{
    QVector<CleanTarget> ticked;
    for (int index = 0; index < _targets.size(); ++index) {
        // The tick is stored before the copy is taken, so each target handed to a worker has
        // enabled set, whatever the service returned.
        _targets[index].enabled = _boxes.at(index)->isChecked();
        if (_targets.at(index).enabled)
            ticked.append(_targets.at(index));
    }
    return ticked;
}

void SystemCleanerPage::start_preview()
{
    const QVector<CleanTarget> ticked = ticked_targets();
    if (_runner->refuse_if_busy())
        return;
    // The empty braces mean no progress callback. With nothing ticked the worker still runs, on an
    // empty list; only a clean insists on a target.
    _runner->start(
        new CleanerWorker(ticked, _program_folders, true), {}, [this](const QVariant& result) { on_preview(result); },
        [this](const QString& message) { on_error(message); });
}

void SystemCleanerPage::start_clean()
{
    const QVector<CleanTarget> ticked = ticked_targets();
    if (ticked.isEmpty()) {
        message_boxes::warning(this, QStringLiteral("Validation"), QStringLiteral("Select at least one target."));
        return;
    }
    // A second clean over the same folders would only race the first one.
    if (_runner->refuse_if_busy())
        return;
    // Asked after the empty and busy checks, so nobody confirms a run that would be refused. The
    // ticks were read before the question, so the list agreed to is the one cleaned; any answer
    // but Yes starts nothing.
    if (message_boxes::question(this, QStringLiteral("Confirm"),
                                QStringLiteral("Clean selected targets? This cannot be undone."),
                                QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    _runner->start(
        new CleanerWorker(ticked, _program_folders, false),
        [this](const ProgressRecord& record) { on_progress(record); },
        [this](const QVariant& result) { on_cleaned(result); }, [this](const QString& message) { on_error(message); });
}

void SystemCleanerPage::on_progress(const ProgressRecord& record)
{
    // The page can be built without a callback, and calling an empty std::function throws.
    if (_progress_callback)
        _progress_callback(panel_record(record));
}

void SystemCleanerPage::on_preview(const QVariant& result)
{
    const auto preview = result.value<CleanPreview>();
    _highlight->setText(QStringLiteral("Recoverable: %1 | %2 files, %3 folders")
                            .arg(size_text(preview.total_size))
                            .arg(preview.files_count)
                            .arg(preview.folders_count));
    QStringList lines{QStringLiteral("Recoverable: ") + size_text(preview.total_size),
                      QStringLiteral("Files: %1").arg(preview.files_count),
                      QStringLiteral("Folders: %1").arg(preview.folders_count), QString()};
    // The two-string arg() fills both places in one pass. Chained calls would search the inserted
    // label too: "Cache %2" with 5 MB would read "Cache 5 MB: 5 MB".
    for (const auto& [label, bytes] : preview.targets)
        lines.append(QStringLiteral("  %1: %2").arg(label, size_text(bytes)));
    // A refused target would otherwise read as an empty one.
    if (!preview.errors.isEmpty())
        lines << QString() << QStringLiteral("Not cleaned:") << preview.errors;
    message_boxes::information(this, QStringLiteral("Preview"), lines.join(QLatin1Char('\n')));
}

void SystemCleanerPage::on_cleaned(const QVariant& result)
{
    const auto run = result.value<CleanRunResult>();
    QStringList lines{QStringLiteral("Summary"),
                      RULE,
                      QStringLiteral("Recovered Space: ") + size_text(run.freed),
                      QStringLiteral("Deleted Files: %1").arg(run.deleted_files),
                      QStringLiteral("Deleted Folders: %1").arg(run.deleted_folders),
                      QStringLiteral("Elapsed Time: %1s").arg(run.duration, 0, 'f', 1),
                      QString(),
                      QStringLiteral("Details"),
                      RULE,
                      run.report};
    if (!run.errors.isEmpty())
        lines << QString() << QStringLiteral("Not cleaned:") << run.errors;
    _highlight->setText(QStringLiteral("Last clean recovered ") + size_text(run.freed));
    // What stayed behind is no success to wave through: the box warns when anything did.
    const auto show = run.errors.isEmpty() ? &message_boxes::information : &message_boxes::warning;
    // A call through a function pointer cannot use default arguments, so the buttons are spelled
    // out here.
    show(this, QStringLiteral("Cleaning Complete"), lines.join(QLatin1Char('\n')), QMessageBox::Ok,
         QMessageBox::NoButton);
}

// The highlight label keeps whatever it showed before the failed run.
void SystemCleanerPage::on_error(const QString& message) { show_error_box(this, message); }

} // namespace korvane
