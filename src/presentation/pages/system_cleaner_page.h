#pragma once

#include "domain/entities/cleaner_records.h"
#include "domain/progress_record.h"
#include "presentation/pages/base_page.h"

#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace korvane {

class AppContainer;
class PageWorker;

// Previews and cleans the system's temporary and cache folders, browser caches and the
// trash; deletion is permanent and asked for first. The page runs its worker itself,
// outside the operation queue, one run at a time. GUI thread only.
class SystemCleanerPage final : public BasePage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemCleanerPage)

public:
    using ProgressCallback = std::function<void(const ProgressRecord&)>;

    explicit SystemCleanerPage(AppContainer& container, ProgressCallback progress_callback = {},
                               QWidget* parent = nullptr);

    bool is_running() const;
    const QVector<CleanTarget>& targets() const { return _targets; }
    // One per target, in target order.
    const QVector<QCheckBox*>& target_boxes() const { return _boxes; }
    QLabel* highlight_label() const { return _highlight; }
    QPushButton* preview_button() const { return _preview; }
    QPushButton* clean_button() const { return _clean; }

private:
    QVector<CleanTarget> ticked_targets();
    void start_preview();
    void start_clean();
    void on_progress(const ProgressRecord& record);
    void on_preview(const QVariant& result);
    void on_cleaned(const QVariant& result);
    void on_error(const QString& message);

    ProgressCallback _progress_callback;
    // Made once, when the page is built; a run changes only their enabled flags.
    QVector<CleanTarget> _targets;
    QStringList _program_folders;
    QVector<QCheckBox*> _boxes;
    QLabel* _highlight = nullptr;
    QPushButton* _preview = nullptr;
    QPushButton* _clean = nullptr;
    // Holds the one run allowed at a time.
    PageWorker* _runner = nullptr;
};

} // namespace korvane
