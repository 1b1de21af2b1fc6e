#pragma once

#include "domain/progress_record.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

class QWidget;

namespace korvane {

class BaseWorker;

// How a run ended, as the progress panel reports it.
enum class RunEnd { COMPLETED, CANCELLED, FAILED };

// "Completed", "Cancelled" or "Failed".
QString run_end_text(RunEnd end);
// "Running": the status of a run under way.
QString run_start_text();

// The one run a tool page allows at a time. The tool pages run their workers themselves,
// outside the operation queue, so nothing else stops a second run over the same files
// from starting while the first still moves or writes them. GUI thread only.
class PageWorker final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageWorker)

public:
    using ProgressHandler = std::function<void(const ProgressRecord&)>;
    using ResultHandler = std::function<void(const QVariant&)>;
    using ErrorHandler = std::function<void(const QString&)>;

    // The boxes and handlers belong to `page`, which also owns this object.
    explicit PageWorker(QWidget* page);

    bool is_running() const { return _worker != nullptr; }
    // The run under way, or null.
    BaseWorker* worker() const { return _worker; }

    // Shows the "Busy" box over the page and answers true while a run is under way.
    bool refuse_if_busy();
    // Takes `worker`, routes its signals to the handlers on the GUI thread (an empty
    // progress handler is left out), frees it when its thread ends, and starts it. A run
    // that `continues_previous` (the rescan after a deletion) is part of the user's last
    // action: the progress panel keeps that action's figures instead of starting afresh.
    void start(BaseWorker* worker, ProgressHandler on_progress, ResultHandler on_finished, ErrorHandler on_error,
               bool continues_previous = false);
    void cancel();

Q_SIGNALS:
    // A run's worker, just before its thread starts.
    void starting(korvane::BaseWorker* worker);
    // A run has started; a fresh one begins a new account in the progress panel.
    void run_started(bool continues_previous);
    // The run's result has arrived, before the page's own handler (which may hold a box
    // open) sees it. A run that was asked to stop counts as cancelled however it ended.
    void run_ended(korvane::RunEnd end);
    // The run's thread has ended and the page may start another.
    void ended();

private:
    QWidget* _page = nullptr;
    // Forgotten when its thread ends.
    BaseWorker* _worker = nullptr;
};

} // namespace korvane
