// The Download Center page under a long queue, for bench/download-center.
//
//   korvane-download-center-bench URL SECONDS
//       the real page, shown beside the window's progress panel, with 500 tasks of URL in
//       its queue; the stored limit lets three of them download at once. Runs SECONDS with
//       a 5 ms timer on the GUI loop, then prints the longest gap between two ticks, the
//       number of task updates, and the GUI-thread time each update cost the page and the
//       panel (mean and worst).
//
// Stores its own download settings (three at once, 200 KB/s each, nothing embedded) in the
// data folder under $HOME, so run it with a scratch HOME.
#include "app/container.h"
#include "application/services/download_queue_manager.h"
#include "application/services/settings_service.h"
#include "presentation/components/right_sidebar.h"
#include "presentation/pages/download_center_page.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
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
    AppContainer container;
    AppSettings settings = container.settings();
    settings.download_concurrent_limit = 3;
    settings.download_speed_limit_kbps = 200;
    settings.download_embed_thumbnail = false;
    settings.download_embed_metadata = false;
    container.settings_service().save(settings);
    DownloadQueueManager& queue = container.download_queue_manager();

    // Connected before the page and after it, so the two stamps bracket the page's own
    // handling of each update (direct connections run in the order they were made).
    QElapsedTimer clock;
    clock.start();
    qint64 started = 0;
    std::vector<qint64> costs;
    QObject::connect(&queue, &DownloadQueueManager::task_updated, &queue, [&] { started = clock.nsecsElapsed(); });

    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* panel = new RightSidebar(&window);
    auto* page = new DownloadCenterPage(
        container, [panel](const ProgressRecord& record) { panel->update_progress(record); }, &window);
    layout->addWidget(page, 1);
    layout->addWidget(panel);
    window.resize(1400, 900);
    window.show();
    page->tabs()->setCurrentIndex(3);
    QObject::connect(&queue, &DownloadQueueManager::task_updated, &queue,
                     [&] { costs.push_back(clock.nsecsElapsed() - started); });

    std::vector<DownloadTask> tasks;
    for (int index = 0; index < TASK_COUNT; ++index) {
        DownloadTask task;
        task.title = QStringLiteral("Bench task %1").arg(index + 1);
        task.url = url;
        task.platform = QStringLiteral("Generic");
        task.output_folder = QDir::home().filePath(QStringLiteral("korvane-bench-%1").arg(index % 3));
        tasks.push_back(task);
    }
    QElapsedTimer adding;
    adding.start();
    queue.add_tasks(std::move(tasks));
    const qint64 add_ms = adding.elapsed();
    costs.clear();

    qint64 last_tick = clock.elapsed();
    qint64 worst_gap = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worst_gap = std::max(worst_gap, now - last_tick);
        last_tick = now;
    });
    ticker.start();
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QApplication::exec();
    ticker.stop();
    queue.shut_down();

    const qint64 total = std::accumulate(costs.begin(), costs.end(), qint64{0});
    const qint64 worst = costs.empty() ? 0 : *std::max_element(costs.begin(), costs.end());
    std::printf("adding %d tasks: %lld ms\n", TASK_COUNT, static_cast<long long>(add_ms));
    std::printf("longest gap between 5 ms ticks: %lld ms\n", static_cast<long long>(worst_gap));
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
