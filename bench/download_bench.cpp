// Downloads through the program's own download queue, for bench/downloads.
//
//   korvane-download-bench queue RUNS URL OUT_BASE
//       RUNS downloads of URL one after another through one long-lived queue (as in the
//       program), each into OUT_BASE/<n>; prints the wall time of each in seconds.
//   korvane-download-bench gui URL...
//       the URLs at once under a table that redraws a row on every task update, the way
//       the Download Center does, with a 5 ms timer on the GUI loop; prints the longest
//       gap between two ticks and the number of task updates.
//   korvane-download-bench idle SECONDS
//       the same timer on an idle loop, for the stalls the machine itself causes.
//
// Uses the stored settings of the data folder under $HOME, like the program.
#include "app/container.h"
#include "application/services/download_queue_manager.h"
#include "stall_meter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace korvane {
namespace {

bool all_final(const DownloadQueueManager& queue)
{
    const std::vector<DownloadTask> tasks = queue.tasks();
    return std::all_of(tasks.begin(), tasks.end(), [](const DownloadTask& task) {
        return task.status == DownloadStatus::COMPLETED || task.status == DownloadStatus::FAILED
               || task.status == DownloadStatus::CANCELLED;
    });
}

DownloadTask task_for(const QString& url, const QString& folder)
{
    DownloadTask task;
    task.title = url;
    task.url = url;
    task.output_folder = folder;
    return task;
}

// Runs the event loop until every task of the queue has ended; false when one failed.
bool run_to_end(DownloadQueueManager& queue)
{
    QEventLoop loop;
    QObject::connect(&queue, &DownloadQueueManager::task_updated, &loop, [&] {
        if (all_final(queue))
            loop.quit();
    });
    if (!all_final(queue))
        loop.exec();
    for (const DownloadTask& task : queue.tasks()) {
        if (task.status != DownloadStatus::COMPLETED) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(task.url), qPrintable(task.error_message.value_or(QString())));
            return false;
        }
    }
    return true;
}

int run_queue(int runs, const QString& url, const QString& out_base)
{
    AppContainer container;
    DownloadQueueManager& queue = container.download_queue_manager();
    for (int run = 0; run < runs; ++run) {
        const QString folder = QDir(out_base).filePath(QString::number(run));
        QDir(folder).removeRecursively();
        QElapsedTimer timer;
        timer.start();
        queue.add_task(task_for(url, folder));
        if (!run_to_end(queue))
            return 1;
        std::printf("%.4f\n", static_cast<double>(timer.nsecsElapsed()) / 1e9);
        std::fflush(stdout);
        queue.remove_task(queue.tasks().front().id);
    }
    return 0;
}

void print(const bench::StallMeter& meter)
{
    std::printf("longest_gap_ms %lld\nstall_ms %lld\nstall_at_s %.2f\nstall_worked_ms %.1f\nmost_worked_ms %.1f\n",
                meter.longest_gap_ms(), std::max<qint64>(0, meter.longest_gap_ms() - 5),
                static_cast<double>(meter.longest_gap_at_ms()) / 1000.0, meter.longest_gap_worked_ms(),
                meter.most_worked_ms());
}

int run_idle(int seconds)
{
    bench::StallMeter meter;
    meter.log_gaps_over(30);
    meter.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    print(meter);
    return 0;
}

int run_gui(const QStringList& urls)
{
    AppContainer container;
    DownloadQueueManager& queue = container.download_queue_manager();

    QTableWidget table(urls.size(), 5);
    table.setHorizontalHeaderLabels({QStringLiteral("Title"), QStringLiteral("Status"), QStringLiteral("Progress"),
                                     QStringLiteral("Speed"), QStringLiteral("ETA")});
    table.horizontalHeader()->setStretchLastSection(true);
    table.resize(900, 300);
    table.show();
    QStringList ids;
    QStringList shown_status;
    long updates = 0;
    QElapsedTimer since_start;
    since_start.start();
    QObject::connect(&queue, &DownloadQueueManager::task_updated, &table, [&](const JsonMap& task) {
        ++updates;
        const int row = static_cast<int>(ids.indexOf(QString::fromStdString(task["id"].get<std::string>())));
        if (row < 0)
            return;
        const QString status = QString::fromStdString(task["status"].get<std::string>());
        if (shown_status.value(row) != status) {
            // On stderr with the gaps, to see what a long one follows.
            std::fprintf(stderr, "download %d %s at %.3f s\n", row, qPrintable(status),
                         static_cast<double>(since_start.elapsed()) / 1000.0);
            shown_status[row] = status;
        }
        const QStringList cells{QString::fromStdString(task["title"].get<std::string>()),
                                QString::fromStdString(task["status"].get<std::string>()),
                                QString::number(task["progress"].get<double>(), 'f', 1) + QLatin1Char('%'),
                                QString::fromStdString(task["speed"].get<std::string>()),
                                QString::fromStdString(task["eta"].get<std::string>())};
        for (int column = 0; column < cells.size(); ++column) {
            QTableWidgetItem* item = table.item(row, column);
            if (item == nullptr)
                table.setItem(row, column, new QTableWidgetItem(cells[column]));
            else
                item->setText(cells[column]);
        }
    });

    bench::StallMeter meter;
    meter.log_gaps_over(30);
    meter.start();

    const QString folder = QDir(QDir::homePath()).filePath(QStringLiteral("gui-downloads"));
    QDir(folder).removeRecursively();
    std::vector<DownloadTask> tasks;
    for (int i = 0; i < urls.size(); ++i) {
        shown_status.append(QString());
        tasks.push_back(task_for(urls[i], QDir(folder).filePath(QString::number(i))));
        ids.append(tasks.back().id);
    }
    QElapsedTimer wall;
    wall.start();
    queue.add_tasks(tasks);
    const bool ok = run_to_end(queue);
    print(meter);
    // What the GUI thread itself spent: a loop that stalls while using little CPU was
    // waiting for a core, not working.
    std::printf("task_updates %ld\nwall_s %.2f\ngui_thread_cpu_s %.2f\n", updates,
                static_cast<double>(wall.elapsed()) / 1000.0, bench::StallMeter::thread_cpu_ms() / 1000.0);
    return ok ? 0 : 1;
}

} // namespace
} // namespace korvane

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() == 4 && arguments[0] == QLatin1String("queue"))
        return korvane::run_queue(arguments[1].toInt(), arguments[2], arguments[3]);
    if (arguments.size() == 2 && arguments[0] == QLatin1String("idle"))
        return korvane::run_idle(arguments[1].toInt());
    if (arguments.size() >= 2 && arguments[0] == QLatin1String("gui"))
        return korvane::run_gui(arguments.mid(1));
    std::fprintf(stderr, "usage: korvane-download-bench queue RUNS URL OUT_BASE | gui URL... | idle SECONDS\n");
    return 2;
}
