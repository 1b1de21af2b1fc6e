#pragma once

#include <QObject>
#include <QString>

namespace korvane {

class PlaybackController;

// Puts the Media Library's playback on the session bus as an MPRIS 2 player, so media
// keys and the desktop's media controls drive it. Without a session bus the program runs
// on without them.
class MprisService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MprisService)

public:
    static inline const QString BUS_NAME_PREFIX = QStringLiteral("org.mpris.MediaPlayer2.");

    MprisService(PlaybackController& playback, QObject* parent = nullptr);
    ~MprisService() override;

    // The bus name taken, or empty when registration failed.
    const QString& bus_name() const { return _bus_name; }

private:
    QString _bus_name;
};

} // namespace korvane
