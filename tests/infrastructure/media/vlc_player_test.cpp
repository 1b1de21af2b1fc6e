/*
 * Plays real media through VlcPlayer and judges it by the signals it sends and the values it
 * returns. The suite's set-up writes two short tones once, and the tests share them; each test
 * makes its own player. A Recorder has to be attached before play(), since some signals come while
 * that call is still running. Waiting on a condition that is false throughout serves as a fixed
 * delay, in which late or repeated signals can still arrive and be counted.
 */
#include "fixtures/event_loop.h"
#include "fixtures/media_site.h"
#include "fixtures/playback_media.h"
#include "fixtures/qt_printers.h"
#include "fixtures/test_environment.h"
#include "infrastructure/media/vlc_library.h"
#include "infrastructure/media/vlc_player.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QUrl>

#include <memory>

namespace korvane {
namespace {

using test::wait_until;

// Every signal of one player, in the order it came.
struct Recorder {
    // The spies connect here, so signals sent earlier are missed. A fresh Recorder for each case
    // therefore counts from zero even when the player is reused.
    explicit Recorder(VlcPlayer& player)
        : states(&player, &VlcPlayer::state_changed)
        , errors(&player, &VlcPlayer::error_occurred)
        , ends(&player, &VlcPlayer::end_reached)
        , starts(&player, &VlcPlayer::playback_started)
        , positions(&player, &VlcPlayer::position_changed)
        , durations(&player, &VlcPlayer::duration_changed)
    {
    }
    // Flattens the first argument of each state_changed into a plain list, so a whole sequence can
    // be compared with the STATE_ constants at once.
    QList<int> state_list() const
    {
        QList<int> out;
        for (const auto& args : states)
            out.append(args.at(0).toInt());
        return out;
    }
    QSignalSpy states;
    QSignalSpy errors;
    QSignalSpy ends;
    QSignalSpy starts;
    QSignalSpy positions;
    QSignalSpy durations;
};

class VlcPlayerTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, so the null audio device is in place before a
    // test creates a player.
    static void SetUpTestSuite()
    {
        test::install_null_audio_device();
        media_dir = test::make_temp_dir(QStringLiteral("player-media"));
        tone_2s = test::make_tone_mp3(media_dir, QStringLiteral("tone two.mp3"), 2.0);
        tone_6s = test::make_tone_mp3(media_dir, QStringLiteral("tone-six.mp3"), 6.0);
    }

    // Static because SetUpTestSuite() is static and fills them before a fixture object exists.
    static inline QString media_dir;
    static inline QString tone_2s;
    static inline QString tone_6s;
};

TEST_F(VlcPlayerTest, ConstructionDoesNotLoadLibvlc)
{
    VlcPlayer player;
    EXPECT_FALSE(player.loaded());
    EXPECT_EQ(player.position(), 0);
    EXPECT_FALSE(player.is_playing());
    EXPECT_FALSE(player.loaded()) << "queries must not load libVLC either";
    // available() is the call that loads the library, so it has to follow the checks that expect
    // loaded() to be false.
    EXPECT_TRUE(player.available()) << player.load_error().toStdString();
    EXPECT_TRUE(player.loaded());
}

// A local path, its file URL and a stream served over HTTP all start, report their
// length, and end exactly once.
TEST_F(VlcPlayerTest, PlaysEverySourceKindToItsEndOnce)
{
    struct Case {
        const char* name;
        QString source;
        qint64 expected_length_ms;
    };
    const Case cases[] = {
        {"local path with a space", tone_2s, 2000},
        {"file URL", QUrl::fromLocalFile(tone_2s).toString(), 2000},
        {"loopback HTTP stream", test::MediaSite::instance().audio_m4a_url(), 6000},
    };
    // One player takes the cases in turn, so the second and third also show that play() works
    // after an earlier playback has ended.
    VlcPlayer player;
    player.set_audio_only(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder seen(player);
        ASSERT_TRUE(player.play(c.source));
        // No wait comes before this check: play() reports both states before it returns, and the
        // stop comes first even on a player that has not played yet.
        EXPECT_EQ(seen.state_list(), QList<int>({VlcPlayer::STATE_STOPPED, VlcPlayer::STATE_PLAYING}));
        EXPECT_TRUE(player.current_source().startsWith(
            c.source.startsWith(QStringLiteral("http")) ? QStringLiteral("http://") : QStringLiteral("file://")))
            << player.current_source().toStdString();
        ASSERT_TRUE(wait_until([&] { return seen.ends.count() > 0; }, 15000));
        EXPECT_EQ(seen.starts.count(), 1);
        EXPECT_TRUE(seen.errors.isEmpty()) << seen.errors.value(0).value(0).toString().toStdString();
        ASSERT_FALSE(seen.durations.isEmpty());
        EXPECT_NEAR(seen.durations.last().at(0).toLongLong(), c.expected_length_ms, 150);
        // Positions rise while it plays.
        ASSERT_GE(seen.positions.count(), 3);
        // At least three reports are assured above, so this index is 1 or more and never compares
        // the first report with itself.
        EXPECT_GT(seen.positions.at(seen.positions.count() - 2).at(0).toLongLong(),
                  seen.positions.at(0).at(0).toLongLong());
        // The end state lasts; it is reported once all the same.
        wait_until([] { return false; }, 700);
        EXPECT_EQ(seen.ends.count(), 1);
    }
}

TEST_F(VlcPlayerTest, PauseHoldsThePositionWhileStillReportingIt)
{
    VlcPlayer player;
    player.set_audio_only(true);
    Recorder seen(player);
    ASSERT_TRUE(player.play(tone_6s));
    // Playing past 500 ms first gives a held position that is clearly not the start.
    ASSERT_TRUE(wait_until([&] { return player.position() > 500; }));
    player.pause();
    EXPECT_EQ(seen.state_list().last(), VlcPlayer::STATE_PAUSED);
    // The paused signal came from the pause() call itself, while is_paused() may take a moment to
    // follow, so it is polled.
    ASSERT_TRUE(wait_until([&] { return player.is_paused(); }, 3000));
    EXPECT_FALSE(player.is_playing());
    const qint64 held = player.position();
    const int reports_before = seen.positions.count();
    wait_until([] { return false; }, 800);
    EXPECT_GE(seen.positions.count() - reports_before, 2) << "positions go on while paused";
    // The 50 ms allow for a little drift; playback that had gone on would have added about 800.
    EXPECT_LE(player.position() - held, 50);

    player.resume();
    EXPECT_EQ(seen.state_list().last(), VlcPlayer::STATE_PLAYING);
    EXPECT_TRUE(wait_until([&] { return player.position() > held + 400; }, 3000));
    EXPECT_EQ(seen.ends.count(), 0);
}

TEST_F(VlcPlayerTest, SeekAndStartPositionMoveTheTime)
{
    VlcPlayer player;
    player.set_audio_only(true);
    ASSERT_TRUE(player.play(tone_6s));
    ASSERT_TRUE(wait_until([&] { return player.is_playing() && player.position() > 0; }));
    player.set_position(4000);
    // Playing on from near zero would take about four seconds to get here, so reaching 4000 within
    // three shows that the seek worked.
    EXPECT_TRUE(wait_until([&] { return player.position() >= 4000; }, 3000)) << player.position();

    // A start position is applied once the input is open.
    ASSERT_TRUE(player.play(tone_6s, 3000));
    EXPECT_TRUE(wait_until([&] { return player.position() >= 3000; }, 3000)) << player.position();
}

// The start position of a playback that was replaced or stopped within its 500 ms must not
// land on the next one.
TEST_F(VlcPlayerTest, ReplacedPlaybackLosesItsPendingStartPosition)
{
    VlcPlayer player;
    player.set_audio_only(true);
    for (const bool stop_between : {false, true}) {
        SCOPED_TRACE(stop_between ? "stopped" : "replaced");
        ASSERT_TRUE(player.play(tone_6s, 4000));
        const auto first_generation = player.play_generation();
        // 100 ms is well inside the 500, so the first start position is still pending when its
        // playback is replaced or stopped.
        wait_until([] { return false; }, 100);
        if (stop_between)
            player.stop();
        ASSERT_TRUE(player.play(tone_6s));
        // Both rounds expect a step of one: play() raises the generation, and a stop() in between
        // leaves it alone.
        EXPECT_EQ(player.play_generation(), first_generation + 1);
        ASSERT_TRUE(wait_until([&] { return player.position() > 0; }));
        wait_until([] { return false; }, 900);
        // After the waits an unmoved playback is at about one second, while the old start position
        // would have put it at 4000 or beyond.
        EXPECT_LT(player.position(), 2500) << "the old start position was applied";
    }
}

TEST_F(VlcPlayerTest, StopNeverReportsAnEnd)
{
    VlcPlayer player;
    player.set_audio_only(true);
    Recorder seen(player);
    ASSERT_TRUE(player.play(tone_2s));
    ASSERT_TRUE(wait_until([&] { return seen.starts.count() == 1; }));
    player.stop();
    EXPECT_EQ(seen.state_list().last(), VlcPlayer::STATE_STOPPED);
    EXPECT_TRUE(player.current_source().isEmpty());
    const int positions_at_stop = seen.positions.count();
    // Longer than the 2 s tone, so an end would have come by now had the playback run on.
    wait_until([] { return false; }, 2500);
    EXPECT_EQ(seen.ends.count(), 0);
    EXPECT_EQ(seen.positions.count(), positions_at_stop) << "polling goes on after stop";
}

TEST_F(VlcPlayerTest, VolumeAndRateAreClamped)
{
    VlcPlayer player;
    player.set_audio_only(true);
    ASSERT_TRUE(player.play(tone_6s));
    ASSERT_TRUE(wait_until([&] { return player.is_playing(); }));
    // Volume is held to 0 to 100: 150 becomes 100, -5 becomes 0, and 42 passes unchanged. It is
    // polled because the new value may take a moment to read back.
    const struct {
        int asked;
        int expected;
    } volumes[] = {{150, 100}, {-5, 0}, {42, 42}};
    for (const auto& v : volumes) {
        player.set_volume(v.asked);
        EXPECT_TRUE(wait_until([&] { return player.volume() == v.expected; }, 2000))
            << v.asked << " gave " << player.volume();
    }
    // Rates are held to 0.25 to 4.0, so 8.0 gives 4.0 and 0.1 gives 0.25. The new rate reads back
    // at once, with no wait.
    const struct {
        double asked;
        double expected;
    } rates[] = {{8.0, 4.0}, {0.1, 0.25}, {1.5, 1.5}};
    for (const auto& r : rates) {
        player.set_rate(r.asked);
        EXPECT_DOUBLE_EQ(player.rate(), r.expected) << r.asked;
    }
}

TEST_F(VlcPlayerTest, BadSourcesGiveTheirErrorText)
{
    const QString garbage =
        test::write_file(QDir(media_dir).filePath(QStringLiteral("garbage.mp3")), QByteArray(4096, '\x01'));
    struct Case {
        const char* name;
        QString source;
        // A blank source is refused by play() itself. The others are accepted, and their failure
        // arrives later as a signal.
        bool play_returns;
        QString error;
    };
    const Case cases[] = {
        {"blank", QStringLiteral("   "), false, QStringLiteral("Empty media source.")},
        {"missing file", QDir(media_dir).filePath(QStringLiteral("gone.mp3")), true, VlcPlayer::PLAYBACK_ERROR_MESSAGE},
        {"refused by the server", test::MediaSite::instance().missing_url(), true, VlcPlayer::PLAYBACK_ERROR_MESSAGE},
        {"not media", garbage, true, VlcPlayer::PLAYBACK_ERROR_MESSAGE},
    };
    VlcPlayer player;
    player.set_audio_only(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder seen(player);
        EXPECT_EQ(player.play(c.source), c.play_returns);
        ASSERT_TRUE(wait_until([&] { return !seen.errors.isEmpty(); }, 8000));
        // Leaves time for a second report of the same failure, which the count below would catch.
        wait_until([] { return false; }, 600);
        ASSERT_EQ(seen.errors.count(), 1) << "the error state is reported once";
        EXPECT_EQ(seen.errors.at(0).at(0).toString(), c.error);
        EXPECT_EQ(seen.ends.count(), 0);
    }
}

TEST_F(VlcPlayerTest, DestroyingWhilePlayingEndsCleanly)
{
    for (const QString& source : {tone_6s, test::MediaSite::instance().noise_url()}) {
        SCOPED_TRACE(source.toStdString());
        auto player = std::make_unique<VlcPlayer>();
        player->set_audio_only(true);
        // With a start position given, that seek may still be outstanding when the player is
        // destroyed.
        ASSERT_TRUE(player->play(source, 1000));
        ASSERT_TRUE(wait_until([&] { return player->is_playing(); }));
        QElapsedTimer clock;
        clock.start();
        player.reset();
        // A hang would show as a test time-out; a crash as a dead test process.
        EXPECT_LT(clock.elapsed(), 5000);
        // Keeps events running after the player is gone, so that a late callback or timer still
        // aimed at it would show up here.
        wait_until([] { return false; }, 700);
    }
}

TEST_F(VlcPlayerTest, MissingLibvlcLeavesThePlayerUnavailable)
{
    const QString empty = test::make_temp_dir(QStringLiteral("no-vlc"));
    // Has to be set before available(), which does the loading, and is unset straight after so
    // that later tests find the real library.
    qputenv(vlc::LIBRARY_DIR_VARIABLE, empty.toUtf8());
    VlcPlayer player;
    const bool available = player.available();
    qunsetenv(vlc::LIBRARY_DIR_VARIABLE);
    EXPECT_FALSE(available);
    EXPECT_FALSE(player.load_error().isEmpty());

    Recorder seen(player);
    // The variable is already unset here, yet play() still fails: the player keeps the outcome of
    // its first attempt to load.
    EXPECT_FALSE(player.play(tone_2s));
    ASSERT_EQ(seen.errors.count(), 1);
    EXPECT_EQ(seen.errors.at(0).at(0).toString(), VlcPlayer::UNAVAILABLE_MESSAGE);
    player.pause();
    player.resume();
    player.stop();
    player.set_volume(50);
    // Neither the refused play() nor the calls after it report a state when there is no library.
    EXPECT_TRUE(seen.states.isEmpty());
    EXPECT_FALSE(player.is_playing());
    EXPECT_EQ(player.duration(), 0);
    EXPECT_TRUE(player.current_source().isEmpty());
}

} // namespace
} // namespace korvane
