/*
 * Translates between the desktop's media player interface and the playback controller. Property
 * reads and method calls are passed to the controller at the moment they arrive, with units and
 * names converted on the way. In the other direction, the controller signals connected in the
 * constructor become PropertiesChanged messages through _announce(), or the Seeked signal. The
 * only state kept here is the last announced status. The controller is held by reference, so it
 * must outlive this object.
 */
#include "presentation/mpris/mpris_player_adaptor.h"

#include "infrastructure/filesystem/path_utils.h"
#include "presentation/media/playback_controller.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

constexpr qlonglong MICROSECONDS_PER_MS = 1000;

} // namespace

MprisPlayerAdaptor::MprisPlayerAdaptor(PlaybackController& playback, QObject* parent)
    : QDBusAbstractAdaptor(parent), _playback(playback)
{
    connect(&playback, &PlaybackController::playback_status_changed, this, &MprisPlayerAdaptor::_set_status);
    // The whole map is sent, since a client replaces a changed property as one value and cannot
    // merge single entries.
    connect(&playback, &PlaybackController::now_playing_changed, this, [this] {
        _announce({{QStringLiteral("Metadata"), metadata()}});
    });
    // One controller signal stands for three properties, so all three go out even when a single
    // one changed.
    connect(&playback, &PlaybackController::options_changed, this, [this] {
        _announce({{QStringLiteral("Shuffle"), shuffle()},
                   {QStringLiteral("LoopStatus"), loop_status()},
                   {QStringLiteral("Volume"), volume()}});
    });
    // MPRIS does not report Position through PropertiesChanged. Clients count it forward
    // themselves and need Seeked to learn of a jump.
    connect(&playback, &PlaybackController::seeked, this,
            [this](qint64 ms) { Q_EMIT Seeked(ms * MICROSECONDS_PER_MS); });
}

// Id 12 gives /org/korvane/track/12 and id -3 gives /org/korvane/transient/3, so 3 and -3 stay
// distinct. metadata() publishes this path and SetPosition() compares against it, so both must use
// this method.
QDBusObjectPath MprisPlayerAdaptor::_track_id() const
{
    const auto& item = _playback.current_item();
    if (!item)
        return QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    // Object paths allow no minus sign: transient entries are numbered apart.
    return QDBusObjectPath(item->id >= 0 ? QStringLiteral("/org/korvane/track/%1").arg(item->id)
                                         : QStringLiteral("/org/korvane/transient/%1").arg(-item->id));
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    const auto& item = _playback.current_item();
    if (!item)
        return {};
    QVariantMap map;
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(_track_id()));
    map.insert(QStringLiteral("xesam:title"), item->title);
    // The interface defines the artist as a list of strings, hence the list of one.
    map.insert(QStringLiteral("xesam:artist"), QStringList{item->channel});
    // The item's duration is in seconds: 200 becomes 200000 ms here and 200000000 microseconds in
    // the map. The player's own duration, already in milliseconds, replaces it once a session is
    // playing and the player knows a length above zero.
    qint64 length_ms = item->duration * 1000;
    if (_playback.is_playing_session() && _playback.player().duration() > 0)
        length_ms = _playback.player().duration();
    map.insert(QStringLiteral("mpris:length"), static_cast<qlonglong>(length_ms * MICROSECONDS_PER_MS));
    QString art;
    // The picture on disk is preferred, but only while the file still exists; otherwise the item's
    // web address is used. With neither, the key is left out.
    if (item->thumbnail_path && QFileInfo(*item->thumbnail_path).isFile())
        art = QUrl::fromLocalFile(*item->thumbnail_path).toString();
    else if (!item->thumbnail_url.isEmpty())
        art = item->thumbnail_url;
    if (!art.isEmpty())
        map.insert(QStringLiteral("mpris:artUrl"), art);
    if (!item->url.isEmpty())
        map.insert(QStringLiteral("xesam:url"), item->url);
    return map;
}

qlonglong MprisPlayerAdaptor::position() const
{
    return static_cast<qlonglong>(_playback.player().position()) * MICROSECONDS_PER_MS;
}

double MprisPlayerAdaptor::volume() const { return _playback.volume() / 100.0; }

void MprisPlayerAdaptor::set_volume(double volume)
{
    // NaN would pass through the clamp and has no usable integer value, so it is dropped, and
    // infinities with it. Rounding keeps the nearest percent: 0.456 becomes 46, not 45.
    if (std::isfinite(volume))
        _playback.set_volume(static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 100.0)));
}

bool MprisPlayerAdaptor::shuffle() const { return _playback.shuffle(); }

void MprisPlayerAdaptor::set_shuffle(bool on)
{
    // Writing the value already in force does not reach the controller.
    if (on != _playback.shuffle())
        _playback.set_shuffle(on);
}

void MprisPlayerAdaptor::set_loop_status(const QString& status)
{
    // The inverse of loop_status(). The comparison is case-sensitive, so "track" matches no
    // branch.
    if (status == QLatin1String("None"))
        _playback.set_repeat_mode(PlaybackController::RepeatMode::OFF);
    else if (status == QLatin1String("Track"))
        _playback.set_repeat_mode(PlaybackController::RepeatMode::ONE);
    else if (status == QLatin1String("Playlist"))
        _playback.set_repeat_mode(PlaybackController::RepeatMode::ALL);
}

QString MprisPlayerAdaptor::loop_status() const
{
    switch (_playback.repeat_mode()) {
    case PlaybackController::RepeatMode::ALL:
        return QStringLiteral("Playlist");
    case PlaybackController::RepeatMode::ONE:
        return QStringLiteral("Track");
    case PlaybackController::RepeatMode::OFF:
        break;
    }
    return QStringLiteral("None");
}

QString MprisPlayerAdaptor::playback_status() const { return _playback.playback_status(); }

void MprisPlayerAdaptor::Play()
{
    // The controller is driven by a toggle, so the status is checked first; without that, Play on
    // a playing track would pause it. Pause() has the opposite check.
    if (playback_status() != QLatin1String("Playing"))
        _playback.toggle_playback();
}

void MprisPlayerAdaptor::Pause()
{
    if (playback_status() == QLatin1String("Playing"))
        _playback.toggle_playback();
}

void MprisPlayerAdaptor::PlayPause() { _playback.toggle_playback(); }

void MprisPlayerAdaptor::Stop() { Pause(); }

void MprisPlayerAdaptor::Next() { _playback.play_next(); }

void MprisPlayerAdaptor::Previous() { _playback.play_previous(); }

void MprisPlayerAdaptor::Seek(qlonglong offset_us)
{
    // The division drops fractions of a millisecond. At 3000 ms an offset of -5000000 gives -2000,
    // which the next line raises to 0, the start of the track.
    const qint64 target = _playback.player().position() + offset_us / MICROSECONDS_PER_MS;
    _playback.seek(std::max<qint64>(0, target));
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& track, qlonglong position_us)
{
    // A request for a track that is no longer current is ignored, as the interface asks.
    if (track.path() != _track_id().path() || position_us < 0)
        return;
    _playback.seek(position_us / MICROSECONDS_PER_MS);
}

void MprisPlayerAdaptor::_set_status(const QString& status)
{
    // As _announced begins as "Stopped", a first "Stopped" from the controller is not sent either.
    if (status == _announced)
        return;
    _announced = status;
    // Metadata goes along because its length depends on whether a session is playing, so it can
    // change with the status.
    _announce({{QStringLiteral("PlaybackStatus"), status}, {QStringLiteral("Metadata"), metadata()}});
}

void MprisPlayerAdaptor::_announce(const QVariantMap& changed)
{
    // QtDBus does not send PropertiesChanged for adaptor properties by itself, so the message is
    // built by hand. The path must be the one MprisService registers, or clients would not connect
    // the signal with the player.
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/mpris/MediaPlayer2"),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The order is fixed by the D-Bus standard: interface name, changed values, then names of
    // properties whose values are not included. The last is empty because the values are sent.
    signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

} // namespace korvane
