#pragma once

#include "domain/progress_record.h"

#include <QDeadlineTimer>
#include <QString>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <functional>

namespace korvane {

class ProgressCoalescer;

// A background operation on a thread of its own. Created, started, cancelled, paused and
// resumed on the GUI thread; its body runs on its own thread. The body ends with exactly
// one of finished_ok or finished_error, delivered on the GUI thread after every progress
// record it reported. The object may be deleted only after its thread has finished
// (connect QThread::finished to deleteLater).
class BaseWorker : public QThread {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BaseWorker)

public:
    explicit BaseWorker(QObject* parent = nullptr);
    ~BaseWorker() override;

    void cancel();
    // Stops the run so that a later run of the program may continue it: what the work has
    // made so far stays (a download's partial file). Work that keeps nothing just cancels.
    virtual void stop_for_later() { cancel(); }
    void pause();
    void resume();
    bool is_cancelled() const { return _cancelled.load(); }
    bool is_paused() const { return _paused.load(); }

    // The cancel check handed to services, which consult it between items.
    std::function<bool()> cancel_check() const;

    // QThread::wait, and afterwards everything the body did is visible to the caller.
    bool wait_for_end(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

Q_SIGNALS:
    void progress(const korvane::ProgressRecord& record);
    void finished_ok(const QVariant& result);
    void finished_error(const QString& message);

protected:
    bool event(QEvent* event) override;

    // The work itself, on the worker's thread. Returns the result; throws on failure
    // (the exception's text becomes the error message).
    virtual QVariant execute() = 0;

    // From the worker's thread: records reach the GUI thread coalesced (see
    // ProgressCoalescer), so per-item reports over many thousands of items are fine.
    void report_progress(const ProgressRecord& record);

    // While paused and not cancelled, sleeps in steps of 100 ms; returns the cancelled
    // flag. Workers that honour pause call it before reporting and drop the record when
    // it returns true.
    bool wait_if_paused() const;

private:
    void run() final;
    Q_INVOKABLE void deliver_ok(const QVariant& result);
    Q_INVOKABLE void deliver_error(const QString& message);

    std::atomic<bool> _cancelled{false};
    std::atomic<bool> _paused{false};
    ProgressCoalescer* _coalescer;
};

} // namespace korvane
