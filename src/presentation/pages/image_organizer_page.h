#pragma once

#include "domain/organize_period.h"
#include "domain/progress_record.h"
#include "presentation/pages/base_page.h"

#include <functional>

class QComboBox;
class QPushButton;
class QTableWidget;

namespace korvane {

class AppContainer;
class BaseWorker;
class FolderSelector;
class PageWorker;

// Sorts images into year and period folders by their modification date, shows a preview
// table, and records each finished run in the history. The page runs its worker itself,
// outside the operation queue, one run at a time. GUI thread only.
class ImageOrganizerPage final : public BasePage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImageOrganizerPage)

public:
    using ProgressCallback = std::function<void(const ProgressRecord&)>;

    // The preview table shows at most this many planned moves.
    static constexpr int PREVIEW_ROW_LIMIT = 500;

    explicit ImageOrganizerPage(AppContainer& container, ProgressCallback progress_callback = {},
                                QWidget* parent = nullptr);

    FolderSelector* source_selector() const { return _sources; }
    FolderSelector* destination_selector() const { return _destinations; }
    QComboBox* period_box() const { return _period; }
    QPushButton* preview_button() const { return _preview; }
    QPushButton* organize_button() const { return _organize; }
    QPushButton* cancel_button() const { return _cancel; }
    QTableWidget* table() const { return _table; }
    BaseWorker* running_worker() const;

Q_SIGNALS:
    // A run's worker, just before its thread starts.
    void worker_starting(korvane::BaseWorker* worker);

private:
    void start(bool preview_only);
    void cancel();
    void on_finished(const QVariant& result, bool preview_only);

    AppContainer& _container;
    ProgressCallback _progress_callback;
    FolderSelector* _sources = nullptr;
    FolderSelector* _destinations = nullptr;
    QComboBox* _period = nullptr;
    QPushButton* _preview = nullptr;
    QPushButton* _organize = nullptr;
    QPushButton* _cancel = nullptr;
    QTableWidget* _table = nullptr;
    PageWorker* _runner = nullptr;
};

} // namespace korvane
