/*
 * Draws a progress line on standard error and turns the first SIGINT or SIGTERM into a flag that
 * commands poll. The two halves share no state: the bar belongs to a CliProgress object, while the
 * signal number is one atomic for the whole process. A command installs the handler before its
 * long work and passes interrupted() on as its cancel check.
 */
#include "cli/cli_progress.h"

#include <atomic>
#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace korvane::cli {
namespace {

// The signal that asked the command to stop, 0 while none has.
std::atomic<int> interrupt_signal{0};

extern "C" void on_interrupt(int signal_number)
{
    int none = 0;
    // Stores the number only while it is still 0, so the first signal decides the exit status.
    interrupt_signal.compare_exchange_strong(none, signal_number);
    // The second signal of either kind ends the process at once, as the user insists.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

constexpr int BAR_WIDTH = 30;
constexpr int REDRAW_MS = 100;

} // namespace

CliProgress::CliProgress() : _enabled(::isatty(STDERR_FILENO) == 1) {}

// Also clears the line when an exception ends the command early.
CliProgress::~CliProgress() { finish(); }

void CliProgress::update(int current, int total, const QString& label)
{
    if (!_enabled)
        return;
    // The first draw and the one where current equals total go through; others within 100 ms of
    // the last draw are dropped.
    if (_drawn && _since_draw.isValid() && _since_draw.elapsed() < REDRAW_MS && current != total)
        return;
    _since_draw.start();
    const double fraction = total > 0 ? static_cast<double>(current) / total : 0.0;
    // Cut down, not rounded: 5 of 8 gives 0.625, so 18 of 30 cells and 62%. A total of 0 leaves
    // the bar empty.
    const int filled = static_cast<int>(fraction * BAR_WIDTH);
    const QString bar = QString(filled, QLatin1Char('#')) + QString(BAR_WIDTH - filled, QLatin1Char('.'));
    const QString line = QStringLiteral("\r[%1] %2% %3/%4 %5")
                             .arg(bar)
                             .arg(static_cast<int>(fraction * 100), 3)
                             .arg(current)
                             .arg(total)
                             .arg(label.left(40));
    // The line starts with a carriage return to overwrite the old one, and the closing escape
    // erases what a longer label left behind.
    std::fprintf(stderr, "%s\x1b[K", line.toLocal8Bit().constData());
    std::fflush(stderr);
    _drawn = true;
}

void CliProgress::update(const ProgressRecord& record)
{
    update(record.at("current_index").get<int>(), record.at("total_files").get<int>(),
           QString::fromStdString(record.at("current_file_name").get<std::string>()));
}

void CliProgress::finish()
{
    // Resetting _drawn makes a second call, such as the destructor's, do nothing.
    if (_enabled && _drawn) {
        std::fprintf(stderr, "\r\x1b[K");
        std::fflush(stderr);
        _drawn = false;
    }
}

void install_interrupt_handler()
{
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);
}

bool interrupted() { return interrupt_signal.load() != 0; }

int interrupted_exit_status(int status)
{
    const int signal_number = interrupt_signal.load();
    // The shell's convention for a run ended by a signal: 128 plus its number.
    constexpr int SIGNAL_STATUS_BASE = 128;
    return signal_number == 0 ? status : SIGNAL_STATUS_BASE + signal_number;
}

} // namespace korvane::cli
