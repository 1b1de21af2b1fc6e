// Screenshots of the Download Center for a look by eye, for bench/download-center-shots.
//
//   korvane-download-center-shots BASE_URL OUT_FOLDER
//       the real main window on the Download Center with each tab holding content (the
//       HLS master analysed in the single and universal tabs, the feed in the playlist
//       tab, a queue with completed, failed, running and waiting rows), saved as
//       OUT_FOLDER/<tab>-<width>x<height>.png at 900x600 and 1600x1000.
//
// Stores its own download settings in the data folder under $HOME: run it with a scratch HOME.
#include "app/container.h"
#include "application/services/download_queue_manager.h"
#include "application/services/settings_service.h"
#include "presentation/main_window.h"
#include "presentation/pages/download_center_page.h"
#include "presentation/pages/media_download_tab.h"
#include "presentation/pages/playlist_download_tab.h"
#include "presentation/pages/url_analysis_box.h"
#include "presentation/theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace korvane {
namespace {

bool wait_until(const std::function<bool()>& done, int timeout_ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout_ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

bool analyse(UrlAnalysisBox* box, const QString& url)
{
    box->url_field()->setText(url);
    box->search_button()->click();
    return wait_until([box] { return !box->is_analyzing(); }, 120000);
}

int run(const QString& base, const QString& out)
{
    AppContainer container;
    AppSettings settings = container.settings();
    settings.download_concurrent_limit = 1;
    settings.download_speed_limit_kbps = 30;
    settings.download_max_retries = 0;
    settings.download_embed_thumbnail = false;
    settings.download_embed_metadata = false;
    settings.default_download_folder = QDir::home().filePath(QStringLiteral("Downloads"));
    container.settings_service().save(settings);
    theme::apply(settings.theme);

    MainWindow window(container);
    window.show();
    window.navigate(QStringLiteral("download_center"));
    auto* page = qobject_cast<DownloadCenterPage*>(window.page(QStringLiteral("download_center")));
    if (page == nullptr)
        return 1;
    bool analysed = analyse(page->single_tab()->analysis(), base + QStringLiteral("/hls/master.m3u8"));
    analysed = analyse(page->playlist_tab()->analysis(), base + QStringLiteral("/feed.xml?count=12")) && analysed;
    analysed = analyse(page->universal_tab()->analysis(), base + QStringLiteral("/clip.webm")) && analysed;
    if (!analysed)
        std::fprintf(stderr, "an analysis did not finish\n");

    // A finished download first, then a failing one, then a slow one with others waiting.
    DownloadQueueManager& queue = container.download_queue_manager();
    const auto add = [&queue](const QString& title, const QString& url) {
        DownloadTask task;
        task.title = title;
        task.url = url;
        task.platform = QStringLiteral("Generic");
        queue.add_task(task);
        return task.id;
    };
    const QString direct = add(QStringLiteral("Direct clip"), base + QStringLiteral("/direct.mp4"));
    wait_until(
        [&] {
            for (const DownloadTask& task : queue.tasks())
                if (task.id == direct)
                    return task.status == DownloadStatus::COMPLETED;
            return false;
        },
        60000);
    // The failure's message box is answered as soon as it shows.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    closer.start(50);
    add(QStringLiteral("A page that is gone, with a long title to see how the row copes with it"),
        base + QStringLiteral("/missing.mp4"));
    add(QStringLiteral("Noise"), base + QStringLiteral("/noise.mp4"));
    for (int n = 1; n <= 8; ++n)
        add(QStringLiteral("Episode %1").arg(n),
            base + QStringLiteral("/watch?v=clip%1").arg(n, 2, 10, QLatin1Char('0')));
    wait_until([] { return false; }, 4000);

    QDir().mkpath(out);
    const char* names[] = {"single", "playlist", "universal", "queue"};
    for (const QSize size : {QSize(900, 600), QSize(1600, 1000)}) {
        window.showNormal();
        window.resize(size);
        for (int tab = 0; tab < 4; ++tab) {
            page->tabs()->setCurrentIndex(tab);
            wait_until([] { return false; }, 300);
            const QString file = QDir(out).filePath(QStringLiteral("%1-%2x%3.png")
                                                        .arg(QString::fromLatin1(names[tab]))
                                                        .arg(size.width())
                                                        .arg(size.height()));
            window.grab().save(file);
            std::printf("%s %dx%d\n", qPrintable(file), window.width(), window.height());
        }
    }
    queue.shut_down();
    return 0;
}

} // namespace
} // namespace korvane

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: korvane-download-center-shots BASE_URL OUT_FOLDER\n");
        return 2;
    }
    return korvane::run(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
}
