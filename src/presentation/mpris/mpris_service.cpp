/*
 * Publishes the player on the session bus: the object is registered first and the name taken
 * second, so a client that sees the name appear finds the object behind it. A failure is logged
 * and leaves the bus name empty, and the destructor withdraws name and object only when a name was
 * kept.
 */
#include "presentation/mpris/mpris_service.h"

#include "presentation/mpris/mpris_player_adaptor.h"
#include "presentation/mpris/mpris_root_adaptor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLoggingCategory>

namespace korvane {
namespace {

Q_LOGGING_CATEGORY(lcMpris, "korvane.mpris")

} // namespace

MprisService::MprisService(PlaybackController& playback, QObject* parent) : QObject(parent)
{
    // QtDBus exports adaptors that are children of the registered object, so both must exist
    // before registerObject(). The parent also deletes them.
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(playback, this);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(lcMpris, "no session bus: media keys are not available");
        return;
    }
    if (!bus.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), this)) {
        qCWarning(lcMpris, "could not register the media player object");
        return;
    }
    // A second running copy takes a name of its own instead of failing.
    QString name = BUS_NAME_PREFIX + QStringLiteral("korvane");
    if (!bus.registerService(name)) {
        // Process 4242 would end its name in "korvane.instance4242".
        name += QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
        if (!bus.registerService(name)) {
            qCWarning(lcMpris, "could not take a media player bus name");
            return;
        }
    }
    _bus_name = name;
}

MprisService::~MprisService()
{
    if (!_bus_name.isEmpty()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(_bus_name);
        bus.unregisterObject(QStringLiteral("/org/mpris/MediaPlayer2"));
    }
}

} // namespace korvane
