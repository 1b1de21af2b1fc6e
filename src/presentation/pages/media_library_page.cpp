/*
 * Drives the media page: three sections over one stack, a shared player area below them and a
 * status line. User input becomes calls to the library service, and every change to a playlist
 * ends in _sync_playlist_tracks(), which refills the panel's model from the library. Pasted URLs
 * go through a metadata cache or a background worker first, then are played, queued or saved as
 * copies with ids of their own. The playback controller owns the highlight key, which the page
 * passes on to the three track models. The current section decides which panel is filtered, and
 * which one may write the track count.
 */
#include "presentation/pages/media_library_page.h"

#include "app/container.h"
#include "application/services/download_queue_manager.h"
#include "application/services/media_library_service.h"
#include "domain/file_category.h"
#include "infrastructure/filesystem/path_utils.h"
#include "infrastructure/media/media_source_rules.h"
#include "presentation/components/confirm_dialog.h"
#include "presentation/components/message_boxes.h"
#include "presentation/icons/nav_icons.h"
#include "presentation/media/now_playing_queue_panel.h"
#include "presentation/media/playback_controller.h"
#include "presentation/media/playback_key.h"
#include "presentation/media/playlist_panel.h"
#include "presentation/media/track_list_model.h"
#include "presentation/media/track_row_delegate.h"
#include "presentation/media/transport_bar.h"
#include "presentation/pages/failure_summary.h"
#include "workers/local_files_read_worker.h"
#include "workers/metadata_resolve_worker.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace korvane {
namespace {

// The position in both arrays is the numeric value of a LibrarySection. The same number serves as
// button id and stack page, so the enum, these arrays and the order of addWidget() calls on the
// stack have to change together.
const std::array<QString, 3> SECTION_LABELS{QStringLiteral("Listen (Watch)"), QStringLiteral("Online Playlist"),
                                            QStringLiteral("Offline Playlist")};
// Drawings of the program's icon set, not emoji, which each system's fonts draw their own way.
const std::array<QString, 3> SECTION_ICONS{QStringLiteral("listen"), QStringLiteral("online_playlist"),
                                           QStringLiteral("offline_playlist")};

int index_of(LibrarySection section) { return static_cast<int>(section); }

} // namespace

// The order of construction matters. The playback controller takes references to the transport bar
// and the queue model, so both are built before it, and the first section is chosen last because
// _set_section() uses the stack, the panels and the controller.
MediaLibraryPage::MediaLibraryPage(AppContainer& container, QWidget* parent)
    : BasePage(QStringLiteral("Media Library"), QStringLiteral("Listen and organize your audio"), parent)
    , _library(container.media_library_service())
{
    // Single shot, and started again on each keystroke, so the library is read once when typing
    // has paused for SEARCH_DELAY_MS rather than once per letter.
    _search_timer.setSingleShot(true);
    _search_timer.setInterval(SEARCH_DELAY_MS);
    QVBoxLayout* layout = content_layout();
    layout->setSpacing(0);

    // Section buttons and the search field; scrolls sideways on a narrow window.
    auto* top_bar = new QWidget;
    top_bar->setObjectName(QStringLiteral("mediaTopBar"));
    auto* top = new QHBoxLayout(top_bar);
    // Tight enough that the three sections and the search field fit the smallest window
    // side by side, with no scroll bar under them.
    top->setContentsMargins(12, 16, 12, 12);
    top->setSpacing(8);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(SECTION_LABELS[static_cast<std::size_t>(i)], top_bar);
        button->setIcon(icon(SECTION_ICONS[static_cast<std::size_t>(i)], 18, QString(INACTIVE_ICON_COLOR)));
        button->setIconSize(QSize(18, 18));
        button->setCheckable(true);
        button->setProperty("segmented", QStringLiteral("true"));
        button->setCursor(Qt::PointingHandCursor);
        group->addButton(button, i);
        top->addWidget(button);
        _section_buttons[static_cast<std::size_t>(i)] = button;
        // In an exclusive group one click toggles two buttons, the old one up and the new one
        // down. Only the one going down names the new section.
        connect(button, &QPushButton::toggled, this, [this, i](bool down) {
            if (down)
                _set_section(static_cast<LibrarySection>(i));
        });
    }
    top->addStretch();
    _search = new QLineEdit(top_bar);
    _search->setPlaceholderText(QStringLiteral("Search..."));
    _search->setMinimumWidth(100);
    _search->setMaximumWidth(280);
    top->addWidget(_search);
    auto* top_scroll = new QScrollArea(this);
    top_scroll->setFrameShape(QFrame::NoFrame);
    top_scroll->setWidgetResizable(true);
    top_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    top_scroll->setMaximumHeight(56);
    top_scroll->setWidget(top_bar);
    layout->addWidget(top_scroll);

    _stack = new QStackedWidget(this);
    // The pages go in by enum order, watch, online, offline, because _set_section() uses the
    // section's number as the stack index.
    _stack->addWidget(_build_watch_panel());
    _online = new PlaylistPanel(MediaStorageMode::ONLINE, _stack);
    _offline = new PlaylistPanel(MediaStorageMode::OFFLINE, _stack);
    _stack->addWidget(_online);
    _stack->addWidget(_offline);
    layout->addWidget(_stack, 1);

    auto* player_area = new QWidget(this);
    auto* player_layout = new QVBoxLayout(player_area);
    player_layout->setContentsMargins(20, 8, 20, 8);
    _splitter = new QSplitter(Qt::Horizontal, player_area);
    _splitter->setObjectName(QStringLiteral("mediaPlayerSplitter"));
    _splitter->setChildrenCollapsible(false);
    _bar = new TransportBar(_splitter);
    _queue_panel = new NowPlayingQueuePanel(_splitter);
    _splitter->addWidget(_bar);
    _splitter->addWidget(_queue_panel);
    _splitter->setStretchFactor(0, 3);
    _splitter->setStretchFactor(1, 1);
    _splitter->setSizes({700, 280});
    player_layout->addWidget(_splitter);
    layout->addWidget(player_area);

    _status = new QLabel(this);
    // It carries errors that name files and streams.
    _status->setTextFormat(Qt::PlainText);
    _status->setObjectName(QStringLiteral("cardMeta"));
    _status->setContentsMargins(20, 4, 20, 8);
    _status->setWordWrap(true);
    layout->addWidget(_status);

    // The controller gets a function instead of a value, so it reads the section that is current
    // at the moment it asks.
    _playback = new PlaybackController(
        _library, *_bar, *_queue_panel->model(), [this] { return _section; }, this);
    connect(_playback, &PlaybackController::highlight_changed, this, &MediaLibraryPage::_update_highlight);
    connect(_playback, &PlaybackController::playback_status_changed, this, [this](const QString& status) {
        // Every status text other than "Playing" counts as paused for the row marks, so a new
        // status needs no change here unless it also means that sound is running.
        const bool paused = status != QLatin1String("Playing");
        for (PlaylistPanel* panel : {_online, _offline})
            panel->model()->set_paused(paused);
        _queue_panel->model()->set_paused(paused);
    });
    connect(_playback, &PlaybackController::warning, this, &MediaLibraryPage::_show_warning);
    connect(_playback, &PlaybackController::status, this, &MediaLibraryPage::_set_status);
    connect(_playback, &PlaybackController::player_unavailable, this, &MediaLibraryPage::_set_status);
    // One timer drives the online, offline and queue lists, so their marks change in step.
    _pulse_timer.setInterval(600);
    connect(&_pulse_timer, &QTimer::timeout, this, [this] {
        for (PlaylistPanel* panel : {_online, _offline})
            panel->model()->toggle_pulse();
        _queue_panel->model()->toggle_pulse();
    });
    _pulse_timer.start();

    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), this);
    // Space works while the focus is anywhere inside this page and leaves other pages alone. A
    // focused text field still receives its space, since Qt's line edits claim printable keys
    // before shortcuts do.
    space->setContext(Qt::WidgetWithChildrenShortcut);
    connect(space, &QShortcut::activated, _playback, &PlaybackController::toggle_playback);

    connect(_watch_play, &QPushButton::clicked, this, &MediaLibraryPage::_play_watch_url);
    connect(_watch_url, &QLineEdit::returnPressed, this, &MediaLibraryPage::_play_watch_url);
    connect(_watch_queue, &QPushButton::clicked, this, &MediaLibraryPage::_queue_watch_url);
    _wire_playlist_panel(_online);
    _wire_playlist_panel(_offline);
    connect(_search, &QLineEdit::textChanged, this, [this] { _search_timer.start(); });
    // On the watch section there is no track list to filter, so a timeout that arrives after
    // switching there does nothing.
    connect(&_search_timer, &QTimer::timeout, this, [this] {
        if (PlaylistPanel* panel = _shown_playlist_panel())
            _sync_playlist_tracks(panel, _search->text().trimmed());
    });

    TrackListModel* queue = _queue_panel->model();
    // The whole list is handed over along with the clicked entry, as _wire_playlist_panel() does
    // for playlists; only the source section differs.
    connect(_queue_panel->delegate(), &TrackRowDelegate::play_requested, this, [this, queue](int row) {
        PlaybackController::Start start;
        start.queue = queue->items();
        start.source = LibrarySection::WATCH;
        _playback->play_item(queue->item(row), start);
    });
    connect(_queue_panel->delegate(), &TrackRowDelegate::remove_requested, this, &MediaLibraryPage::_remove_queue_row);
    // Empties the list alone; the controller is not told to stop, so this call does not end the
    // current track.
    connect(_queue_panel->clear_button(), &QPushButton::clicked, this, [this] {
        _queue_panel->model()->set_items({});
        _queue_panel->update_empty_state();
    });
    connect(queue, &TrackListModel::modelReset, _queue_panel, &NowPlayingQueuePanel::update_empty_state);
    // The viewport is both the receiver and the captured pointer, so the connection ends with it
    // and the lambda cannot run on a deleted widget.
    connect(queue, &TrackListModel::reordered, _queue_panel->list()->viewport(),
            [viewport = _queue_panel->list()->viewport()] { viewport->update(); });

    connect(&container.download_queue_manager(), &DownloadQueueManager::task_updated, this,
            &MediaLibraryPage::_on_download_updated);
    // Comes before the first reads of playlists and tracks below.
    _library.initialize();
    _section_buttons[0]->setChecked(true);
    // Checking the button already calls _set_section() through its signal, but that call returns
    // early if the section is WATCH to begin with. Passing true forces the stack page and the
    // visibility of the queue panel and search field to be applied once.
    _set_section(LibrarySection::WATCH, true);
    _refresh_playlist_combos();
}

MediaLibraryPage::~MediaLibraryPage()
{
    // A fetch may still be running, and its result slot uses members of this page, which are
    // destroyed before QObject drops the connections. Only links to this page are cut; the
    // worker's own finished-to-deleteLater link remains, so it still deletes itself.
    if (_metadata_worker != nullptr)
        disconnect(_metadata_worker, nullptr, this, nullptr);
}

// Returns a panel without a parent; adding it to the stack gives it one. Its buttons are connected
// later in the constructor, once the playback controller exists.
QWidget* MediaLibraryPage::_build_watch_panel()
{
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(20, 12, 20, 12);
    layout->setSpacing(12);
    auto* toolbar = new QFrame(panel);
    toolbar->setObjectName(QStringLiteral("playlistToolbar"));
    auto* tools = new QVBoxLayout(toolbar);
    tools->setContentsMargins(16, 14, 16, 14);
    tools->setSpacing(12);
    auto* url_row = new QHBoxLayout;
    url_row->addWidget(new QLabel(QStringLiteral("Paste URL"), toolbar));
    _watch_url = new QLineEdit(toolbar);
    _watch_url->setPlaceholderText(QStringLiteral("Paste URL..."));
    url_row->addWidget(_watch_url, 1);
    tools->addLayout(url_row);
    auto* buttons = new QHBoxLayout;
    _watch_play = new QPushButton(QStringLiteral("Play"), toolbar);
    _watch_play->setObjectName(QStringLiteral("primaryButton"));
    _watch_queue = new QPushButton(QStringLiteral("＋ Queue"), toolbar);
    _watch_queue->setObjectName(QStringLiteral("iconToolBtn"));
    for (QPushButton* button : {_watch_play, _watch_queue})
        button->setMinimumWidth(96);
    buttons->addStretch();
    buttons->addWidget(_watch_play);
    buttons->addWidget(_watch_queue);
    buttons->addStretch();
    tools->addLayout(buttons);
    layout->addWidget(toolbar);
    layout->addStretch();
    return panel;
}

void MediaLibraryPage::_wire_playlist_panel(PlaylistPanel* panel)
{
    connect(panel->playlist_combo(), qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this, panel] { _sync_playlist_tracks(panel, QString()); });
    connect(panel->create_button(), &QPushButton::clicked, this, [this, panel] { _create_playlist(panel); });
    connect(panel->save_button(), &QPushButton::clicked, this, [this, panel] { _save_playlist_url(panel); });
    connect(panel->url_field(), &QLineEdit::returnPressed, this, [this, panel] { _save_playlist_url(panel); });
    connect(panel->delegate(), &TrackRowDelegate::play_requested, this, [this, panel](int row) {
        PlaybackController::Start start;
        start.queue = panel->model()->items();
        start.source = panel->scope() == MediaStorageMode::ONLINE ? LibrarySection::ONLINE : LibrarySection::OFFLINE;
        _playback->play_item(panel->model()->item(row), start);
    });
    connect(panel->delegate(), &TrackRowDelegate::remove_requested, this,
            [this, panel](int row) { _delete_playlist_item(panel, row); });
    // The button doubles as the sign that a panel accepts files: without one, no drop support is
    // installed. Drag events of an item view arrive at its viewport, so both the accept flag and
    // the filter go there and not on the view.
    if (QPushButton* add_files = panel->add_files_button()) {
        connect(add_files, &QPushButton::clicked, this, &MediaLibraryPage::_choose_local_files);
        panel->track_view()->viewport()->setAcceptDrops(true);
        panel->track_view()->viewport()->installEventFilter(this);
    }
}

namespace {

// The local files a drag carries; empty when it carries anything else.
QStringList dropped_files(const QMimeData* data)
{
    QStringList paths;
    if (data == nullptr || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        // One remote link rejects the whole drag: two local files and a web address give an empty
        // list, not the two files.
        if (!url.isLocalFile())
            return {};
        paths.append(url.toLocalFile());
    }
    return paths;
}

} // namespace

bool MediaLibraryPage::eventFilter(QObject* watched, QEvent* event)
{
    const bool offline_list = _offline != nullptr && watched == _offline->track_view()->viewport();
    if (offline_list && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
        // Qt's drag-enter and drag-move events both derive from QDropEvent, so one cast serves for
        // both.
        auto* drag = static_cast<QDropEvent*>(event);
        if (!dropped_files(drag->mimeData()).isEmpty()) {
            drag->acceptProposedAction();
            // Returning true keeps the event from the view's own drag handling. A drag without
            // local files, such as moving a row, is not taken here and goes on to the view.
            return true;
        }
    }
    if (offline_list && event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList paths = dropped_files(drop->mimeData());
        if (!paths.isEmpty()) {
            drop->acceptProposedAction();
            add_local_files(paths);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MediaLibraryPage::_choose_local_files()
{
    // Asked before the files are chosen, not after.
    if (!_offline->playlist_combo()->currentData().isValid()) {
        message_boxes::warning(this, tr("Playlist"), tr("Create or select a playlist first."));
        return;
    }
    QStringList patterns;
    for (const FileCategory category : {FileCategory::MUSIC, FileCategory::VIDEOS}) {
        // The star is put directly before the extension, so ".mp3" gives "*.mp3".
        for (const QString& extension : organizer_extensions_of(category))
            patterns.append(QLatin1Char('*') + extension);
    }
    patterns.sort();
    const QStringList paths =
        QFileDialog::getOpenFileNames(this, tr("Add Files"), QString(),
                                      tr("Audio and video (%1);;All files (*)").arg(patterns.join(QLatin1Char(' '))));
    // The list is empty when the dialog was cancelled.
    if (!paths.isEmpty())
        add_local_files(paths);
}

// Reads the files on a worker thread, then adds what could be read to the playlist in the GUI
// thread. Both the file dialog and a drop end up here.
void MediaLibraryPage::add_local_files(const QStringList& paths)
{
    PlaylistPanel* panel = _offline;
    const QVariant selected = panel->playlist_combo()->currentData();
    // Checked again here because a drop arrives without passing through _choose_local_files().
    if (!selected.isValid()) {
        message_boxes::warning(this, tr("Playlist"), tr("Create or select a playlist first."));
        return;
    }
    // The id is fixed before reading starts, so choosing another playlist meanwhile does not send
    // the files there.
    const std::int64_t playlist_id = selected.toLongLong();
    _set_status(tr("Reading %n file(s)...", nullptr, static_cast<int>(paths.size())));
    auto* worker = new LocalFilesReadWorker(_library, paths);
    // With the page as context object the slot runs in the GUI thread, where the models and
    // dialogs may be touched. The failures are copied because the library's own error may be put
    // in front of them.
    connect(worker, &BaseWorker::finished_ok, this, [this, panel, playlist_id, worker](const QVariant&) {
        QStringList failures = worker->failures();
        int added = 0;
        // Readable files are added even when others failed. If the library throws, the count stays
        // 0 and its message leads the list of failures.
        if (!worker->items().empty()) {
            try {
                added = static_cast<int>(_library.add_local_items(worker->items(), playlist_id, panel->scope()).size());
            } catch (const std::exception& error) {
                failures.prepend(QString::fromUtf8(error.what()));
            }
        }
        _sync_playlist_tracks(panel, QString());
        _set_status(tr("Added %n file(s)", nullptr, added));
        if (!failures.isEmpty())
            message_boxes::warning(this, tr("Add Files"),
                                   tr("Added %n file(s).", nullptr, added) + failure_summary(failures, tr("added")));
    });
    connect(worker, &BaseWorker::finished_error, this,
            [this](const QString& message) { message_boxes::critical(this, tr("Add Files"), message); });
    // The worker has no parent, so this link is what frees it, after success and error alike.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

PlaylistPanel* MediaLibraryPage::playlist_panel(LibrarySection section) const
{
    switch (section) {
    case LibrarySection::ONLINE:
        return _online;
    case LibrarySection::OFFLINE:
        return _offline;
    case LibrarySection::WATCH:
        break;
    }
    // Null means that the section has no playlist, and callers use it to skip track-list work on
    // the watch section.
    return nullptr;
}

QPushButton* MediaLibraryPage::section_button(LibrarySection section) const
{
    return _section_buttons[static_cast<std::size_t>(index_of(section))];
}

PlaylistPanel* MediaLibraryPage::_shown_playlist_panel() const { return playlist_panel(_section); }

void MediaLibraryPage::_set_section(LibrarySection section, bool initial)
{
    if (section == _section && !initial)
        return;
    // Set before anything else, since _shown_playlist_panel() below and the controller's section
    // function both read it.
    _section = section;
    _stack->setCurrentIndex(index_of(section));
    _queue_panel->setVisible(section == LibrarySection::WATCH);
    _search->setVisible(section != LibrarySection::WATCH);
    if (PlaylistPanel* panel = _shown_playlist_panel())
        _sync_playlist_tracks(panel, _search->text().trimmed());
    _update_highlight(_playback->highlight_key());
}

void MediaLibraryPage::_refresh_playlist_combos()
{
    for (PlaylistPanel* panel : {_online, _offline}) {
        QComboBox* combo = panel->playlist_combo();
        // The chosen playlist is remembered by id, not by row, because rows can shift in the
        // refill. If id 7 was at row 2 and is now at row 0, findData() returns 0; if it is gone
        // the first playlist is chosen, and with no playlists the index is -1.
        const QVariant remembered = combo->currentData();
        {
            // Clearing and refilling would otherwise emit index changes and read tracks for
            // playlists that are only passed over. The single sync after this block replaces them.
            const QSignalBlocker blocker(combo);
            combo->clear();
            for (const MediaPlaylist& playlist : _library.list_user_playlists(panel->scope()))
                combo->addItem(playlist.name, QVariant::fromValue<qlonglong>(playlist.id));
            const int again = remembered.isValid() ? combo->findData(remembered) : -1;
            combo->setCurrentIndex(again >= 0 ? again : (combo->count() > 0 ? 0 : -1));
        }
        // The search text belongs to the list on screen, so the hidden panel is filled unfiltered.
        _sync_playlist_tracks(panel, panel == _shown_playlist_panel() ? _search->text().trimmed() : QString());
    }
}

// Refills one panel from the library. The filter works on the loaded items and matches any part of
// the title, ignoring case: "live" keeps "Alive Again". A hidden panel is refilled too, but leaves
// the status line alone.
void MediaLibraryPage::_sync_playlist_tracks(PlaylistPanel* panel, const QString& query)
{
    const QVariant selected = panel->playlist_combo()->currentData();
    const bool shown = panel == _shown_playlist_panel();
    if (!selected.isValid()) {
        panel->model()->set_items({});
        if (shown)
            _set_status(QStringLiteral("Select or create a playlist."));
        return;
    }
    std::vector<MediaItem> items = _library.list_playlist_items(selected.toLongLong(), panel->scope());
    if (!query.isEmpty()) {
        items.erase(
            std::remove_if(items.begin(), items.end(),
                           [&query](const MediaItem& m) { return !m.title.contains(query, Qt::CaseInsensitive); }),
            items.end());
    }
    // Counted before the move, which leaves the vector without a dependable size.
    const std::size_t count = items.size();
    panel->model()->set_items(std::move(items));
    // Applied after the new rows are in, so the playing track keeps its mark through a refill.
    panel->model()->set_playing_key(_playback->highlight_key());
    if (shown)
        _set_status(QStringLiteral("%1 track(s)").arg(count));
}

void MediaLibraryPage::_create_playlist(PlaylistPanel* panel)
{
    bool accepted = false;
    const QString name =
        QInputDialog::getText(this, QStringLiteral("Create Playlist"), QStringLiteral("Playlist name:"),
                              QLineEdit::Normal, QString(), &accepted);
    if (!accepted || name.trimmed().isEmpty())
        return;
    try {
        const MediaPlaylist created = _library.create_playlist(name.trimmed(), panel->scope());
        QComboBox* combo = panel->playlist_combo();
        {
            const QSignalBlocker blocker(combo);
            combo->addItem(created.name, QVariant::fromValue<qlonglong>(created.id));
            // Making the new entry current here lets _refresh_playlist_combos() remember its id
            // and select it again after the refill. The blocker leaves the loading of tracks to
            // that call.
            combo->setCurrentIndex(combo->count() - 1);
        }
        _refresh_playlist_combos();
    } catch (const std::exception& error) {
        message_boxes::critical(this, QStringLiteral("Error"), QString::fromUtf8(error.what()));
    }
}

std::optional<MediaItem> MediaLibraryPage::_cached_template(const QString& url) const
{
    const auto found = _url_metadata_cache.constFind(url);
    if (found == _url_metadata_cache.constEnd())
        return std::nullopt;
    return *found;
}

MediaItem MediaLibraryPage::_transient_copy(const MediaItem& tmpl)
{
    MediaItem copy = tmpl;
    // Counting down gives each copy its own id, so one URL queued twice makes two distinct
    // entries: from -4, the next two copies get -5 and -6.
    copy.id = --_transient_id;
    return copy;
}

// Resolves a URL on a worker thread and passes the outcome to the callback. Only the newest
// request counts: starting another one silences the callback of the one before, whose worker runs
// to its end and deletes itself.
void MediaLibraryPage::_fetch_metadata(const QString& url,
                                       std::function<void(bool, const QString&, const MediaItem&)> done)
{
    const std::uint64_t number = ++_metadata_session;
    if (_metadata_worker != nullptr)
        disconnect(_metadata_worker, &MetadataResolveWorker::finished_result, this, nullptr);
    auto* worker = new MetadataResolveWorker(_library, url);
    _metadata_worker = worker;
    connect(worker, &MetadataResolveWorker::finished_result, this,
            [this, number, url, worker, done = std::move(done)](bool ok, const QString& message, const QVariant& item) {
                // Cleared before the callback, which may open a dialog while the finished worker
                // is being deleted. The comparison keeps a late result of a replaced worker from
                // clearing the pointer to its successor.
                if (_metadata_worker == worker)
                    _metadata_worker = nullptr;
                // The disconnect above is not enough alone: a signal already waiting in the event
                // queue can still be delivered, and its older number stops it here.
                if (number != _metadata_session)
                    return;
                MediaItem entry;
                if (ok && item.canConvert<MediaItem>()) {
                    entry = item.value<MediaItem>();
                    // The cached entry is a template with a neutral id. Playing, queueing and
                    // saving each go through _transient_copy() for an id of their own.
                    entry.id = MediaItem::STREAMING_ID;
                    _url_metadata_cache.insert(url, entry);
                    // Stored under the typed address and the resolved one, so pasting either form
                    // later needs no second fetch.
                    _url_metadata_cache.insert(entry.url, entry);
                }
                // A success that brings no item is passed on as a failure, so callbacks need to
                // test only the flag.
                done(ok && item.isValid(), message, entry);
            });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void MediaLibraryPage::_save_playlist_url(PlaylistPanel* panel)
{
    const QString url = panel->url_field()->text().trimmed();
    if (!media_source::is_plausible_media_url(url)) {
        message_boxes::warning(this, QStringLiteral("Invalid URL"), QStringLiteral("Invalid URL"));
        return;
    }
    const QVariant selected = panel->playlist_combo()->currentData();
    if (!selected.isValid()) {
        message_boxes::warning(this, QStringLiteral("Playlist"), QStringLiteral("Create or select a playlist first."));
        return;
    }
    // Taken before the fetch, so the track goes to the playlist that was selected when Save was
    // pressed, even if the selection changes while waiting.
    const std::int64_t playlist_id = selected.toLongLong();
    if (const auto tmpl = _cached_template(url)) {
        _finish_save(panel, *tmpl, playlist_id);
        return;
    }
    _set_status(QStringLiteral("Fetching info..."));
    _fetch_metadata(url, [this, panel, playlist_id](bool ok, const QString& message, const MediaItem& tmpl) {
        if (!ok) {
            message_boxes::critical(this, QStringLiteral("Save Failed"),
                                    message.isEmpty() ? QStringLiteral("Could not fetch media info.") : message);
            return;
        }
        _finish_save(panel, tmpl, playlist_id);
    });
}

void MediaLibraryPage::_finish_save(PlaylistPanel* panel, const MediaItem& tmpl, std::int64_t playlist_id)
{
    MediaLibraryService::AddResult added;
    try {
        // When this throws, the URL stays in its field and the user can try again; the field is
        // cleared only after a successful save.
        added = _library.add_item_to_playlist(_transient_copy(tmpl), playlist_id, panel->scope());
    } catch (const std::exception& error) {
        message_boxes::critical(this, QStringLiteral("Save Failed"), QString::fromUtf8(error.what()));
        return;
    }
    panel->url_field()->clear();
    _sync_playlist_tracks(panel, QString());
    // A task id on an offline entry means its audio is still being fetched, and
    // _on_download_updated() reports the end of it. An offline entry without a task is reported as
    // saved at once.
    const bool downloading = panel->scope() == MediaStorageMode::OFFLINE && added.task_id.has_value();
    _set_status(downloading ? QStringLiteral("Downloading audio: %1").arg(added.item.title)
                            : QStringLiteral("Saved: %1").arg(added.item.title));
}

void MediaLibraryPage::_delete_playlist_item(PlaylistPanel* panel, int row)
{
    // Copied before the question is asked. The list can be refilled while the dialog is open, and
    // the row might then belong to another track, so the removal goes by this item's id.
    const MediaItem item = panel->model()->item(row);
    QString question = QStringLiteral("Remove \"%1\" from this playlist?").arg(item.title);
    // Only a file the library downloaded for this entry leaves with it; a file the entry
    // was given stays where it is.
    if (panel->scope() == MediaStorageMode::OFFLINE && item.file_made_here)
        question += QStringLiteral("\n\nThe audio file downloaded for it will be moved to the Trash, unless "
                                   "another entry uses it.");
    if (!ConfirmDialog::ask(this, QStringLiteral("Remove Track"), question, QStringLiteral("Remove"), true))
        return;
    try {
        if (panel->scope() == MediaStorageMode::OFFLINE)
            _library.remove_offline_playlist_item(item.id);
        else
            _library.remove_online_playlist_item(item.id);
    } catch (const std::exception& error) {
        message_boxes::critical(this, QStringLiteral("Delete Failed"), QString::fromUtf8(error.what()));
        return;
    }
    // Done before the refill, because _sync_playlist_tracks() reads the highlight key and should
    // see the one that holds after the new session began.
    if (playback_key(item) == _playback->highlight_key())
        _playback->begin_new_playback_session();
    _sync_playlist_tracks(panel, _search->text().trimmed());
    _set_status(QStringLiteral("Item removed."));
}

void MediaLibraryPage::_play_watch_url()
{
    const QString url = _watch_url->text().trimmed();
    if (!media_source::is_plausible_media_url(url)) {
        message_boxes::warning(this, QStringLiteral("Invalid URL"), QStringLiteral("Invalid URL"));
        return;
    }
    // Shared by the cached and the fetched path, so both start playback alike. The field is
    // cleared only here, which keeps a URL that could not be resolved for another try.
    const auto start = [this](const MediaItem& tmpl) {
        _watch_url->clear();
        PlaybackController::Start options;
        options.skip_resume = true;
        options.source = LibrarySection::WATCH;
        _playback->play_item(_transient_copy(tmpl), options);
    };
    if (const auto tmpl = _cached_template(url)) {
        start(*tmpl);
        return;
    }
    _bar->show_loading(QStringLiteral("Preparing Audio..."));
    _fetch_metadata(url, [this, start](bool ok, const QString& message, const MediaItem& tmpl) {
        if (!ok) {
            // On failure play_item() is never reached, so the loading display has to be taken down
            // here.
            _bar->hide_loading();
            message_boxes::critical(this, QStringLiteral("Playback Failed"),
                                    message.isEmpty() ? QStringLiteral("Could not fetch media info.") : message);
            return;
        }
        start(tmpl);
    });
}

void MediaLibraryPage::_queue_watch_url()
{
    const QString url = _watch_url->text().trimmed();
    if (!media_source::is_plausible_media_url(url)) {
        message_boxes::warning(this, QStringLiteral("Invalid URL"), QStringLiteral("Invalid URL"));
        return;
    }
    if (const auto tmpl = _cached_template(url)) {
        _queue_entry(*tmpl);
        return;
    }
    _set_status(QStringLiteral("Fetching info..."));
    _fetch_metadata(url, [this](bool ok, const QString& message, const MediaItem& tmpl) {
        if (!ok) {
            message_boxes::critical(this, QStringLiteral("Queue Failed"),
                                    message.isEmpty() ? QStringLiteral("Could not fetch media info.") : message);
            return;
        }
        _queue_entry(tmpl);
    });
}

// The model is replaced as a whole: the list is copied out, extended and put back. The playing key
// is then set again for the new rows, and the placeholder is brought in line with the list.
void MediaLibraryPage::_queue_entry(const MediaItem& tmpl)
{
    std::vector<MediaItem> queue = _queue_panel->model()->items();
    queue.push_back(_transient_copy(tmpl));
    _queue_panel->model()->set_items(std::move(queue));
    _queue_panel->model()->set_playing_key(_playback->highlight_key());
    _queue_panel->update_empty_state();
    _watch_url->clear();
    _set_status(QStringLiteral("Queued: %1").arg(tmpl.title));
}

void MediaLibraryPage::_remove_queue_row(int row)
{
    std::vector<MediaItem> queue = _queue_panel->model()->items();
    // The row comes from the view, so it is checked against the current list before it is used as
    // an offset.
    if (row < 0 || row >= static_cast<int>(queue.size()))
        return;
    queue.erase(queue.begin() + row);
    _queue_panel->model()->set_items(std::move(queue));
    _queue_panel->update_empty_state();
}

void MediaLibraryPage::_on_download_updated(const JsonMap& task)
{
    // Returns an item only when the update finished a library entry. Other updates still refill
    // the visible list, then end at the check below.
    const std::optional<MediaItem> finished = _library.handle_download_update(task);
    if (PlaylistPanel* panel = _shown_playlist_panel())
        _sync_playlist_tracks(panel, QString());
    if (!finished)
        return;
    _set_status(QStringLiteral("Download complete."));
    const auto& current = _playback->current_item();
    // Playback moves to the file only if the finished entry is the one now loaded and its file
    // really exists on disk. A track that was streaming while it downloaded thus goes over to its
    // local copy, and other finished downloads leave playback alone.
    if (current && current->id == finished->id && finished->filepath
        && QFileInfo(path_utils::normalize_path_for_storage(*finished->filepath)).isFile())
        _playback->hand_over_to_local_file(*finished);
}

void MediaLibraryPage::_update_highlight(const QString& key)
{
    for (PlaylistPanel* panel : {_online, _offline})
        panel->model()->set_playing_key(key);
    _queue_panel->model()->set_playing_key(key);
}

void MediaLibraryPage::_show_warning(const QString& title, const QString& text)
{
    message_boxes::warning(this, title, text);
}

void MediaLibraryPage::_set_status(const QString& text)
{
    // The reason playback cannot work stays in view.
    if (_playback != nullptr && _playback->unavailable() && text != PlaybackController::UNAVAILABLE_AT_FIRST_USE)
        _status->setText(PlaybackController::UNAVAILABLE_AT_FIRST_USE + QStringLiteral("  ·  ") + text);
    else
        _status->setText(text);
}

void MediaLibraryPage::hideEvent(QHideEvent* event)
{
    // Saves the position whenever the page goes out of view; nothing here stops the playback.
    _playback->save_position();
    BasePage::hideEvent(event);
}

void MediaLibraryPage::resizeEvent(QResizeEvent* event)
{
    BasePage::resizeEvent(event);
    const bool narrow = width() < NARROW_WIDTH;
    // Below NARROW_WIDTH the queue moves under the transport bar. Its 380 pixel cap is lifted
    // there, since it would keep the panel from using the full width; QWIDGETSIZE_MAX is Qt's
    // value for no limit.
    _splitter->setOrientation(narrow ? Qt::Vertical : Qt::Horizontal);
    _queue_panel->setMaximumWidth(narrow ? QWIDGETSIZE_MAX : 380);
}

} // namespace korvane
