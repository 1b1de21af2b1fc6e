/*
 * Measures how long the event loop goes without answering, by timing the space between ticks of a
 * repeating timer. Each tick closes one gap, compares it with the records and opens the next. The
 * thread's CPU clock is read alongside, so start() belongs on the thread whose loop is watched.
 */
#include "stall_meter.h"

#include <algorithm>
#include <cstdio>

#include <time.h>

namespace korvane::bench {

StallMeter::StallMeter()
{
    // A coarse timer may fire up to 5% late by design, which would read as a stall.
    _ticker.setTimerType(Qt::PreciseTimer);
    _ticker.setInterval(5);
    QObject::connect(&_ticker, &QTimer::timeout, [this] { tick(); });
}

double StallMeter::thread_cpu_ms()
{
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return static_cast<double>(cpu.tv_sec) * 1000.0 + static_cast<double>(cpu.tv_nsec) / 1e6;
}

void StallMeter::start()
{
    _since_start.start();
    // The time between a stop and a new start is not a gap. Records from an earlier start are
    // kept.
    _since_tick.invalidate();
    _ticker.start();
}

void StallMeter::stop() { _ticker.stop(); }

void StallMeter::skip_current_gap() { _since_tick.invalidate(); }

void StallMeter::tick()
{
    const double cpu_ms = thread_cpu_ms();
    if (_since_tick.isValid()) {
        const qint64 gap = _since_tick.elapsed();
        const double worked_ms = cpu_ms - _cpu_at_tick_ms;
        if (gap > _longest_gap_ms) {
            _longest_gap_ms = gap;
            _longest_at_ms = _since_start.elapsed();
            _longest_worked_ms = worked_ms;
        }
        // Kept apart from the longest gap: a 40 ms gap with 2 ms of work does not hide a 20 ms gap
        // with 18.
        _most_worked_ms = std::max(_most_worked_ms, worked_ms);
        if (_log_over_ms >= 0 && gap > _log_over_ms)
            std::fprintf(stderr, "gap %lld ms (loop working %.1f ms) ending at %.3f s\n", gap, worked_ms,
                         static_cast<double>(_since_start.elapsed()) / 1000.0);
    }
    _cpu_at_tick_ms = cpu_ms;
    // The new gap opens before the callback runs, so the callback's time counts towards it and
    // skip_current_gap() called from there drops it.
    _since_tick.start();
    if (_each_tick)
        _each_tick();
}

} // namespace korvane::bench
