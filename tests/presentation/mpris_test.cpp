/*
 * Drives the player's desktop remote control over a real session bus, with the asking client and
 * the answering player in one thread. BusClient sends calls and property requests over its own
 * connection and turns the event loop until the reply is in. The first test plays a generated tone
 * from the media library page, compares the bus answers with the player and the transport bar,
 * then opens a second page to see the volume restored. The second follows the main window's bus
 * name from before it is shown until after it is destroyed. Both skip without a session bus and
 * close the container last.
 */
#include "app/container.h"
#include "application/runtime/worker_registry.h"
#include "application/services/media_library_service.h"
#include "fixtures/event_loop.h"
#include "fixtures/playback_media.h"
#include "fixtures/test_environment.h"
#include "presentation/main_window.h"
#include "presentation/media/playback_controller.h"
#include "presentation/media/playlist_panel.h"
#include "presentation/media/track_list_model.h"
#include "presentation/media/transport_bar.h"
#include "presentation/mpris/mpris_service.h"
#include "presentation/pages/media_library_page.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include <memory>

namespace korvane {
namespace {

using test::wait_until;

// The desktop's side: a connection of its own on the session bus, asking as any media
// widget would. Calls are asynchronous, so the player in this same thread can answer.
class BusClient {
public:
    // The connection name is fixed, so one client should live at a time: a second would share the
    // first one's connection, and whichever went first would drop the name for both.
    explicit BusClient(const QString& service)
        : _bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("mpris-test-client")))
        , _service(service)
    {
    }
    ~BusClient() { QDBusConnection::disconnectFromBus(QStringLiteral("mpris-test-client")); }

    // Sends one call and waits up to 10 seconds for its reply. A timeout fails the expectation but
    // does not end the test; the message returned is then of the invalid type, so a caller
    // comparing it with ReplyMessage fails as well.
    QDBusMessage call(const QString& interface, const QString& method, const QVariantList& args = {})
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(_service, QStringLiteral("/org/mpris/MediaPlayer2"), interface, method);
        message.setArguments(args);
        QDBusPendingCall pending = _bus.asyncCall(message);
        EXPECT_TRUE(wait_until([&] { return pending.isFinished(); }, 10000));
        return pending.reply();
    }

    // Reads through the standard Properties interface, so a property and a method call take the
    // same route through call(). An error reply fails the expectation with the bus's own message.
    QVariant property(const QString& interface, const QString& name)
    {
        const QDBusMessage reply =
            call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {interface, name});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // first() must not be called on an empty list. The invalid QVariant returned instead turns
        // into an empty string or zero at the caller, whose own comparison then reports the
        // problem.
        if (reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }

    QDBusMessage set_property(const QString& interface, const QString& name, const QVariant& value)
    {
        // Set takes its third argument as a D-Bus variant. Without the QDBusVariant wrapper a bool
        // or double would be sent as its bare type and the call would not match the method's
        // signature.
        return call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                    {interface, name, QVariant::fromValue(QDBusVariant(value))});
    }

private:
    QDBusConnection _bus;
    QString _service;
};

// Interface for playback calls and properties. Identity is asked of the root interface, which has
// the same name without the last part.
const QString PLAYER = QStringLiteral("org.mpris.MediaPlayer2.Player");

TEST(MprisTest, DesktopControlsSeeAndDriveThePlayback)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus: the ctest entry runs this under dbus-run-session";
    test::install_null_audio_device();
    const QString media = test::make_temp_dir(QStringLiteral("mpris-media"));
    const QString tone = test::make_tone_mp3(media, QStringLiteral("tone.mp3"), 8.0);
    const QString cover = QDir(media).filePath(QStringLiteral("cover.jpg"));
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // Stops here if the JPEG can't be written; otherwise the failure would only surface later as a
    // puzzling art URL.
    ASSERT_TRUE(picture.save(cover));

    AppContainer container(test::make_temp_dir(QStringLiteral("data")));
    MediaLibraryService& library = container.media_library_service();
    library.initialize();
    // The playlist comes first because the item is stored under its id. Both use the offline mode,
    // which is the section clicked below.
    const MediaPlaylist playlist = library.create_playlist(QStringLiteral("Mix"), MediaStorageMode::OFFLINE);
    MediaItem entry;
    entry.title = QStringLiteral("Night Drive");
    entry.channel = QStringLiteral("Loopback Band");
    entry.url = QStringLiteral("http://127.0.0.1:9/night");
    entry.filepath = tone;
    entry.thumbnail_path = cover;
    entry.duration = 8;
    library.add_item_to_playlist(entry, playlist.id, MediaStorageMode::OFFLINE);

    {
        MediaLibraryPage page(container);
        page.resize(1200, 800);
        page.show();
        // Declared after the page whose playback it refers to, and before the client, so that
        // leaving the scope destroys client, service and page in that order.
        MprisService mpris(page.playback());
        ASSERT_TRUE(mpris.bus_name().startsWith(MprisService::BUS_NAME_PREFIX)) << mpris.bus_name().toStdString();
        BusClient desktop(mpris.bus_name());
        EXPECT_EQ(desktop.property(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Identity")).toString(),
                  QStringLiteral("Korvane Toolkit"));
        EXPECT_EQ(desktop.property(PLAYER, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));

        QTest::mouseClick(page.section_button(LibrarySection::OFFLINE), Qt::LeftButton);
        PlaylistPanel* panel = page.playlist_panel(LibrarySection::OFFLINE);
        QListView* view = panel->track_view();
        // visualRect() is in viewport coordinates, so the click has to go to the viewport and not
        // to the list view itself. Row 0 is the one track added above.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(panel->model()->index(0)).center());
        ASSERT_TRUE(wait_until([&] { return page.playback().player().is_playing(); }, 15000));
        // The player's own state is awaited first, then the bus view of it. This condition makes a
        // bus call on each try, so it runs the event loop inside the outer wait.
        ASSERT_TRUE(wait_until([&] {
            return desktop.property(PLAYER, QStringLiteral("PlaybackStatus")).toString() == QLatin1String("Playing");
        }));

        const QVariant raw = desktop.property(PLAYER, QStringLiteral("Metadata"));
        // A map inside a variant arrives still marshalled as a QDBusArgument, because Qt does not
        // unpack container types by itself here. qdbus_cast does the unpacking.
        const auto metadata = qdbus_cast<QVariantMap>(raw.value<QDBusArgument>());
        EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), entry.title);
        EXPECT_EQ(metadata.value(QStringLiteral("xesam:artist")).toStringList(), QStringList{entry.channel});
        // The length is in microseconds: the 8 second tone gives 8 * 1,000,000 = 8,000,000. The
        // margin of 200,000 is 0.2 seconds, room for the encoded file being slightly longer or
        // shorter than asked.
        EXPECT_NEAR(metadata.value(QStringLiteral("mpris:length")).toLongLong(), 8'000'000, 200'000);
        EXPECT_EQ(metadata.value(QStringLiteral("mpris:artUrl")).toString(), QUrl::fromLocalFile(cover).toString());

        // The media key: PlayPause pauses, and again resumes.
        EXPECT_EQ(desktop.call(PLAYER, QStringLiteral("PlayPause")).type(), QDBusMessage::ReplyMessage);
        ASSERT_TRUE(wait_until([&] { return page.playback().player().is_paused(); }, 5000));
        EXPECT_EQ(desktop.property(PLAYER, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
        desktop.call(PLAYER, QStringLiteral("PlayPause"));
        ASSERT_TRUE(wait_until([&] { return page.playback().player().is_playing(); }, 5000));

        // Seek moves forward by the offset, in microseconds.
        const qint64 before = page.playback().player().position();
        desktop.call(PLAYER, QStringLiteral("Seek"), {QVariant::fromValue<qlonglong>(3'000'000)});
        // position() counts milliseconds, so the offset of 3,000,000 microseconds is 3000 here.
        // Asking for 2500 leaves half a second of slack for an imprecise landing; from 1000, the
        // position must reach at least 3500.
        EXPECT_TRUE(wait_until([&] { return page.playback().player().position() >= before + 2500; }, 5000));

        // The only track plays to its end: the desktop sees the player stop, not play on.
        page.playback().seek(7400);
        EXPECT_TRUE(wait_until(
            [&] {
                return desktop.property(PLAYER, QStringLiteral("PlaybackStatus")).toString()
                       == QLatin1String("Stopped");
            },
            5000));
        EXPECT_EQ(page.transport_bar()->title_label()->text(), entry.title);

        // Loop, shuffle and volume are the desktop's to set too, and the bar shows them.
        TransportBar* bar = page.transport_bar();
        struct LoopCase {
            const char* sent;
            const char* read_back;
            bool checked;
            const char* icon;
        };
        // The order matters, since the cases run against one player. The unknown value comes right
        // after "Track" so that keeping the old status can be told apart from falling back to
        // "None".
        const LoopCase loops[] = {
            {"Track", "Track", true, "repeat_one"},
            {"Sideways", "Track", true, "repeat_one"}, // not a loop status: nothing changes
            {"Playlist", "Playlist", true, "repeat"},
            {"None", "None", false, "repeat"},
        };
        for (const LoopCase& loop : loops) {
            SCOPED_TRACE(loop.sent);
            // The reply is not inspected, but set_property() waits for it, so the reads that
            // follow come after the player has handled the request.
            desktop.set_property(PLAYER, QStringLiteral("LoopStatus"), QString::fromLatin1(loop.sent));
            EXPECT_EQ(desktop.property(PLAYER, QStringLiteral("LoopStatus")).toString(),
                      QString::fromLatin1(loop.read_back));
            EXPECT_EQ(bar->repeat_button()->isChecked(), loop.checked);
            EXPECT_EQ(bar->repeat_button()->icon_name(), QString::fromLatin1(loop.icon));
        }
        desktop.set_property(PLAYER, QStringLiteral("Shuffle"), true);
        EXPECT_TRUE(page.playback().shuffle());
        EXPECT_TRUE(bar->shuffle_button()->isChecked());
        desktop.set_property(PLAYER, QStringLiteral("Volume"), 0.3);
        // The bus uses a fraction and the slider whole percent: 0.3 becomes 30, and reading it
        // back gives 0.3 again.
        EXPECT_EQ(bar->volume_slider()->value(), 30);
        EXPECT_DOUBLE_EQ(desktop.property(PLAYER, QStringLiteral("Volume")).toDouble(), 0.3);
        desktop.set_property(PLAYER, QStringLiteral("Volume"), 7.5); // above full: full
        EXPECT_EQ(bar->volume_slider()->value(), 100);
        // Moves away from the 100 just set, so the 30 expected of the next page can't be confused
        // with full volume.
        desktop.set_property(PLAYER, QStringLiteral("Volume"), 0.3);
        page.playback().shut_down();
    }
    {
        // The volume the user left is there at the next start.
        MediaLibraryPage page(container);
        EXPECT_EQ(page.transport_bar()->volume_slider()->value(), 30);
        EXPECT_EQ(container.settings_service().get().player_volume, 30);
    }
    // The container stays open until no worker is running, since closing it earlier could take it
    // away from one that is still finishing.
    EXPECT_TRUE(wait_until([] { return WorkerRegistry::instance().running_count() == 0; }, 30000));
    container.close();
}

// The player joins the bus only once the window has painted, so start-up never waits on
// the bus; from then on it is listed, stopped, without libVLC having been loaded.
TEST(MprisTest, WindowRegistersThePlayerAfterItsFirstPaint)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus: the ctest entry runs this under dbus-run-session";
    // Lists the bus names that begin with the player's prefix. Escaping makes the dots in it match
    // literally. Names from other processes count too, so the test needs a bus with no other such
    // player on it.
    const auto player_names = [] {
        QStringList names = QDBusConnection::sessionBus().interface()->registeredServiceNames().value();
        return names.filter(
            QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(MprisService::BUS_NAME_PREFIX)));
    };
    AppContainer container(test::make_temp_dir(QStringLiteral("data")));
    {
        MainWindow window(container);
        // Gives queued events a chance to run, so the check below shows that registration waits
        // for the window to be shown and not merely for the event loop.
        QCoreApplication::processEvents();
        EXPECT_FALSE(window.media_controls_registered());
        EXPECT_TRUE(player_names().isEmpty()) << player_names().join(QLatin1Char(' ')).toStdString();

        window.show();
        ASSERT_TRUE(wait_until([&] { return window.media_controls_registered(); }, 5000));
        const QStringList names = player_names();
        ASSERT_EQ(names.size(), 1);
        BusClient desktop(names.first());
        EXPECT_EQ(desktop.property(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Identity")).toString(),
                  QStringLiteral("Korvane Toolkit"));
        EXPECT_EQ(desktop.property(PLAYER, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
        auto* library = qobject_cast<MediaLibraryPage*>(window.page(QStringLiteral("media_library")));
        ASSERT_NE(library, nullptr);
        // Answering Identity and PlaybackStatus above must not have loaded the player either.
        EXPECT_FALSE(library->playback().player().loaded());
        window.close();
    }
    // The client and the window are both destroyed by now while the container is still open, so it
    // is the window's end that frees the name.
    EXPECT_TRUE(player_names().isEmpty()) << "the name is given back when the window goes";
    container.close();
}

} // namespace
} // namespace korvane
