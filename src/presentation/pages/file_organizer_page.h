#pragma once

#include "domain/file_category.h"
#include "domain/progress_record.h"
#include "presentation/pages/base_page.h"
#include "presentation/pages/page_worker.h"

#include <QVector>

#include <functional>
#include <utility>

class QCheckBox;
class QLabel;
class QTableWidget;
class QPushButton;

namespace korvane {

class AppContainer;
struct FileOrganizePreview;
class BaseWorker;
class DestinationSelector;
class FolderSelector;
class PageWorker;

// Sorts files from source folders into category folders under one destination. The page
// runs its worker itself, outside the operation queue, one run at a time. GUI thread only.
class FileOrganizerPage final : public BasePage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileOrganizerPage)

public:
    using ProgressCallback = std::function<void(const ProgressRecord&)>;

    explicit FileOrganizerPage(AppContainer& container, ProgressCallback progress_callback = {},
                               QWidget* parent = nullptr);

    FolderSelector* source_selector() const { return _sources; }
    DestinationSelector* destination_selector() const { return _destination; }
    QCheckBox* category_box(FileCategory category) const;
    QPushButton* preview_button() const { return _preview; }
    QPushButton* organize_button() const { return _organize; }
    // Stops the run under way; enabled only while one runs.
    QPushButton* cancel_button() const { return _cancel; }
    // The plan of the last preview (file, folder it goes to) and what the last run did.
    QTableWidget* plan_table() const { return _plan; }
    QLabel* summary_label() const { return _summary; }
    static constexpr int PLAN_ROW_LIMIT = 500;
    // The run under way, or null.
    BaseWorker* running_worker() const;

Q_SIGNALS:
    // A run's worker, just before its thread starts.
    void worker_starting(korvane::BaseWorker* worker);

private:
    void show_plan(const FileOrganizePreview& preview);
    void start(bool preview_only);
    void on_finished(const QVariant& result, bool preview_only);

    AppContainer& _container;
    ProgressCallback _progress_callback;
    FolderSelector* _sources = nullptr;
    DestinationSelector* _destination = nullptr;
    QVector<std::pair<FileCategory, QCheckBox*>> _category_boxes;
    QPushButton* _preview = nullptr;
    QPushButton* _organize = nullptr;
    QPushButton* _cancel = nullptr;
    QLabel* _summary = nullptr;
    QTableWidget* _plan = nullptr;
    // How the last run ended, known before its result is shown.
    RunEnd _last_end = RunEnd::COMPLETED;
    PageWorker* _runner = nullptr;
};

} // namespace korvane
