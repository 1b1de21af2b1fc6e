/*
 * Plays one media at a time through libVLC and turns what it polls into Qt signals. play loads
 * libVLC if needed, stops the previous playback, opens the media, binds the window and starts the
 * poll timer; _poll then reports progress, start, end and errors until stop. Steps that must wait
 * for libVLC go through _schedule, which drops them once the playback has changed. A non-null
 * _player means that the instance and the function table exist too, so methods test it before
 * calling libVLC.
 */
#include "infrastructure/media/vlc_player.h"

#include "infrastructure/media/media_source_rules.h"
#include "infrastructure/media/video_surface.h"
#include "infrastructure/platform/platform.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QtGlobal>

#include <algorithm>
#include <stdexcept>

namespace korvane {
namespace {

Q_LOGGING_CATEGORY(lcPlayer, "korvane.player")

// Three seconds of network buffering ride out a slow stream without a stall.
constexpr const char* NETWORK_CACHING_OPTION = ":network-caching=3000";

} // namespace

// The timer is only set up here; play starts it and stop ends it.
VlcPlayer::VlcPlayer(QObject* parent) : QObject(parent)
{
    _poll_timer.setInterval(POLL_INTERVAL_MS);
    connect(&_poll_timer, &QTimer::timeout, this, &VlcPlayer::_poll);
}

VlcPlayer::~VlcPlayer()
{
    // Stopping first joins libVLC's decoder and output threads before anything is freed.
    _suppress = true;
    // The pending actions call into libVLC, so they must be gone before _release frees its
    // objects.
    _clear_pending();
    _poll_timer.stop();
    _release();
}

// One attempt per player, and a failure is final for it. Every failing step undoes the earlier
// ones, so _api, _instance and _player end up all set or all null.
void VlcPlayer::_ensure_loaded()
{
    if (_load_tried) {
        return;
    }
    _load_tried = true;
    vlc::LoadResult loaded = vlc::load_library();
    if (!loaded.api) {
        _load_error = loaded.error;
        qCWarning(lcPlayer, "VLC initialization issue: %s", qUtf8Printable(loaded.error));
        return;
    }
    // A value already set by the user wins. It has to be in the environment before libvlc_new
    // creates the instance.
    if (qEnvironmentVariableIsEmpty("VLC_VERBOSE")) {
        qputenv("VLC_VERBOSE", "-1");
    }
    std::vector<const char*> args{"--no-video-title-show", "--intf", "dummy", "--verbose=-1", "--no-plugins-cache"};
    if (!platform::is_windows()) {
        args.push_back("--no-xlib");
    }
    const vlc::Api& api = *loaded.api;
    _instance = api.libvlc_new(static_cast<int>(args.size()), args.data());
    if (_instance == nullptr) {
        const char* reason = api.libvlc_errmsg();
        _load_error = reason != nullptr ? QString::fromUtf8(reason) : QStringLiteral("libvlc_new failed");
        qCWarning(lcPlayer, "VLC initialization issue: %s", qUtf8Printable(_load_error));
        return;
    }
    _player = api.libvlc_media_player_new(_instance);
    if (_player == nullptr) {
        _load_error = QStringLiteral("the media player could not be created");
        qCWarning(lcPlayer, "VLC initialization issue: %s", qUtf8Printable(_load_error));
        api.libvlc_release(_instance);
        _instance = nullptr;
        return;
    }
    // Stored last, when the instance and the player both exist; _release relies on this and checks
    // only the table.
    _api = std::move(loaded.api);
}

// The order is fixed: playback stops before its media is released, the player goes before the
// instance it was made from, and the table goes last because its pointers do the releasing.
void VlcPlayer::_release()
{
    if (!_api) {
        return;
    }
    _api->libvlc_media_player_stop(_player);
    if (_media != nullptr) {
        _api->libvlc_media_release(_media);
        _media = nullptr;
    }
    _api->libvlc_media_player_release(_player);
    _api->libvlc_release(_instance);
    _player = nullptr;
    _instance = nullptr;
    _api.reset();
}

bool VlcPlayer::available()
{
    _ensure_loaded();
    return _player != nullptr;
}

// The surface is not owned and is used again by later binds, so it must stay alive until another
// one or null is passed. Attaching before libVLC is loaded is fine, as play binds it then.
void VlcPlayer::attach_video_widget(VideoSurface* surface)
{
    _video = surface;
    if (_player != nullptr && !_audio_only) {
        _bind_video_output();
    }
}

// The flag is kept even without a player. Switching back to video only shows the surface; the
// window is bound by the next play or attach_video_widget.
void VlcPlayer::set_audio_only(bool audio_only)
{
    _audio_only = audio_only;
    if (_video != nullptr) {
        _video->set_visible(!audio_only);
    }
    if (audio_only && _player != nullptr) {
        _detach_video_output();
    }
}

// True means libVLC accepted the request, not that the media opened: later failures arrive through
// _poll. Each false return follows an error_occurred signal.
bool VlcPlayer::play(const QString& source, qint64 start_ms)
{
    if (!available()) {
        Q_EMIT error_occurred(UNAVAILABLE_MESSAGE);
        return false;
    }
    // Runs before the source is examined, so an unusable source still ends the current playback.
    stop();
    QString location;
    try {
        location = media_source::to_vlc_mrl(source);
    } catch (const std::exception& error) {
        Q_EMIT error_occurred(QString::fromUtf8(error.what()));
        return false;
    }
    // Actions scheduled for an earlier playback carry a lower number and are ignored if they still
    // fire.
    ++_play_generation;

    const QByteArray location_bytes = location.toUtf8();
    vlc::Media* media = _api->libvlc_media_new_location(_instance, location_bytes.constData());
    if (media == nullptr) {
        Q_EMIT error_occurred(START_FAILED_MESSAGE);
        return false;
    }
    // Options must be on the media before playback starts, since libVLC reads them when it opens
    // the input.
    _api->libvlc_media_add_option(media, NETWORK_CACHING_OPTION);
    if (_audio_only) {
        _api->libvlc_media_add_option(media, ":no-video");
    }
    // The player takes its own reference in set_media; this one is ours, released by stop,
    // _release or the failure path below.
    _media = media;
    _api->libvlc_media_player_set_media(_player, media);
    _current_source = location;
    // stop left _ended true, which would silence end_reached for this playback.
    _started = false;
    _ended = false;
    _errored = false;

    // Done before playback starts: without a window handle libVLC would open a window of its own.
    if (_audio_only) {
        _detach_video_output();
    } else {
        _bind_video_output();
    }
    if (_api->libvlc_media_player_play(_player) == -1) {
        Q_EMIT error_occurred(START_FAILED_MESSAGE);
        _api->libvlc_media_player_set_media(_player, nullptr);
        _api->libvlc_media_release(_media);
        _media = nullptr;
        _current_source.clear();
        return false;
    }
    if (!_audio_only) {
        // The output window may be re-created while libVLC opens its video output.
        _schedule(150, [this] { _bind_video_output(); });
        _schedule(400, [this] { _bind_video_output(); });
        // Tracks are known only once the input is open, so this comes last, after the binds at 150
        // and 400 ms.
        _schedule(700, [this] { _select_video_track(); });
    }
    if (start_ms > 0) {
        // Setting the time before the input is open is ignored by libVLC.
        _schedule(500, [this, start_ms] { _api->libvlc_media_player_set_time(_player, start_ms); });
    }
    _poll_timer.start();
    Q_EMIT state_changed(STATE_PLAYING);
    return true;
}

// Runs an action later, on this thread, only if the same playback is still current. An action
// scheduled in generation 3 that fires in generation 4 does nothing.
void VlcPlayer::_schedule(int delay_ms, std::function<void()> action)
{
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    const std::uint64_t generation = _play_generation;
    connect(timer, &QTimer::timeout, this, [this, timer, generation, action = std::move(action)] {
        // Taken off the list first, so _clear_pending never meets a timer awaiting deletion.
        // deleteLater is needed because the timer is still emitting its signal.
        _pending.erase(std::remove(_pending.begin(), _pending.end(), timer), _pending.end());
        timer->deleteLater();
        if (generation == _play_generation && !_suppress && _player != nullptr) {
            action();
        }
    });
    _pending.push_back(timer);
    timer->start(delay_ms);
}

void VlcPlayer::_clear_pending()
{
    for (QTimer* timer : _pending) {
        timer->stop();
        timer->deleteLater();
    }
    _pending.clear();
}

void VlcPlayer::pause()
{
    if (_player == nullptr) {
        return;
    }
    _api->libvlc_media_player_pause(_player);
    Q_EMIT state_changed(STATE_PAUSED);
}

// Play on a paused player continues from where it stood.
void VlcPlayer::resume()
{
    if (_player == nullptr) {
        return;
    }
    _api->libvlc_media_player_play(_player);
    Q_EMIT state_changed(STATE_PLAYING);
}

bool VlcPlayer::is_playing() const { return _player != nullptr && _api->libvlc_media_player_is_playing(_player) != 0; }

// Not the opposite of is_playing: while the media opens, both are false.
bool VlcPlayer::is_paused() const
{
    return _player != nullptr
           && static_cast<vlc::State>(_api->libvlc_media_player_get_state(_player)) == vlc::State::PAUSED;
}

vlc::State VlcPlayer::vlc_state() const
{
    return _player != nullptr ? static_cast<vlc::State>(_api->libvlc_media_player_get_state(_player))
                              : vlc::State::NOTHING_SPECIAL;
}

// Also emits STATE_STOPPED when nothing was playing, so play causes one before each STATE_PLAYING.
void VlcPlayer::stop()
{
    if (_player == nullptr) {
        return;
    }
    // Keeps _poll and scheduled actions quiet until the state below is consistent again.
    _suppress = true;
    _clear_pending();
    _poll_timer.stop();
    _api->libvlc_media_player_stop(_player);
    if (_media != nullptr) {
        _api->libvlc_media_player_set_media(_player, nullptr);
        _api->libvlc_media_release(_media);
        _media = nullptr;
    }
    _current_source.clear();
    // A stopped playback never reports an end.
    _ended = true;
    _started = false;
    _suppress = false;
    // Emitted last, with everything reset, so a slot may call play at once.
    Q_EMIT state_changed(STATE_STOPPED);
}

// libVLC answers -1 without media; callers see 0.
qint64 VlcPlayer::position() const
{
    if (_player == nullptr) {
        return 0;
    }
    return std::max<qint64>(0, _api->libvlc_media_player_get_time(_player));
}

// Zero also stands for a length not yet known, which _poll relies on.
qint64 VlcPlayer::duration() const
{
    if (_player == nullptr) {
        return 0;
    }
    return std::max<qint64>(0, _api->libvlc_media_player_get_length(_player));
}

void VlcPlayer::set_position(qint64 ms)
{
    if (_player != nullptr) {
        _api->libvlc_media_player_set_time(_player, std::max<qint64>(0, ms));
    }
}

// Out-of-range values are clamped: 130 is set as 100.
void VlcPlayer::set_volume(int percent)
{
    if (_player != nullptr) {
        _api->libvlc_audio_set_volume(_player, std::clamp(percent, 0, 100));
    }
}

int VlcPlayer::volume() const { return _player != nullptr ? _api->libvlc_audio_get_volume(_player) : 0; }

// Kept between quarter and fourfold speed, so 0 becomes 0.25.
void VlcPlayer::set_rate(double rate)
{
    if (_player != nullptr) {
        _api->libvlc_media_player_set_rate(_player, static_cast<float>(std::clamp(rate, 0.25, 4.0)));
    }
}

double VlcPlayer::rate() const
{
    return _player != nullptr ? static_cast<double>(_api->libvlc_media_player_get_rate(_player)) : 0.0;
}

// A 100 ms clip is already Ended at the first poll, 250 ms in: its length counts as played, so
// playback_started and end_reached both come from that poll. Ended with length 0 and no start
// gives an error instead.
void VlcPlayer::_poll()
{
    if (_suppress || _player == nullptr) {
        return;
    }
    Q_EMIT position_changed(position());
    const qint64 length = duration();
    if (length > 0) {
        Q_EMIT duration_changed(length);
    }
    const auto state = static_cast<vlc::State>(_api->libvlc_media_player_get_state(_player));
    // A clip shorter than one poll may pass Playing unseen; a known length still shows it played.
    const bool played =
        state == vlc::State::PLAYING || state == vlc::State::PAUSED || (state == vlc::State::ENDED && length > 0);
    if (played && !_started) {
        _started = true;
        Q_EMIT playback_started();
    }
    // A garbage file or a missing stream may reach Ended without ever playing: that is a
    // failure to report, not a track that finished.
    if (state == vlc::State::ERROR || (state == vlc::State::ENDED && !_started)) {
        // The timer runs on until stop and finds the same state each time; the flag limits the
        // signal to once per playback.
        if (!_errored) {
            _errored = true;
            Q_EMIT error_occurred(PLAYBACK_ERROR_MESSAGE);
        }
    } else if (state == vlc::State::ENDED && !_ended) {
        _ended = true;
        Q_EMIT end_reached();
    }
}

// Callers must have checked _player. An id of 0 takes the window away. Outside Windows the choice
// follows which function was resolved, X11 first; X11 ids fit in 32 bits.
void VlcPlayer::_set_window(std::uintptr_t id)
{
    if (platform::is_windows()) {
        if (_api->libvlc_media_player_set_hwnd != nullptr) {
            _api->libvlc_media_player_set_hwnd(_player, reinterpret_cast<void*>(id)); // NOLINT: a window handle
        }
    } else if (_api->libvlc_media_player_set_xwindow != nullptr) {
        _api->libvlc_media_player_set_xwindow(_player, static_cast<std::uint32_t>(id));
    } else if (_api->libvlc_media_player_set_nsobject != nullptr) {
        _api->libvlc_media_player_set_nsobject(_player, reinterpret_cast<void*>(id)); // NOLINT: a view pointer
    }
}

void VlcPlayer::_bind_video_output()
{
    if (_player == nullptr || _video == nullptr || _audio_only) {
        return;
    }
    // Asked afresh at each bind, because the handle may have changed. A 0 leaves the previous
    // binding in place.
    const std::uintptr_t id = _video->native_window_id();
    if (id == 0) {
        return;
    }
    _set_window(id);
}

void VlcPlayer::_detach_video_output()
{
    if (_player != nullptr) {
        _set_window(0);
    }
}

// Picks the first real track: libVLC lists "Disable" with id -1, so from -1, 0, 1 it takes 0. It
// does not check _player itself and relies on _schedule for that.
void VlcPlayer::_select_video_track()
{
    vlc::TrackDescription* tracks = _api->libvlc_video_get_track_description(_player);
    for (vlc::TrackDescription* track = tracks; track != nullptr; track = track->next) {
        if (track->id >= 0) {
            _api->libvlc_video_set_track(_player, track->id);
            break;
        }
    }
    // The whole list is freed from its head, not from the entry where the loop stopped.
    if (tracks != nullptr) {
        _api->libvlc_track_description_list_release(tracks);
    }
}

} // namespace korvane
