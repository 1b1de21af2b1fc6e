/*
 * Keeps the latest state of each watched download and prints it to standard error. update() stores
 * the announced task and then either rewrites the whole block of lines or, off a terminal, writes
 * a single line; finish() covers updates that the redraw interval held back. line_for() builds the
 * text for both ways of output.
 */
#include "cli/download_progress_view.h"

#include "domain/byte_size.h"

#include <cstdio>
#include <utility>

#include <sys/ioctl.h>
#include <unistd.h>

namespace korvane::cli {
namespace {

constexpr int REDRAW_MS = 200;

// A missing key or a value of another type, null included, gives an empty text, so line_for() can
// leave that part out.
QString text_of(const JsonMap& map, const char* key)
{
    const auto found = map.find(key);
    return found != map.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

double number_of(const JsonMap& map, const char* key)
{
    const auto found = map.find(key);
    return found != map.end() && found->is_number() ? found->get<double>() : 0.0;
}

int terminal_width()
{
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

void write_err(const QString& text) { std::fputs(text.toLocal8Bit().constData(), stderr); }

} // namespace

DownloadProgressView::DownloadProgressView(QStringList task_ids)
    : _ids(std::move(task_ids)), _terminal(::isatty(STDERR_FILENO) == 1)
{
}

// A task that has not been announced yet shows as waiting. The status is padded to 11 characters,
// the length of "downloading", and the percentage to 5, so the columns line up: task 1 of 3 at
// 42.5 starts "[1/3] downloading  42.5%".
QString DownloadProgressView::line_for(int index) const
{
    const JsonMap task = _tasks.value(_ids[index]);
    const QString status = task.is_object() ? text_of(task, "status") : QStringLiteral("waiting");
    QString line = QStringLiteral("[%1/%2] %3").arg(index + 1).arg(_ids.size()).arg(status, -11);
    if (status == QLatin1String("downloading") || status == QLatin1String("paused")) {
        line += QStringLiteral(" %1%").arg(number_of(task, "progress"), 5, 'f', 1);
        const double total = number_of(task, "total_bytes");
        if (total > 0)
            line += QStringLiteral(" of %1").arg(format_byte_size(total, ByteSizeTopUnit::TB));
        const QString speed = text_of(task, "speed");
        if (!speed.isEmpty())
            line += QStringLiteral(" at ") + speed;
        const QString eta = text_of(task, "eta");
        if (!eta.isEmpty())
            line += QStringLiteral(" ETA ") + eta;
    } else if (status == QLatin1String("failed")) {
        line += QStringLiteral(" ") + text_of(task, "error_message").section(QLatin1Char('\n'), 0, 0);
    }
    const QString title = task.is_object() ? text_of(task, "title") : QString();
    if (!title.isEmpty())
        line += QStringLiteral("  ") + title;
    return line;
}

void DownloadProgressView::update(const JsonMap& task)
{
    const QString id = text_of(task, "id");
    const int index = _ids.indexOf(id);
    if (index < 0)
        return;
    _tasks.insert(id, task);
    const QString status = text_of(task, "status");
    const bool status_changed = _last_status.value(id) != status;
    _last_status.insert(id, status);

    if (!_terminal) {
        if (status_changed) {
            write_err(line_for(index) + QLatin1Char('\n'));
            std::fflush(stderr);
        }
        return;
    }
    if (status_changed || !_since_draw.isValid() || _since_draw.elapsed() >= REDRAW_MS)
        redraw();
}

void DownloadProgressView::redraw()
{
    const int width = terminal_width();
    QString block;
    // Moves the cursor up one row per download, back to the top of the block. This works only
    // while each line takes one row, hence the clipping to width - 1 below; the closing escape
    // sequence clears what a longer earlier line left behind.
    if (_drawn)
        block += QStringLiteral("\x1b[%1A").arg(_ids.size());
    for (int i = 0; i < _ids.size(); ++i)
        block += QLatin1Char('\r') + line_for(i).left(width - 1) + QStringLiteral("\x1b[K\n");
    write_err(block);
    std::fflush(stderr);
    _drawn = true;
    _since_draw.start();
}

void DownloadProgressView::finish()
{
    if (_terminal && !_ids.isEmpty())
        redraw();
}

} // namespace korvane::cli
