#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <utility>

namespace korvane::bench {

// Watches the GUI loop with a 5 ms timer: the longest gap between two ticks is the longest
// the window could not have answered the user. Also keeps how much of that gap the GUI
// thread itself worked (its CPU time), so a gap the machine caused, the thread waiting for
// a core, can be told from one the program caused.
class StallMeter final {
public:
    StallMeter();

    // Runs on every tick once its gap is measured, e.g. to answer a message box.
    void on_each_tick(std::function<void()> each_tick) { _each_tick = std::move(each_tick); }

    void start();
    void stop();
    // Leaves the gap running now out of the figures: what happens until the next tick is
    // the user's doing (a confirmation answered), not the program's.
    void skip_current_gap();
    // Prints every gap longer than `ms` to stderr as it ends, to see what a long one follows.
    void log_gaps_over(qint64 ms) { _log_over_ms = ms; }

    qint64 longest_gap_ms() const { return _longest_gap_ms; }
    // When the longest gap ended, from start().
    qint64 longest_gap_at_ms() const { return _longest_at_ms; }
    // CPU time the GUI thread used during the longest gap, and during the busiest gap.
    double longest_gap_worked_ms() const { return _longest_worked_ms; }
    double most_worked_ms() const { return _most_worked_ms; }

    // CPU time the calling thread has used so far.
    static double thread_cpu_ms();

private:
    void tick();

    std::function<void()> _each_tick;
    QTimer _ticker;
    QElapsedTimer _since_tick;
    QElapsedTimer _since_start;
    qint64 _log_over_ms = -1;
    qint64 _longest_gap_ms = 0;
    qint64 _longest_at_ms = 0;
    double _cpu_at_tick_ms = 0;
    double _longest_worked_ms = 0;
    double _most_worked_ms = 0;
};

} // namespace korvane::bench
