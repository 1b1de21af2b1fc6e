#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QVariantMap>

namespace korvane {

class PlaybackController;

// org.mpris.MediaPlayer2.Player over the Media Library's playback: the desktop's media
// keys and widgets play, pause, skip and seek, and read what plays. Times are in
// microseconds, as the interface wants them.
class MprisPlayerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playback_status)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(double MinimumRate READ minimum_rate)
    Q_PROPERTY(double MaximumRate READ maximum_rate)
    Q_PROPERTY(double Volume READ volume WRITE set_volume)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE set_shuffle)
    Q_PROPERTY(QString LoopStatus READ loop_status WRITE set_loop_status)
    Q_PROPERTY(bool CanGoNext READ can_control)
    Q_PROPERTY(bool CanGoPrevious READ can_control)
    Q_PROPERTY(bool CanPlay READ can_control)
    Q_PROPERTY(bool CanPause READ can_control)
    Q_PROPERTY(bool CanSeek READ can_control)
    Q_PROPERTY(bool CanControl READ can_control)

public:
    MprisPlayerAdaptor(PlaybackController& playback, QObject* parent);

    QString playback_status() const;
    QVariantMap metadata() const;
    qlonglong position() const;
    double rate() const { return 1.0; }
    double minimum_rate() const { return 0.25; }
    double maximum_rate() const { return 4.0; }
    double volume() const;
    // Below 0 is 0; above 1 (which the interface allows) is full volume, as far as ours goes.
    void set_volume(double volume);
    bool shuffle() const;
    void set_shuffle(bool on);
    QString loop_status() const;
    // "None", "Track" or "Playlist"; any other text changes nothing.
    void set_loop_status(const QString& status);
    bool can_control() const { return true; }

public Q_SLOTS: // NOLINT
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next();
    void Previous();
    void Seek(qlonglong offset_us);
    void SetPosition(const QDBusObjectPath& track, qlonglong position_us);
    void OpenUri(const QString&) {}

Q_SIGNALS:
    void Seeked(qlonglong position_us);

private:
    void _set_status(const QString& status);
    void _announce(const QVariantMap& changed);
    QDBusObjectPath _track_id() const;

    PlaybackController& _playback;
    // The status last announced, so PropertiesChanged goes out once per change.
    QString _announced = QStringLiteral("Stopped");
};

} // namespace korvane
