#pragma once

#include "domain/entities/media_library_records.h"
#include "domain/json_map.h"
#include "domain/media_library_enums.h"
#include "presentation/media/library_section.h"
#include "presentation/pages/base_page.h"

#include <QHash>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;

namespace korvane {

class AppContainer;
class MediaLibraryService;
class MetadataResolveWorker;
class NowPlayingQueuePanel;
class PlaybackController;
class PlaylistPanel;
class TransportBar;

// The media library: "Listen (Watch)" plays a pasted URL at once or queues it in the
// now-playing queue; "Online Playlist" and "Offline Playlist" keep playlists whose entries
// are streamed or downloaded as audio. Below them the transport bar and the queue panel.
// A thin view over the media library service; what plays is the playback controller's.
class MediaLibraryPage final : public BasePage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaLibraryPage)

public:
    static constexpr int NARROW_WIDTH = 980;
    static constexpr int SEARCH_DELAY_MS = 250;

    explicit MediaLibraryPage(AppContainer& container, QWidget* parent = nullptr);
    ~MediaLibraryPage() override;

    // Reads the files' tags off the GUI thread, then adds them to the offline playlist
    // chosen on its panel; what cannot be added is listed in a warning. "Add Files..."
    // and files dropped on the list come here.
    void add_local_files(const QStringList& paths);

    PlaybackController& playback() { return *_playback; }
    TransportBar* transport_bar() const { return _bar; }
    NowPlayingQueuePanel* queue_panel() const { return _queue_panel; }
    PlaylistPanel* playlist_panel(LibrarySection section) const;
    QPushButton* section_button(LibrarySection section) const;
    QLineEdit* watch_url_field() const { return _watch_url; }
    QPushButton* watch_play_button() const { return _watch_play; }
    QPushButton* watch_queue_button() const { return _watch_queue; }
    QLineEdit* search_field() const { return _search; }
    QLabel* status_label() const { return _status; }
    QSplitter* player_splitter() const { return _splitter; }
    LibrarySection section() const { return _section; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* _build_watch_panel();
    void _wire_playlist_panel(PlaylistPanel* panel);
    void _set_section(LibrarySection section, bool initial = false);
    void _refresh_playlist_combos();
    void _sync_playlist_tracks(PlaylistPanel* panel, const QString& query);
    void _create_playlist(PlaylistPanel* panel);
    void _save_playlist_url(PlaylistPanel* panel);
    void _choose_local_files();
    void _finish_save(PlaylistPanel* panel, const MediaItem& tmpl, std::int64_t playlist_id);
    void _delete_playlist_item(PlaylistPanel* panel, int row);
    void _play_watch_url();
    void _queue_watch_url();
    void _queue_entry(const MediaItem& tmpl);
    void _remove_queue_row(int row);
    void _fetch_metadata(const QString& url, std::function<void(bool, const QString&, const MediaItem&)> done);
    MediaItem _transient_copy(const MediaItem& tmpl);
    std::optional<MediaItem> _cached_template(const QString& url) const;
    void _on_download_updated(const JsonMap& task);
    void _update_highlight(const QString& key);
    void _show_warning(const QString& title, const QString& text);
    void _set_status(const QString& text);
    PlaylistPanel* _shown_playlist_panel() const;

    MediaLibraryService& _library;
    LibrarySection _section = LibrarySection::WATCH;
    std::array<QPushButton*, 3> _section_buttons{};
    QStackedWidget* _stack = nullptr;
    PlaylistPanel* _online = nullptr;
    PlaylistPanel* _offline = nullptr;
    QLineEdit* _watch_url = nullptr;
    QPushButton* _watch_play = nullptr;
    QPushButton* _watch_queue = nullptr;
    QLineEdit* _search = nullptr;
    QLabel* _status = nullptr;
    QSplitter* _splitter = nullptr;
    TransportBar* _bar = nullptr;
    NowPlayingQueuePanel* _queue_panel = nullptr;
    PlaybackController* _playback = nullptr;
    QTimer _search_timer;
    QTimer _pulse_timer;
    std::int64_t _transient_id = -1;
    QHash<QString, MediaItem> _url_metadata_cache;
    std::uint64_t _metadata_session = 0;
    MetadataResolveWorker* _metadata_worker = nullptr;
};

} // namespace korvane
