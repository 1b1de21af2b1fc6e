#pragma once

#include "domain/entities/update_records.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace korvane {

class BaseWorker;

// One update check at a time, the last successful result, and whether the start-up
// dialog may still be shown in this session. GUI thread only; the request itself runs on
// a worker the factory makes (its finished_ok carries an UpdateCheckResult).
class UpdateService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateService)

public:
    using WorkerFactory = std::function<BaseWorker*(QObject* parent)>;

    explicit UpdateService(WorkerFactory worker_factory, QObject* parent = nullptr);
    ~UpdateService() override;

    const std::optional<UpdateCheckResult>& last_result() const { return _last_result; }
    bool is_checking() const;

    // Does nothing while a check runs: its outcome reaches every listener anyway.
    void check_for_updates();

    void suppress_startup_dialog_for_session() { _startup_dialog_suppressed = true; }
    bool should_show_startup_dialog(const UpdateCheckResult& result) const
    {
        return result.has_update() && !_startup_dialog_suppressed;
    }

Q_SIGNALS:
    void check_started();
    void check_finished(const korvane::UpdateCheckResult& result);
    // `reason` says why, in words a user can act on.
    void check_failed(const QString& reason);

private:
    WorkerFactory _worker_factory;
    QPointer<BaseWorker> _worker;
    std::optional<UpdateCheckResult> _last_result;
    bool _startup_dialog_suppressed = false;
};

} // namespace korvane
