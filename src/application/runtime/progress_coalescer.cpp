/*
 * Gathers records under a mutex and hands them to the sink in batches on this object's own thread.
 * The first push posts start_delivery, which either delivers at once or sets a timer for the rest
 * of the interval; pushes until then only add to or replace what waits. flush() empties the same
 * list without waiting for the timer.
 */
#include "application/runtime/progress_coalescer.h"

#include "application/runtime/thread_annotations.h"

#include <QMetaObject>
#include <QTimer>

#include <algorithm>

namespace korvane {
namespace {

bool same_keys(const ProgressRecord& a, const ProgressRecord& b)
{
    if (!a.is_object() || !b.is_object() || a.size() != b.size())
        return false;
    // Keys are compared in iteration order, values not at all. The size check above keeps this
    // from reading past the end of b.
    return std::equal(a.items().begin(), a.items().end(), b.items().begin(),
                      [](const auto& x, const auto& y) { return x.key() == y.key(); });
}

} // namespace

ProgressCoalescer::ProgressCoalescer(Sink sink, int interval_ms, QObject* parent)
    : QObject(parent), _sink(std::move(sink)), _interval_ms(interval_ms)
{
}

ProgressCoalescer::~ProgressCoalescer() = default;

void ProgressCoalescer::push(const ProgressRecord& record)
{
    const std::lock_guard<std::mutex> lock(_mutex);
    if (!_pending.empty() && same_keys(_pending.back(), record))
        _pending.back() = record;
    else
        _pending.push_back(record);
    schedule_locked();
}

void ProgressCoalescer::schedule_locked()
{
    // One delivery on its way is enough, since it takes whatever is waiting when it runs. The
    // caller must hold the mutex.
    if (_scheduled)
        return;
    _scheduled = true;
    // The timer must be started on this object's thread, so the decision is posted there.
    KORVANE_HANDOFF_RELEASE(this);
    QMetaObject::invokeMethod(this, "start_delivery", Qt::QueuedConnection);
}

void ProgressCoalescer::start_delivery()
{
    KORVANE_HANDOFF_ACQUIRE(this);
    // Before the first delivery the full interval counts as passed, so nothing waits. With 16 ms,
    // a push 5 ms after the last batch waits 11 ms, and one after 40 ms goes out at once.
    const qint64 since = _since_delivery.isValid() ? _since_delivery.elapsed() : _interval_ms;
    const int wait = static_cast<int>(std::max<qint64>(0, _interval_ms - since));
    if (wait == 0)
        deliver_due();
    else
        QTimer::singleShot(wait, this, &ProgressCoalescer::deliver_due);
}

void ProgressCoalescer::deliver_due()
{
    std::vector<ProgressRecord> batch;
    {
        // The flag is cleared under the same lock as the swap, so a record pushed just afterwards
        // posts a new delivery and is not stranded. The sink runs after the lock is released, so
        // it may push without deadlock.
        const std::lock_guard<std::mutex> lock(_mutex);
        batch.swap(_pending);
        _scheduled = false;
    }
    _since_delivery.start();
    for (const ProgressRecord& record : batch)
        _sink(record);
}

void ProgressCoalescer::flush()
{
    // _scheduled is left alone: a delivery already posted clears it when it runs.
    std::vector<ProgressRecord> batch;
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        batch.swap(_pending);
        // A delivery already posted finds nothing and does no harm.
    }
    for (const ProgressRecord& record : batch)
        _sink(record);
}

} // namespace korvane
