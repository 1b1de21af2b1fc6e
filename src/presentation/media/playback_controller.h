#pragma once

#include "domain/entities/media_library_records.h"
#include "infrastructure/media/vlc_player.h"
#include "presentation/media/library_section.h"
#include "presentation/media/repeat_mode.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <vector>

namespace korvane {

class MediaLibraryService;
class StreamResolveWorker;
class TrackListModel;
class TransportBar;

// What plays on the Media Library page: starts a track from a playlist row, a queue row or
// a pasted URL, has its source resolved on a worker thread, resumes a saved position when
// the current track is started again, keeps the transport bar in step with the player,
// saves positions, and walks the playback queue with previous, next, shuffle and repeat
// and at the end of a track. Every request carries a number, so late answers of an older
// start or playback are dropped. GUI thread only.
class PlaybackController final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlaybackController)

public:
    static inline const QString UNAVAILABLE_AT_FIRST_USE =
        QStringLiteral("VLC is not available. Install VLC media player (64-bit) for playback.");
    static inline const QString UNAVAILABLE_AGAIN = QStringLiteral("VLC is not available.");
    static constexpr int POSITION_SAVE_INTERVAL_MS = 3000;
    static constexpr double RESUME_THRESHOLD_SECONDS = 5.0;
    static constexpr int VOLUME_SAVE_DELAY_MS = 600;

    using RepeatMode = korvane::RepeatMode;

    struct Start {
        std::optional<std::vector<MediaItem>> queue;
        std::optional<qint64> start_ms;
        bool skip_resume = false;
        bool force_local = false;
        std::optional<LibrarySection> source;
    };

    // `now_queue` is the page's now-playing queue, which the end of a track consumes while
    // the Watch section is shown; `shown_section` tells which section that is.
    PlaybackController(MediaLibraryService& library, TransportBar& bar, TrackListModel& now_queue,
                       std::function<LibrarySection()> shown_section, QObject* parent = nullptr);
    ~PlaybackController() override;

    VlcPlayer& player() { return _player; }
    void play_item(const MediaItem& item, const Start& start);
    void toggle_playback();
    void play_next();
    void play_previous();
    void toggle_shuffle();
    void toggle_repeat();
    void set_shuffle(bool on);
    void set_repeat_mode(RepeatMode mode);
    // 0-100, shown on the volume slider and kept between runs.
    void set_volume(int percent);
    int volume() const;
    void seek(qint64 ms);
    // Ends the playback after its entry was removed; nothing is saved for it.
    void begin_new_playback_session();
    // Continues the current entry from its just-downloaded file at the stream's position.
    void hand_over_to_local_file(const MediaItem& item);
    void save_position();
    // Saves the position and stops the player: the window is closing.
    void shut_down();

    const std::optional<MediaItem>& current_item() const { return _current_item; }
    const std::vector<MediaItem>& playback_queue() const { return _playback_queue; }
    int playback_index() const { return _playback_index; }
    LibrarySection playback_source() const { return _playback_source; }
    bool shuffle() const { return _shuffle; }
    RepeatMode repeat_mode() const { return _repeat; }
    const QString& highlight_key() const { return _highlight_key; }
    std::uint64_t playback_session() const { return _playback_session; }
    bool is_playing_session() const { return _active_session != 0 && _active_session == _playback_session; }
    // "Playing", "Paused" or "Stopped", as the desktop's media controls name them, from what
    // libVLC is doing now rather than from what was last asked of it.
    QString playback_status() const;
    // Whether the player was found unusable (libVLC missing), once a start has asked.
    bool unavailable() const { return _unavailable; }

Q_SIGNALS:
    void highlight_changed(const QString& key);
    void warning(const QString& title, const QString& text);
    void status(const QString& text);
    void player_unavailable(const QString& text);
    // Playing, paused or stopped as the desktop's media controls name it.
    void playback_status_changed(const QString& status);
    void now_playing_changed();
    // Shuffle, repeat or the volume changed, by the bar or by the desktop's controls.
    void options_changed();
    void seeked(qint64 ms);

private:
    void _prepare_new_playback(const std::optional<MediaItem>& item);
    void _abandon_resolver();
    void _on_resolve_status(std::uint64_t number, const QString& text);
    void _on_stream_resolved(std::uint64_t number, bool ok, const QString& message, const QString& source,
                             const MediaItem& item);
    bool _should_resume(const MediaItem& item, bool skip_resume) const;
    void _on_position(qint64 ms);
    void _on_duration(qint64 ms);
    void _on_ended();
    void _on_player_error(const QString& text);
    void _play_at(int index);
    void _set_highlight(const QString& key);
    void _announce_status();

    MediaLibraryService& _library;
    TransportBar& _bar;
    TrackListModel& _now_queue;
    std::function<LibrarySection()> _shown_section;
    VlcPlayer _player;
    bool _loaded = false;
    bool _unavailable = false;

    std::optional<MediaItem> _current_item;
    std::vector<MediaItem> _playback_queue;
    int _playback_index = -1;
    LibrarySection _playback_source = LibrarySection::WATCH;
    bool _shuffle = false;
    RepeatMode _repeat = RepeatMode::OFF;
    // Keys played in this round of shuffle: each track once before any repeats.
    QSet<QString> _shuffle_played;
    int _pick_shuffled() const;
    StreamResolveWorker* _resolver = nullptr;
    Start _pending;
    std::uint64_t _playback_session = 0;
    std::uint64_t _active_session = 0;
    bool _position_updates = false;
    bool _slider_held = false;
    QString _highlight_key;
    QTimer _position_timer;
    // A volume being dragged is stored once it rests, not at every step.
    QTimer _volume_save_timer;
};

} // namespace korvane
