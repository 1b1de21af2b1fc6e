#pragma once

#include "domain/progress_record.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <mutex>
#include <vector>

namespace korvane {

// Carries progress records from a producing thread to the thread this object lives on
// without flooding its event queue. A record whose keys are exactly those of the record
// before it replaces that record while both wait; records with other keys keep their
// place. Applying what is delivered, in order, therefore gives the same end state as
// applying every record, while a producer reporting per item over thousands of items
// costs the receiving thread a few deliveries per frame.
class ProgressCoalescer final : public QObject {
    Q_OBJECT

public:
    using Sink = std::function<void(const ProgressRecord&)>;

    // Deliveries are at most one batch per `interval_ms` on this object's thread.
    explicit ProgressCoalescer(Sink sink, int interval_ms = 16, QObject* parent = nullptr);
    ~ProgressCoalescer() override;

    // Any thread.
    void push(const ProgressRecord& record);
    // This object's thread: delivers everything waiting, at once.
    void flush();

private:
    void schedule_locked();
    Q_INVOKABLE void start_delivery();
    void deliver_due();

    Sink _sink;
    int _interval_ms;
    std::mutex _mutex;
    std::vector<ProgressRecord> _pending;
    bool _scheduled = false;
    QElapsedTimer _since_delivery;
};

} // namespace korvane
