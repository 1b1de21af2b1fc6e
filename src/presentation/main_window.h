#pragma once

#include "domain/progress_record.h"
#include "presentation/pages/page_worker.h"

#include <QHash>
#include <QMainWindow>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>

class QStackedWidget;

namespace korvane {

class AppContainer;
class BasePage;
class MprisService;
class RightSidebar;
class Sidebar;
struct UpdateCheckResult;

// The program's only top-level window: sidebar, page stack and progress panel. Pages are
// made when first shown and then kept; navigation shows one at a time. GUI thread only.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    using ProgressCallback = std::function<void(const ProgressRecord&)>;

    // How long closing waits for background work to stop.
    static constexpr std::chrono::seconds WORKER_STOP_BOUND{5};
    // The start-up update check waits until the window has settled.
    static constexpr std::chrono::milliseconds STARTUP_UPDATE_CHECK_DELAY{2000};
    // The desktop's media controls join this long after the first paint.
    static constexpr std::chrono::milliseconds MEDIA_CONTROLS_DELAY{1000};

    explicit MainWindow(AppContainer& container, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Shows the page with that id; an id without a page does nothing.
    void navigate(const QString& page_id);

    QString current_page_id() const { return _current_page_id; }
    Sidebar* sidebar() const { return _sidebar; }
    RightSidebar* progress_panel() const { return _progress_panel; }
    // The page with that id, made now if it has not been shown yet; null for an id
    // without a page.
    BasePage* page(const QString& page_id);

    // What a tool page calls with each progress record it receives; without an id, the
    // records count for whichever page is on screen.
    ProgressCallback progress_callback(const QString& page_id = QString());

    // Puts a page in the stack under its id, in place of any page or maker of that id.
    void add_page(const QString& page_id, BasePage* page);

    // Whether the desktop's media controls reach the player yet; they join after the
    // window's first paint.
    bool media_controls_registered() const { return _mpris != nullptr; }

    // Offers the downloads an earlier run left unfinished (once, after the first paint):
    // resumed, they continue their partial files; discarded, the files go.
    void offer_unfinished_downloads();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class QuitChoice { STAY, QUIT, QUIT_AND_RESUME_LATER };
    // With downloads under way, asks whether to keep them for the next start.
    QuitChoice ask_about_downloads_under_way();
    void on_progress(const ProgressRecord& record);
    void on_page_progress(const QString& page_id, const ProgressRecord& record);
    void on_run_started(const QString& page_id, bool continues_previous);
    void on_run_ended(const QString& page_id, RunEnd end);
    void start_startup_update_check();
    void on_update_check_finished(const UpdateCheckResult& result);
    void on_update_check_failed(const QString& reason);
    void register_media_controls();
    // A page that is made when it is first needed: building every page before the first
    // paint took a third of start-up.
    void add_page_maker(const QString& page_id, const std::function<BasePage*()>& make);
    BasePage* made_page(const QString& page_id) const;
    // A tool page, made with the container and a progress callback that names it.
    template <typename ToolPage>
    void add_tool_page(const QString& page_id);

    AppContainer& _container;
    Sidebar* _sidebar = nullptr;
    QStackedWidget* _stack = nullptr;
    RightSidebar* _progress_panel = nullptr;
    MprisService* _mpris = nullptr;
    bool _waiting_for_first_paint = false;
    QHash<QString, int> _page_index;
    QHash<QString, std::function<BasePage*()>> _page_makers;
    // Each page's last run as the panel shows it, and the pages whose run is under way.
    QHash<QString, ProgressRecord> _page_progress;
    QSet<QString> _running_pages;
    QString _current_page_id;
    bool _closed = false;
    bool _offered_unfinished = false;
    // Only the check started at start-up may show the update dialog.
    bool _startup_check_pending = false;
};

} // namespace korvane
