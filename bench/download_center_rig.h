#pragma once

#include "app/container.h"
#include "domain/entities/download_task.h"

#include <QString>

#include <functional>
#include <memory>

namespace korvane {

class DownloadCenterPage;
class DownloadQueueManager;
class MainWindow;

namespace bench {

// The program's main window on the Download Center, in the program's look, over the data
// folder under $HOME (run with a scratch HOME): what the benchmarks that drive the page
// share. Downloads go to ~/Downloads without embedding anything, so that a run measures
// the page and the queue rather than FFmpeg.
class DownloadCenterRig final {
public:
    struct Limits {
        int concurrent = 1;
        int speed_limit_kbps = 0;
        int max_retries = 0;
    };

    // Stores the download settings; the window comes with open_window().
    explicit DownloadCenterRig(const Limits& limits);
    ~DownloadCenterRig();
    DownloadCenterRig(const DownloadCenterRig&) = delete;
    DownloadCenterRig& operator=(const DownloadCenterRig&) = delete;

    // Shows the main window at `width` x `height` on the Download Center. Whatever listens
    // to the queue before this call hears each report before the page does.
    void open_window(int width, int height);

    AppContainer& container() { return _container; }
    DownloadQueueManager& queue();
    MainWindow& window() { return *_window; }
    DownloadCenterPage& page() { return *_page; }

    // A task of `url` titled `title`, into the download folder.
    DownloadTask task(const QString& title, const QString& url) const;

    // Runs the event loop until `done` or `timeout_ms`; false on time-out.
    static bool wait_until(const std::function<bool()>& done, int timeout_ms);
    // Runs the event loop for `ms`.
    static void wait(int ms);

private:
    AppContainer _container;
    QString _download_folder;
    std::unique_ptr<MainWindow> _window;
    DownloadCenterPage* _page = nullptr;
};

} // namespace bench
} // namespace korvane
