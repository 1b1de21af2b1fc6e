#pragma once

#include "infrastructure/media/vlc_library.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace korvane {

class VideoSurface;

// One libVLC instance and media player, reporting position, length, state, start, end and
// errors as Qt signals. libVLC is loaded and its instance made when it is first needed
// (the first `play` or `available`), never at start-up. Its state is learned by polling
// every 250 ms rather than through libVLC's event callbacks, which arrive on libVLC's own
// threads: so every signal is emitted on the GUI thread, where the player lives and is
// called.
class VlcPlayer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VlcPlayer)

public:
    static constexpr int STATE_STOPPED = 0;
    static constexpr int STATE_PLAYING = 1;
    static constexpr int STATE_PAUSED = 2;
    static constexpr int POLL_INTERVAL_MS = 250;

    static inline const QString UNAVAILABLE_MESSAGE =
        QStringLiteral("VLC is not available. Install VLC media player (64-bit) on your system.");
    static inline const QString START_FAILED_MESSAGE = QStringLiteral("VLC could not start playback for this media.");
    static inline const QString PLAYBACK_ERROR_MESSAGE = QStringLiteral("VLC playback error.");

    explicit VlcPlayer(QObject* parent = nullptr);
    // Stops a running playback and releases libVLC's objects; safe while media plays.
    ~VlcPlayer() override;

    // Loads libVLC on the first call; true when the media player exists.
    bool available();
    // Whether libVLC was already looked for, without looking.
    bool loaded() const { return _load_tried; }
    // Why libVLC is unavailable, for the log; empty while available or not yet looked for.
    const QString& load_error() const { return _load_error; }
    std::uint64_t play_generation() const { return _play_generation; }

    void attach_video_widget(VideoSurface* surface);
    void set_audio_only(bool audio_only);
    bool audio_only() const { return _audio_only; }

    bool play(const QString& source, qint64 start_ms = 0);
    // libVLC's pause toggles: call it only while playing.
    void pause();
    void resume();
    bool is_playing() const;
    bool is_paused() const;
    // libVLC's own state at this moment (NOTHING_SPECIAL without a player); it trails
    // `play`, `pause` and `resume`, which libVLC carries out asynchronously.
    vlc::State vlc_state() const;
    void stop();
    qint64 position() const;
    qint64 duration() const;
    void set_position(qint64 ms);
    void set_volume(int percent);
    int volume() const;
    void set_rate(double rate);
    double rate() const;
    const QString& current_source() const { return _current_source; }

Q_SIGNALS:
    void position_changed(qint64 ms);
    void duration_changed(qint64 ms);
    void state_changed(int state);
    void error_occurred(const QString& text);
    void end_reached();
    void playback_started();

private:
    void _ensure_loaded();
    void _release();
    void _poll();
    void _schedule(int delay_ms, std::function<void()> action);
    void _clear_pending();
    void _bind_video_output();
    void _detach_video_output();
    void _select_video_track();
    void _set_window(std::uintptr_t id);

    std::shared_ptr<const vlc::Api> _api;
    vlc::Instance* _instance = nullptr;
    vlc::MediaPlayer* _player = nullptr;
    vlc::Media* _media = nullptr;
    VideoSurface* _video = nullptr;
    bool _load_tried = false;
    QString _load_error;
    bool _audio_only = false;
    QString _current_source;
    bool _started = false;
    bool _ended = false;
    bool _errored = false;
    bool _suppress = false;
    std::uint64_t _play_generation = 0;
    std::vector<QTimer*> _pending;
    QTimer _poll_timer;
};

} // namespace korvane
