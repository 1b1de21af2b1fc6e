/*
 * Builds the main window and routes navigation, run progress and closing between the sidebar, the
 * page stack and the progress panel. A page id leads to a stack index once its page exists and to
 * a maker before that; add_page moves it from one to the other and wires the page's workers.
 * Progress that carries a page id is merged into that page's account and reaches the panel if the
 * page is on screen. Slow start-up work waits for the first expose event or a timer, and those
 * late calls check _closed. closeEvent stops the work in a fixed order before it closes the
 * container.
 */
#include "presentation/main_window.h"

#include "app/container.h"
#include "application/runtime/worker_registry.h"
#include "application/services/download_queue_manager.h"
#include "application/services/operation_manager.h"
#include "application/services/unfinished_downloads.h"
#include "application/services/update_service.h"
#include "domain/app_version.h"
#include "presentation/components/right_sidebar.h"
#include "presentation/components/sidebar.h"
#include "presentation/components/update_available_dialog.h"
#include "presentation/media/playback_controller.h"
#include "presentation/mpris/mpris_service.h"
#include "presentation/pages/about_page.h"
#include "presentation/pages/base_page.h"
#include "presentation/pages/dashboard_page.h"
#include "presentation/pages/download_center_page.h"
#include "presentation/pages/duplicate_files_page.h"
#include "presentation/pages/file_organizer_page.h"
#include "presentation/pages/history_page.h"
#include "presentation/pages/image_compression_page.h"
#include "presentation/pages/image_organizer_page.h"
#include "presentation/pages/media_library_page.h"
#include "presentation/pages/page_worker.h"
#include "presentation/pages/queue_page.h"
#include "presentation/pages/settings_page.h"
#include "presentation/pages/small_images_page.h"
#include "presentation/pages/system_cleaner_page.h"
#include "presentation/window_geometry.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QWindow>

namespace korvane {

// The maker captures the id by value because it runs long after this call has returned. The same
// id goes into the progress callback, so a tool's records land in its own account even while
// another page is on screen.
template <typename ToolPage>
void MainWindow::add_tool_page(const QString& page_id)
{
    add_page_maker(page_id, [this, page_id] { return new ToolPage(_container, progress_callback(page_id), _stack); });
}

MainWindow::MainWindow(AppContainer& container, QWidget* parent) : QMainWindow(parent), _container(container)
{
    setWindowTitle(QString::fromUtf8(APP_NAME));

    std::optional<QRect> available;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        available = screen->availableGeometry();
    // Without a primary screen there is no area to place the window in, so just the size of the
    // computed geometry is used and the position is left to the window system.
    const QRect geometry = initial_window_geometry(available);
    if (available)
        setGeometry(geometry);
    else
        resize(geometry.size());
    setMinimumSize(MIN_WINDOW_WIDTH, MIN_WINDOW_HEIGHT);

    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _sidebar = new Sidebar(central);
    layout->addWidget(_sidebar);

    auto* content = new QWidget(central);
    content->setObjectName(QStringLiteral("contentArea"));
    content->setAttribute(Qt::WA_StyledBackground, true);
    auto* content_layout = new QHBoxLayout(content);
    content_layout->setContentsMargins(0, 0, 0, 0);
    _stack = new QStackedWidget(content);
    _progress_panel = new RightSidebar(content);
    content_layout->addWidget(_stack, 1);
    content_layout->addWidget(_progress_panel);
    layout->addWidget(content, 1);
    setCentralWidget(central);

    connect(_sidebar, &Sidebar::page_selected, this, &MainWindow::navigate);

    // Stack order is the order of the navigation design; tools join as they are built.
    add_page(QStringLiteral("dashboard"), new DashboardPage(_container, _stack));
    // This stores a maker and builds nothing. The page gets its stack index when it is first asked
    // for, so lookups go through _page_index and must not count on the order of these lines.
    add_tool_page<DownloadCenterPage>(QStringLiteral("download_center"));
    add_page_maker(QStringLiteral("media_library"), [this] { return new MediaLibraryPage(_container, _stack); });
    add_tool_page<ImageOrganizerPage>(QStringLiteral("image_organizer"));
    add_tool_page<DuplicateFilesPage>(QStringLiteral("duplicate_files"));
    add_tool_page<SmallImagesPage>(QStringLiteral("small_images"));
    add_tool_page<ImageCompressionPage>(QStringLiteral("image_compression"));
    add_tool_page<FileOrganizerPage>(QStringLiteral("file_organizer"));
    add_tool_page<SystemCleanerPage>(QStringLiteral("system_cleaner"));
    add_page_maker(QStringLiteral("queue"), [this] { return new QueuePage(_container, _stack); });
    add_page_maker(QStringLiteral("history"), [this] { return new HistoryPage(_container, _stack); });
    add_page_maker(QStringLiteral("settings"), [this] { return new SettingsPage(_container, _stack); });
    add_page_maker(QStringLiteral("about"), [this] { return new AboutPage(_container, _stack); });

    // The sidebar, stack and panel have to exist by now, since navigate() touches all three. It
    // also sets _current_page_id before any progress signal is connected below.
    navigate(QStringLiteral("dashboard"));

    // These records carry no page id, so they go straight to the panel and into no page's account;
    // the reset in navigate() wipes them.
    connect(&_container.operation_manager(), &OperationManager::operation_progress, this, &MainWindow::on_progress);

    UpdateService& updates = _container.update_service();
    connect(&updates, &UpdateService::check_finished, this, &MainWindow::on_update_check_finished);
    connect(&updates, &UpdateService::check_failed, this, &MainWindow::on_update_check_failed);
    // With this window as the receiver, Qt drops the call if the window is destroyed before the
    // delay is over.
    QTimer::singleShot(STARTUP_UPDATE_CHECK_DELAY, this, &MainWindow::start_startup_update_check);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A window can be shown more than once. A second show before the media controls are registered
    // may install the filter again; both calls posted from there check their own flags, so a
    // repeat does nothing.
    if (_mpris != nullptr || _waiting_for_first_paint || _closed)
        return;
    if (QWindow* handle = windowHandle()) {
        _waiting_for_first_paint = true;
        handle->installEventFilter(this);
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    QWindow* handle = windowHandle();
    // An expose event is also sent when a window becomes hidden, so isExposed() has to confirm
    // that there is something to see. The filter takes itself off after the first match, and later
    // expose events cost nothing.
    if (_waiting_for_first_paint && watched == handle && event->type() == QEvent::Expose && handle->isExposed()) {
        _waiting_for_first_paint = false;
        handle->removeEventFilter(this);
        // Well after the first picture: registering makes the Media Library's player, and
        // the session bus's round trips must not hold up the paint either.
        QTimer::singleShot(MEDIA_CONTROLS_DELAY, this, &MainWindow::register_media_controls);
        // Asked over the painted window, not before it appears.
        QTimer::singleShot(0, this, &MainWindow::offer_unfinished_downloads);
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::offer_unfinished_downloads()
{
    UnfinishedDownloads& unfinished = _container.unfinished_downloads();
    if (_closed || _offered_unfinished)
        return;
    // Set before the box opens, because exec() runs a nested event loop in which this method could
    // be called again and open a second box.
    _offered_unfinished = true;
    const auto count = static_cast<int>(unfinished.kept().size());
    if (count == 0)
        return;
    QMessageBox box(QMessageBox::Question, tr("Unfinished Downloads"),
                    tr("Resume %n unfinished download(s)?", nullptr, count), QMessageBox::NoButton, this);
    box.setInformativeText(tr("They continue where they stopped. Not resumed, their partial files are removed."));
    QPushButton* resume = box.addButton(tr("Resume"), QMessageBox::AcceptRole);
    box.addButton(tr("Discard"), QMessageBox::DestructiveRole);
    box.setDefaultButton(resume);
    box.exec();
    // Just the Resume button resumes. Each other outcome takes the else branch, which gives the
    // kept downloads up.
    if (box.clickedButton() == resume) {
        unfinished.resume_kept();
        navigate(QStringLiteral("download_center"));
    } else {
        unfinished.drop_kept();
    }
}

// Returns without a box when nothing is pending. QUIT then means the same as a cancel chosen by
// the user: closeEvent takes the path that shuts the download queue down.
MainWindow::QuitChoice MainWindow::ask_about_downloads_under_way()
{
    const int pending = _container.unfinished_downloads().pending();
    if (pending == 0)
        return QuitChoice::QUIT;
    QMessageBox box(QMessageBox::Question, tr("Downloads Under Way"),
                    tr("%n download(s) have not finished.", nullptr, pending), QMessageBox::NoButton, this);
    box.setInformativeText(
        tr("Quit and resume later keeps them and their partial files, and offers them at the next start."));
    QPushButton* stay = box.addButton(tr("Keep Downloading"), QMessageBox::RejectRole);
    QPushButton* later = box.addButton(tr("Quit and Resume Later"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(tr("Cancel Downloads and Quit"), QMessageBox::DestructiveRole);
    box.setDefaultButton(later);
    // Escape or closing the box counts as staying, so a dismissed question cannot end the program.
    box.setEscapeButton(stay);
    box.exec();
    if (box.clickedButton() == later)
        return QuitChoice::QUIT_AND_RESUME_LATER;
    if (box.clickedButton() == cancel)
        return QuitChoice::QUIT;
    return QuitChoice::STAY;
}

// Uses page() and not made_page(), so the Media Library is built here if the user has not opened
// it yet: the service needs that page's playback controller.
void MainWindow::register_media_controls()
{
    if (_closed || _mpris != nullptr)
        return;
    // The desktop lists the player (as stopped) from start-up, before anything plays.
    if (auto* library = qobject_cast<MediaLibraryPage*>(page(QStringLiteral("media_library"))))
        _mpris = new MprisService(library->playback(), this);
}

void MainWindow::start_startup_update_check()
{
    if (_closed)
        return;
    // Raised before the check starts, so that an answer is recognised however soon it comes.
    _startup_check_pending = true;
    _container.update_service().check_for_updates();
}

// The start-up check stays silent: a user who did not ask is not told it failed.
void MainWindow::on_update_check_failed(const QString&) { _startup_check_pending = false; }

void MainWindow::on_update_check_finished(const UpdateCheckResult& result)
{
    // The signal does not tell who asked for the check, so the flag decides. The first answer,
    // good or failed, uses it up, and later results are ignored here.
    if (!_startup_check_pending)
        return;
    _startup_check_pending = false;
    UpdateService& updates = _container.update_service();
    if (!updates.should_show_startup_dialog(result))
        return;
    UpdateAvailableDialog dialog(result, this);
    // Any way out of the dialog other than accepting it keeps the start-up dialog quiet for the
    // rest of the session.
    if (dialog.exec() != QDialog::Accepted)
        updates.suppress_startup_dialog_for_session();
}

MainWindow::~MainWindow() = default;

// A later maker for the same id replaces the earlier one. A page already built under the id still
// wins, because page() looks for it first.
void MainWindow::add_page_maker(const QString& page_id, const std::function<BasePage*()>& make)
{
    _page_makers.insert(page_id, make);
    _sidebar->set_available(page_id);
}

void MainWindow::add_page(const QString& page_id, BasePage* page)
{
    // The maker goes first, so the id resolves to the built page from now on. addWidget() gives
    // the stack ownership and returns the index: the dashboard, added first, gets 0, and the page
    // opened next gets 1.
    _page_makers.remove(page_id);
    _page_index.insert(page_id, _stack->addWidget(page));
    _sidebar->set_available(page_id);
    // Every run a page starts is one account, shown in the progress panel while that page
    // is the one on screen.
    for (PageWorker* runner : page->findChildren<PageWorker*>()) {
        // The search finds the workers that exist at this moment, nested ones included. A page
        // therefore has to create its workers in its constructor; the runs of one created later
        // would not reach the panel.
        connect(runner, &PageWorker::run_started, this,
                [this, page_id](bool continues_previous) { on_run_started(page_id, continues_previous); });
        connect(runner, &PageWorker::run_ended, this, [this, page_id](RunEnd end) { on_run_ended(page_id, end); });
    }
}

// Looks up without building, for callers such as closeEvent that have no use for a page the user
// never opened.
BasePage* MainWindow::made_page(const QString& page_id) const
{
    const auto found = _page_index.constFind(page_id);
    if (found == _page_index.constEnd())
        return nullptr;
    return qobject_cast<BasePage*>(_stack->widget(*found));
}

BasePage* MainWindow::page(const QString& page_id)
{
    if (BasePage* made = made_page(page_id))
        return made;
    const auto maker = _page_makers.constFind(page_id);
    if (maker == _page_makers.constEnd())
        return nullptr;
    // The maker has to run before add_page, which removes it from the hash and so makes the
    // iterator unusable.
    BasePage* made = (*maker)();
    add_page(page_id, made);
    return made;
}

void MainWindow::navigate(const QString& page_id)
{
    BasePage* target = page(page_id);
    if (target == nullptr)
        return;
    _stack->setCurrentWidget(target);
    // Set before the panel is filled, since on_page_progress and the run handlers compare against
    // it to decide whether the panel is theirs to change.
    _current_page_id = page_id;
    _sidebar->set_active(page_id);
    // Both pages show progress per item themselves (the queue table row by row), and at the
    // smallest window the panel's width would cut the Download Center's tabs and buttons.
    _progress_panel->setVisible(page_id != QLatin1String("media_library")
                                && page_id != QLatin1String("download_center"));
    // The panel shows this page's work only: open while it runs, folded otherwise.
    _progress_panel->reset();
    // After the reset the page's account is replayed in one update, which brings back figures that
    // arrived while another page was shown. A page that has not run anything has no account and
    // leaves the panel empty.
    if (const auto kept = _page_progress.constFind(page_id); kept != _page_progress.constEnd())
        _progress_panel->update_progress(*kept);
    _progress_panel->set_collapsed(!_running_pages.contains(page_id));
    // Refreshing comes last. If it starts a run, on_run_started finds this page as the current one
    // and opens a panel that has already been reset.
    if (target->has_refresh())
        target->refresh();
}

MainWindow::ProgressCallback MainWindow::progress_callback(const QString& page_id)
{
    // An empty id is resolved when a record arrives, not when the callback is made: a callback
    // taken on the dashboard counts for the history page if that is on screen by then.
    return [this, page_id](const ProgressRecord& record) {
        on_page_progress(page_id.isEmpty() ? _current_page_id : page_id, record);
    };
}

void MainWindow::on_progress(const ProgressRecord& record) { _progress_panel->update_progress(record); }

void MainWindow::on_page_progress(const QString& page_id, const ProgressRecord& record)
{
    // A record names only what changed; the page's account keeps every figure so far, to
    // be shown again when the user comes back to the page.
    ProgressRecord& kept = _page_progress[page_id];
    // An entry just created by the lookup is not an object yet and is made one before merging.
    // With status "x" and overall_percent 40 kept, a record holding overall_percent 55 changes the
    // number and leaves the status; a record that is not an object changes nothing.
    if (record.is_object()) {
        if (!kept.is_object())
            kept = ProgressRecord::object();
        kept.update(record);
    }
    if (page_id == _current_page_id)
        _progress_panel->update_progress(record);
}

void MainWindow::on_run_started(const QString& page_id, bool continues_previous)
{
    _running_pages.insert(page_id);
    ProgressRecord& kept = _page_progress[page_id];
    // A run that continues the previous one goes on from its figures; any other starts from an
    // empty account. begin_run gets the same flag, which keeps panel and account in step.
    if (!continues_previous || !kept.is_object())
        kept = ProgressRecord::object();
    kept["status"] = run_start_text().toStdString();
    if (page_id != _current_page_id)
        return;
    _progress_panel->begin_run(continues_previous);
    _progress_panel->set_collapsed(false);
}

void MainWindow::on_run_ended(const QString& page_id, RunEnd end)
{
    _running_pages.remove(page_id);
    ProgressRecord& kept = _page_progress[page_id];
    if (!kept.is_object())
        kept = ProgressRecord::object();
    kept["status"] = run_end_text(end).toStdString();
    // Any other end keeps the last figures, so a run that stopped at 60 percent still shows 60
    // when the user comes back.
    if (end == RunEnd::COMPLETED) {
        kept["overall_percent"] = 100;
        kept["current_file_percent"] = 100;
    }
    // Nothing runs any more: the panel folds and gives the page its room for the results;
    // the handle opens it on the run's last figures.
    if (page_id == _current_page_id) {
        _progress_panel->end_run(end);
        _progress_panel->set_collapsed(true);
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A second close event finds _closed set and is just accepted, so neither the question nor the
    // shutdown runs twice.
    if (!_closed) {
        // Downloads are never lost by a quit the user did not mean.
        const QuitChoice choice = ask_about_downloads_under_way();
        if (choice == QuitChoice::STAY) {
            event->ignore();
            return;
        }
        // Raised before the shutdown begins, so the timer calls still to come return without
        // touching a closing container.
        _closed = true;
        // The playing track's place is kept before anything shuts down.
        if (auto* library = qobject_cast<MediaLibraryPage*>(made_page(QStringLiteral("media_library"))))
            library->playback().shut_down();
        // Nothing may still be writing when the database closes: stop queuing, ask every
        // worker to cancel and wait for them (bounded), then let their last reports be
        // recorded while the database is still open.
        _container.operation_manager().shut_down();
        // One of the two is called, not both: keeping the downloads for the next start takes the
        // place of shutting the queue manager down. Either has to come before the wait, which
        // would otherwise run against work nobody has stopped.
        if (choice == QuitChoice::QUIT_AND_RESUME_LATER)
            _container.unfinished_downloads().keep_for_next_start();
        else
            _container.download_queue_manager().shut_down();
        const int still_running = WorkerRegistry::instance().cancel_all_and_wait(WORKER_STOP_BOUND);
        if (still_running > 0)
            qWarning("%d background operation(s) did not stop in time", still_running);
        // The workers' last signals are queued for this thread, and the event loop does not run
        // again before close(). They are delivered by hand here, or their results would be lost.
        QCoreApplication::sendPostedEvents();
        _container.close();
    }
    event->accept();
}

} // namespace korvane
