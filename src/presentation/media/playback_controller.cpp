/*
 * Plays the Media Library's audio and keeps the transport bar, queue, shuffle history and saved
 * positions in step with the player. Each new start goes through play_item, which raises the
 * session number and hands the item to a worker; the worker's answer reaches _on_stream_resolved,
 * which starts the player. Answers carrying an older number are dropped, so quick changes of track
 * cannot overtake each other. Next, previous, repeat and the end of a track pick an item and come
 * back to play_item. The position is saved by a timer and before a track is left, while the player
 * still knows it.
 */
#include "presentation/media/playback_controller.h"

#include "application/services/media_library_service.h"
#include "infrastructure/filesystem/path_utils.h"
#include "infrastructure/media/media_source_rules.h"
#include "presentation/media/duration_text.h"
#include "presentation/media/playback_key.h"
#include "presentation/media/track_list_model.h"
#include "presentation/media/transport_bar.h"
#include "workers/stream_resolve_worker.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <algorithm>

namespace korvane {
namespace {

// The replacement is case-sensitive, so both spellings are handled: "Loading media" becomes
// "Loading audio". The text is taken by value because replace() changes it in place.
QString audio_wording(QString text)
{
    text.replace(QStringLiteral("media"), QStringLiteral("audio"));
    text.replace(QStringLiteral("Media"), QStringLiteral("Audio"));
    return text;
}

// A path on record is not enough: it has to be non-empty and lead to an existing regular file, so
// a deleted download or a folder gives false.
bool has_local_file(const MediaItem& item)
{
    return item.filepath && !item.filepath->isEmpty()
           && QFileInfo(path_utils::normalize_path_for_storage(*item.filepath)).isFile();
}

} // namespace

PlaybackController::PlaybackController(MediaLibraryService& library, TransportBar& bar, TrackListModel& now_queue,
                                       std::function<LibrarySection()> shown_section, QObject* parent)
    : QObject(parent), _library(library), _bar(bar), _now_queue(now_queue), _shown_section(std::move(shown_section))
{
    _player.set_audio_only(true);
    connect(&_player, &VlcPlayer::position_changed, this, &PlaybackController::_on_position);
    connect(&_player, &VlcPlayer::duration_changed, this, &PlaybackController::_on_duration);
    connect(&_player, &VlcPlayer::error_occurred, this, &PlaybackController::_on_player_error);
    connect(&_player, &VlcPlayer::end_reached, this, &PlaybackController::_on_ended);
    connect(&_player, &VlcPlayer::playback_started, this, [this] {
        // The loading notice stays up from play_item until the player reports that it has really
        // started. Setting the same highlight again lets the views catch up with the new state.
        _bar.hide_loading();
        _set_highlight(_highlight_key);
        _announce_status();
    });
    // libVLC pauses, resumes and ends on its own threads: its state is read again at every
    // poll, so the status follows it a quarter-second later at most.
    connect(&_player, &VlcPlayer::state_changed, this, [this](int) { _announce_status(); });
    connect(&_player, &VlcPlayer::position_changed, this, [this](qint64) { _announce_status(); });

    connect(bar.play_button(), &QPushButton::clicked, this, &PlaybackController::toggle_playback);
    connect(bar.previous_button(), &QPushButton::clicked, this, &PlaybackController::play_previous);
    connect(bar.next_button(), &QPushButton::clicked, this, &PlaybackController::play_next);
    connect(bar.shuffle_button(), &QPushButton::clicked, this, &PlaybackController::toggle_shuffle);
    connect(bar.repeat_button(), &QPushButton::clicked, this, &PlaybackController::toggle_repeat);
    QSlider* slider = bar.progress_slider();
    // While the handle is held, _on_position and _on_duration leave the slider alone; otherwise
    // playback would pull it out of the user's hand.
    connect(slider, &QSlider::sliderPressed, this, [this] { _slider_held = true; });
    connect(slider, &QSlider::sliderReleased, this, [this] { _slider_held = false; });
    // Every user move seeks, a drag as well as a click on the groove or a key.
    connect(slider, &QSlider::actionTriggered, this, [this, slider](int) {
        // Qt emits actionTriggered before the slider's value has changed. The queued call reads
        // the value afterwards, so the seek goes to the new place and not the old one.
        QMetaObject::invokeMethod(
            this, [this, slider] { seek(slider->value()); }, Qt::QueuedConnection);
    });
    // The volume the user last left, before the slider is wired: setting it is no change.
    bar.volume_slider()->setValue(library.player_volume());
    connect(bar.volume_slider(), &QSlider::valueChanged, this, [this](int percent) {
        _player.set_volume(percent);
        // Each change starts the delay afresh, so a drag across the slider ends in one write to
        // the library. shut_down() writes a value that is still waiting.
        _volume_save_timer.start();
        Q_EMIT options_changed();
    });
    _volume_save_timer.setSingleShot(true);
    _volume_save_timer.setInterval(VOLUME_SAVE_DELAY_MS);
    connect(&_volume_save_timer, &QTimer::timeout, this, [this] { _library.save_player_volume(volume()); });
    connect(bar.speed_combo(), &QComboBox::currentTextChanged, this, [this](const QString& label) {
        bool ok = false;
        // A label such as "1.5x" loses its x and gives the rate 1.5; text that is not a number
        // leaves the rate as it is.
        const double rate = QString(label).remove(QLatin1Char('x')).toDouble(&ok);
        if (ok)
            _player.set_rate(rate);
    });

    _position_timer.setInterval(POSITION_SAVE_INTERVAL_MS);
    connect(&_position_timer, &QTimer::timeout, this, &PlaybackController::save_position);
}

// A worker still running is not waited for. It outlives this object and deletes itself when its
// thread finishes.
PlaybackController::~PlaybackController() { _abandon_resolver(); }

void PlaybackController::play_item(const MediaItem& requested, const Start& start)
{
    // The player is tested at the first start and not in the constructor. If it is missing, this
    // start reports it in full and later ones give the shorter warning below.
    if (!_loaded) {
        _loaded = true;
        if (!_player.available()) {
            _unavailable = true;
            Q_EMIT player_unavailable(UNAVAILABLE_AT_FIRST_USE);
            Q_EMIT warning(QStringLiteral("Playback"), UNAVAILABLE_AT_FIRST_USE);
            return;
        }
        // The constructor set the stored volume before the slider was connected, so the player has
        // not heard of it until now.
        _player.set_volume(_bar.volume_slider()->value());
    }
    if (_unavailable) {
        Q_EMIT warning(QStringLiteral("Playback"), UNAVAILABLE_AGAIN);
        return;
    }
    _playback_source = start.source.value_or(_shown_section());
    // From here on, any answer still under way for an earlier start carries an old number and will
    // be ignored.
    const std::uint64_t number = ++_playback_session;

    // A copy is needed: toggle_playback and _on_ended pass *_current_item itself, which is
    // overwritten further down.
    MediaItem item = requested;
    // A stored item is read again because the caller's copy may be out of date. A negative id
    // marks an item the library does not hold, which is used as given.
    if (item.id >= 0) {
        if (auto fresh = _library.get_item(item.id))
            item = *fresh;
    }
    const QString key = playback_key(item);
    const bool switching = !_current_item || playback_key(*_current_item) != key;
    const bool hand_off = start.start_ms.has_value() && start.force_local;
    const bool skip_resume = start.skip_resume;
    // A track left keeps where it was; the one started resumes where it was left (in this
    // run or an earlier one), unless the caller said otherwise. Only a hand-over of the
    // same track to another source, at the position given, goes on without a new start.
    if (switching || (!start.start_ms && !hand_off)) {
        // Saving has to come first. The next call stops the player, and save_position writes
        // nothing for a stopped one; after _current_item is replaced, the old track's place would
        // be stored under the new track. A hand-over of the same track at 42000 ms skips both
        // calls, so the old source keeps sounding until the new one is ready.
        save_position();
        _prepare_new_playback(item);
    }
    _current_item = item;
    _set_highlight(key);

    std::vector<MediaItem> queue;
    if (start.queue && !start.queue->empty())
        queue = *start.queue;
    // Without a queue from the caller the item is a queue of its own, so the index below is valid.
    if (queue.empty())
        queue.push_back(item);
    const auto same_keys = [](const std::vector<MediaItem>& a, const std::vector<MediaItem>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const MediaItem& x, const MediaItem& y) { return playback_key(x) == playback_key(y); });
    };
    // The shuffle history belongs to one queue. Starting another track of the same queue, with
    // equal keys in equal order, keeps it; any other queue begins a new round.
    if (!same_keys(queue, _playback_queue))
        _shuffle_played.clear();
    _shuffle_played.insert(key);
    _playback_queue = std::move(queue);
    // Index 0 also stands for an item that is not found in its queue.
    _playback_index = 0;
    for (std::size_t i = 0; i < _playback_queue.size(); ++i) {
        if (_playback_queue[i].id == item.id) {
            _playback_index = static_cast<int>(i);
            break;
        }
    }

    _bar.set_now_playing(item);
    _bar.show_loading(QStringLiteral("Preparing Audio..."));
    _player.set_audio_only(true);
    // The worker's answer comes later, and _on_stream_resolved reads the start position and the
    // resume choice from here.
    _pending = start;
    _pending.skip_resume = skip_resume;
    Q_EMIT now_playing_changed();

    // _prepare_new_playback does this too, but a hand-over skips it and may still have a worker
    // under way.
    _abandon_resolver();
    auto* worker = new StreamResolveWorker(_library, item, true, start.force_local);
    _resolver = worker;
    connect(worker, &StreamResolveWorker::status_changed, this,
            [this, number](const QString& text) { _on_resolve_status(number, text); });
    connect(worker, &StreamResolveWorker::finished_result, this,
            [this, number](bool ok, const QString& message, const QString& source, const MediaItem& fresh) {
                _on_stream_resolved(number, ok, message, source, fresh);
            });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void PlaybackController::_prepare_new_playback(const std::optional<MediaItem>& item)
{
    // Position updates go off before the player stops, so a late report cannot move the slider
    // after the bar has been reset.
    _position_updates = false;
    _position_timer.stop();
    _abandon_resolver();
    _player.stop();
    _bar.reset_transport(item);
    _bar.hide_loading();
    _bar.set_playing(false);
    _active_session = 0;
}

void PlaybackController::_abandon_resolver()
{
    if (_resolver == nullptr)
        return;
    // Never stopped by force: it runs to its end, its answer unheard, and frees itself.
    disconnect(_resolver, &StreamResolveWorker::status_changed, this, nullptr);
    disconnect(_resolver, &StreamResolveWorker::finished_result, this, nullptr);
    _resolver = nullptr;
}

void PlaybackController::_on_resolve_status(std::uint64_t number, const QString& text)
{
    if (number != _playback_session)
        return;
    _bar.show_loading(audio_wording(text));
}

void PlaybackController::_on_stream_resolved(std::uint64_t number, bool ok, const QString& message,
                                             const QString& source, const MediaItem& item)
{
    if (number != _playback_session)
        return;
    // The worker deletes itself once its thread finishes. Keeping the pointer would let
    // _abandon_resolver touch a deleted object.
    _resolver = nullptr;
    if (!ok || source.isEmpty()) {
        _bar.hide_loading();
        // An offline item whose file is not there yet may still be downloading, so this is told as
        // a status and not as a warning.
        if (item.storage_mode == MediaStorageMode::OFFLINE && !has_local_file(item)) {
            Q_EMIT status(message.isEmpty() ? QStringLiteral("Streaming while download completes...") : message);
        } else {
            Q_EMIT warning(QStringLiteral("Cannot Play"),
                           message.isEmpty() ? QStringLiteral("Playback source unavailable.") : message);
        }
        return;
    }
    _current_item = item;
    _bar.set_now_playing(item);
    _player.set_audio_only(true);
    qint64 start_ms = 0;
    // A saved place wins over the requested start unless the caller asked to skip it. The library
    // keeps seconds and the player takes milliseconds: 83.5 becomes 83500.
    if (_should_resume(item, _pending.skip_resume))
        start_ms = static_cast<qint64>(_library.get_playback_position(item.id) * 1000.0);
    else if (_pending.start_ms)
        start_ms = *_pending.start_ms;

    // Updates stay off while the sources change over; a last report from the old one would
    // otherwise be drawn as the new track's position.
    _position_updates = false;
    _bar.reset_transport(item);
    _bar.show_loading(QStringLiteral("Buffering..."));
    _player.play(source, start_ms);
    // The bar shows the starting point at once instead of waiting at zero for the player's first
    // report.
    if (start_ms > 0)
        _bar.set_position_ui(start_ms);
    _active_session = number;
    _position_updates = true;
    _bar.set_playing(true);
    _position_timer.start();
    _set_highlight(playback_key(item));
    Q_EMIT now_playing_changed();
}

bool PlaybackController::_should_resume(const MediaItem& item, bool skip_resume) const
{
    if (skip_resume || item.id < 0)
        return false;
    if (_current_item && playback_key(*_current_item) != playback_key(item))
        return false;
    // A place exactly at the threshold does not count: such a track starts from the beginning.
    return _library.get_playback_position(item.id) > RESUME_THRESHOLD_SECONDS;
}

void PlaybackController::toggle_playback()
{
    // A playing track is paused and its place saved, a loaded or paused one goes on, and with
    // nothing loaded the current track is started anew. Without a current track the click has no
    // effect.
    if (_player.is_playing()) {
        _player.pause();
        _bar.set_playing(false);
        save_position();
    } else if (is_playing_session() || _player.is_paused()) {
        _player.resume();
        _bar.set_playing(true);
    } else if (_current_item) {
        // Nothing loaded (ended or never started): play the current track again.
        play_item(*_current_item, {_playback_queue, std::nullopt, true, false, _playback_source});
    }
    // The key is unchanged, but setting it emits highlight_changed, which tells the views about
    // the pause or resume.
    _set_highlight(_highlight_key);
}

void PlaybackController::seek(qint64 ms)
{
    // Without a playing session there is nothing to seek in, and seeked is not emitted either.
    if (!is_playing_session())
        return;
    _player.set_position(ms);
    Q_EMIT seeked(ms);
}

void PlaybackController::toggle_shuffle() { set_shuffle(!_shuffle); }

void PlaybackController::set_shuffle(bool on)
{
    _shuffle = on;
    // The history starts over with just the current track in it, so that the next draw cannot pick
    // what is playing now.
    _shuffle_played.clear();
    if (_current_item)
        _shuffle_played.insert(playback_key(*_current_item));
    _bar.set_shuffle(_shuffle);
    Q_EMIT options_changed();
}

void PlaybackController::set_repeat_mode(RepeatMode mode)
{
    _repeat = mode;
    _bar.set_repeat(_repeat);
    Q_EMIT options_changed();
}

// Goes through the slider, whose valueChanged handler sets the player and starts the delayed save.
// The value is clamped, so 130 becomes 100; a value equal to the present one emits nothing.
void PlaybackController::set_volume(int percent) { _bar.volume_slider()->setValue(std::clamp(percent, 0, 100)); }

int PlaybackController::volume() const { return _bar.volume_slider()->value(); }

void PlaybackController::toggle_repeat()
{
    // The button cycles from off to all, to one and back to off.
    set_repeat_mode(_repeat == RepeatMode::OFF   ? RepeatMode::ALL
                    : _repeat == RepeatMode::ALL ? RepeatMode::ONE
                                                 : RepeatMode::OFF);
}

// Returns the queue index of a random track not yet played in this round, or -1 when none is left.
// It marks nothing, play_item does, so it can also be used just to ask. With three tracks and the
// first one played, the draw is between 1 and 2.
int PlaybackController::_pick_shuffled() const
{
    std::vector<int> left;
    for (std::size_t i = 0; i < _playback_queue.size(); ++i) {
        if (!_shuffle_played.contains(playback_key(_playback_queue[i])))
            left.push_back(static_cast<int>(i));
    }
    if (left.empty())
        return -1;
    static std::mt19937 engine{std::random_device{}()};
    return left[std::uniform_int_distribution<std::size_t>(0, left.size() - 1)(engine)];
}

void PlaybackController::_play_at(int index)
{
    _playback_index = index;
    // Copied because play_item replaces the queue this item sits in. The index has to lie within
    // the queue; at() throws otherwise.
    const MediaItem item = _playback_queue.at(static_cast<std::size_t>(index));
    play_item(item, {_playback_queue, std::nullopt, true, false, _playback_source});
}

void PlaybackController::play_previous()
{
    if (_playback_queue.empty())
        return;
    // Goes by queue order even with shuffle on. On the first track, max(0, -1) gives 0 and the
    // track starts again.
    _play_at(std::max(0, _playback_index - 1));
}

void PlaybackController::play_next()
{
    if (_playback_queue.empty())
        return;
    const int count = static_cast<int>(_playback_queue.size());
    int index = -1;
    if (_shuffle) {
        index = _pick_shuffled();
        if (index < 0 && _repeat != RepeatMode::OFF) {
            // A new round: every track once more, the one just heard not first.
            _shuffle_played.clear();
            // With a single track this is skipped: marking it as played would leave nothing to
            // draw, and repeat would stop.
            if (_current_item && count > 1)
                _shuffle_played.insert(playback_key(*_current_item));
            index = _pick_shuffled();
        }
    } else if (_playback_index + 1 < count) {
        index = _playback_index + 1;
    } else if (_repeat != RepeatMode::OFF) {
        // Repeating one track wraps round here as well. That mode is applied in _on_ended, so the
        // Next button still moves on.
        index = 0;
    }
    // The index is still -1 at the end of the queue with repeat off, and the current track is left
    // as it is.
    if (index >= 0)
        _play_at(index);
}

void PlaybackController::_on_ended()
{
    if (!is_playing_session())
        return;
    // Played to its end: the next start of this track is from the beginning.
    if (_current_item && _current_item->is_stored())
        _library.forget_playback_position(_current_item->id);
    _bar.set_playing(false);
    _bar.hide_loading();
    // In this section the visible queue is used up as it plays: the finished track is removed and
    // the next one follows, without regard to shuffle or repeat.
    if (_shown_section() == LibrarySection::WATCH && _now_queue.rowCount() > 0) {
        std::vector<MediaItem> remaining = _now_queue.items();
        if (_current_item) {
            const auto finished = std::find_if(remaining.begin(), remaining.end(),
                                               [this](const MediaItem& m) { return m.id == _current_item->id; });
            if (finished != remaining.end())
                remaining.erase(finished);
        }
        _now_queue.set_items(remaining);
        if (!remaining.empty()) {
            // Removing the finished row moves the next one into its place, so the index stays.
            // With B finished at 1 in A, B, C, index 1 is now C; with C finished at 2, min(2, 1)
            // falls back to B's row.
            const int index = std::min(_playback_index, static_cast<int>(remaining.size()) - 1);
            play_item(remaining.at(static_cast<std::size_t>(std::max(0, index))),
                      {remaining, std::nullopt, true, false, LibrarySection::WATCH});
        }
        return;
    }
    // This only asks whether a track is left. play_next draws again, so the shuffled track played
    // need not be the one found here.
    const bool more = _shuffle ? _pick_shuffled() >= 0 : _playback_index + 1 < static_cast<int>(_playback_queue.size());
    if (_repeat == RepeatMode::ONE && _current_item) {
        play_item(*_current_item, {_playback_queue, std::nullopt, true, false, _playback_source});
    } else if (more || _repeat == RepeatMode::ALL) {
        play_next();
    } else {
        // Nothing follows, so the periodic save ends and the stopped state is announced from here.
        _position_timer.stop();
        _announce_status();
    }
    _set_highlight(_highlight_key);
}

void PlaybackController::_on_position(qint64 ms)
{
    if (!_position_updates || !is_playing_session())
        return;
    if (!_slider_held)
        _bar.set_position_ui(ms);
    else
        _bar.elapsed_label()->setText(format_duration(static_cast<double>(whole_seconds(ms))));
}

void PlaybackController::_on_duration(qint64 ms)
{
    if (!_position_updates || !is_playing_session())
        return;
    // The slider counts milliseconds, which lets seek() take its value unconverted. Its range is
    // left alone during a drag, or the handle would jump.
    if (!_slider_held)
        _bar.progress_slider()->setRange(0, static_cast<int>(ms));
    if (ms > 0)
        _bar.total_label()->setText(format_duration(static_cast<double>(whole_seconds(ms))));
}

void PlaybackController::_on_player_error(const QString& text)
{
    _bar.hide_loading();
    _bar.set_playing(false);
    Q_EMIT warning(QStringLiteral("Playback Error"), media_source::format_player_error(text));
}

void PlaybackController::save_position()
{
    // Saved while playing or paused, so a pause, stop, track change or close loses nothing.
    if (!_current_item || !_current_item->is_stored() || !is_playing_session())
        return;
    // For a stopped player the position is no measure of where the user was, so the place saved
    // earlier stays. The library gets seconds: 83500 ms is stored as 83.5.
    if (!_player.is_playing() && !_player.is_paused())
        return;
    _library.save_playback_position(_current_item->id, static_cast<double>(_player.position()) / 1000.0);
}

void PlaybackController::shut_down()
{
    // The place has to be saved while the player still runs, and a volume change waiting for its
    // delay is written now because the timer will not fire again. Raising the session number makes
    // any answer still to come stale.
    save_position();
    if (_volume_save_timer.isActive()) {
        _volume_save_timer.stop();
        _library.save_player_volume(volume());
    }
    ++_playback_session;
    _position_timer.stop();
    _abandon_resolver();
    _player.stop();
}

// Forgets the current track and its queue without saving the position; a caller that wants the
// place kept has to save it first.
void PlaybackController::begin_new_playback_session()
{
    ++_playback_session;
    _set_highlight(QString());
    _prepare_new_playback(std::nullopt);
    _current_item.reset();
    _playback_queue.clear();
    _playback_index = -1;
    Q_EMIT now_playing_changed();
}

void PlaybackController::hand_over_to_local_file(const MediaItem& item)
{
    Start start;
    // The position is read here, while the old source is still loaded, and skip_resume keeps an
    // older saved place from overriding it.
    start.start_ms = _player.position();
    start.skip_resume = true;
    start.force_local = true;
    play_item(item, start);
}

void PlaybackController::_set_highlight(const QString& key)
{
    _highlight_key = key;
    Q_EMIT highlight_changed(key);
}

QString PlaybackController::playback_status() const
{
    switch (_player.vlc_state()) {
    case vlc::State::OPENING:
    // Opening and buffering count as playing, so a listener sees no stop between two tracks while
    // the next one loads.
    case vlc::State::BUFFERING:
    case vlc::State::PLAYING:
        return QStringLiteral("Playing");
    case vlc::State::PAUSED:
        return QStringLiteral("Paused");
    case vlc::State::NOTHING_SPECIAL:
    case vlc::State::STOPPED:
    case vlc::State::ENDED:
    case vlc::State::ERROR:
        break;
    }
    return QStringLiteral("Stopped");
}

// Runs at each position report, so the same status is emitted again and again; receivers have to
// expect repeats.
void PlaybackController::_announce_status() { Q_EMIT playback_status_changed(playback_status()); }

} // namespace korvane
