// The Download Center page under a long queue, for bench/download-center.
//
//   korvane-download-center-bench URL SECONDS
//       the program's main window on the Download Center's queue tab, with 500 tasks of URL
//       in its queue; the stored limit lets three of them download at once. Runs SECONDS
//       with a 5 ms timer on the GUI loop, then prints the longest gap between two ticks
//       (and how much of it the GUI thread worked), the number of task updates, and the
//       GUI-thread time each update cost the page and the progress panel (mean and worst).
//
// Stores its own download settings (three at once, 200 KB/s each, nothing embedded) in the
// data folder under $HOME, so run it with a scratch HOME.
#include "application/services/download_queue_manager.h"
#include "download_center_rig.h"
#include "presentation/pages/download_center_page.h"
#include "stall_meter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

namespace korvane {
namespace {

constexpr int TASK_COUNT = 500;

int run(const QString& url, int seconds)
{
    bench::DownloadCenterRig rig({3, 200, 0});
    DownloadQueueManager& queue = rig.queue();

    // Connected before the window and after it, so the two stamps bracket the page's own
    // handling of each update (direct connections run in the order they were made).
    QElapsedTimer clock;
    clock.start();
    qint64 started = 0;
    std::vector<qint64> costs;
    QObject::connect(&queue, &DownloadQueueManager::task_updated, &queue, [&] { started = clock.nsecsElapsed(); });
    rig.open_window(1400, 900);
    rig.page().tabs()->setCurrentIndex(3);
    // The window's own first layout and paint, so that the adding below times only itself.
    QApplication::processEvents();
    QObject::connect(&queue, &DownloadQueueManager::task_updated, &queue,
                     [&] { costs.push_back(clock.nsecsElapsed() - started); });

    std::vector<DownloadTask> tasks;
    for (int index = 0; index < TASK_COUNT; ++index) {
        DownloadTask task = rig.task(QStringLiteral("Bench task %1").arg(index + 1), url);
        // Three folders, so that the downloads running together never share one.
        task.output_folder = QDir::home().filePath(QStringLiteral("korvane-bench-%1").arg(index % 3));
        tasks.push_back(task);
    }
    // The rows' first layout and paint belong to the adding: the user waits for them too.
    QElapsedTimer adding;
    adding.start();
    const double cpu_before_ms = bench::StallMeter::thread_cpu_ms();
    queue.add_tasks(std::move(tasks));
    QApplication::processEvents();
    const qint64 add_ms = adding.elapsed();
    const double add_worked_ms = bench::StallMeter::thread_cpu_ms() - cpu_before_ms;
    costs.clear();

    bench::StallMeter meter;
    meter.log_gaps_over(50);
    meter.start();
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QApplication::exec();
    meter.stop();

    const qint64 total = std::accumulate(costs.begin(), costs.end(), qint64{0});
    const qint64 worst = costs.empty() ? 0 : *std::max_element(costs.begin(), costs.end());
    std::printf("adding %d tasks: %lld ms (GUI thread working %.1f ms of it)\n", TASK_COUNT,
                static_cast<long long>(add_ms), add_worked_ms);
    std::printf("longest gap between 5 ms ticks: %lld ms (GUI thread working %.1f ms of it)\n",
                static_cast<long long>(meter.longest_gap_ms()), meter.longest_gap_worked_ms());
    std::printf("task updates: %zu\n", costs.size());
    std::printf("GUI time per update: mean %.3f ms, worst %.3f ms\n",
                costs.empty() ? 0.0 : static_cast<double>(total) / static_cast<double>(costs.size()) / 1e6,
                static_cast<double>(worst) / 1e6);
    return 0;
}

} // namespace
} // namespace korvane

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: korvane-download-center-bench URL SECONDS\n");
        return 2;
    }
    return korvane::run(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]).toInt());
}
