/*
 * Stores download settings, builds the main window over the same container, and makes tasks that
 * the caller itself adds to the queue. Settings are saved at construction, so they are in place
 * before open_window() creates the window. The static waits keep the GUI loop turning while a
 * caller polls a condition.
 */
#include "download_center_rig.h"

#include "application/services/download_queue_manager.h"
#include "application/services/settings_service.h"
#include "presentation/main_window.h"
#include "presentation/pages/download_center_page.h"
#include "presentation/theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

namespace korvane::bench {

DownloadCenterRig::DownloadCenterRig(const Limits& limits)
    : _download_folder(QDir::home().filePath(QStringLiteral("Downloads")))
{
    // Edits a copy of the stored settings, so fields not set here are saved back unchanged.
    AppSettings settings = _container.settings();
    settings.download_concurrent_limit = limits.concurrent;
    settings.download_speed_limit_kbps = limits.speed_limit_kbps;
    settings.download_max_retries = limits.max_retries;
    settings.download_embed_thumbnail = false;
    settings.download_embed_metadata = false;
    settings.default_download_folder = _download_folder;
    _container.settings_service().save(settings);
    theme::install_style();
    theme::apply(settings.theme);
}

DownloadCenterRig::~DownloadCenterRig()
{
    // The queue stops while the window still exists; the window then goes before the container it
    // was built on.
    queue().shut_down();
    _window.reset();
}

void DownloadCenterRig::open_window(int width, int height)
{
    _window = std::make_unique<MainWindow>(_container);
    _window->resize(width, height);
    _window->show();
    _window->navigate(QStringLiteral("download_center"));
    // Null until here, and page() dereferences it unchecked, so open_window() must come first.
    _page = qobject_cast<DownloadCenterPage*>(_window->page(QStringLiteral("download_center")));
}

DownloadQueueManager& DownloadCenterRig::queue() { return _container.download_queue_manager(); }

DownloadTask DownloadCenterRig::task(const QString& title, const QString& url) const
{
    DownloadTask task;
    task.title = title;
    task.url = url;
    task.platform = QStringLiteral("Generic");
    task.output_folder = _download_folder;
    return task;
}

bool DownloadCenterRig::wait_until(const std::function<bool()>& done, int timeout_ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout_ms)
            return false;
        // Returns early once no events are pending, so 20 ms is a ceiling per pass.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void DownloadCenterRig::wait(int ms)
{
    // The condition never holds, so the time-out is the normal end.
    wait_until([] { return false; }, ms);
}

} // namespace korvane::bench
