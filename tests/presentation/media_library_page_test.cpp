/*
 * Drives the media library page the way a user does, with mouse, key and drop events, then checks
 * the labels, track lists, player state and stored positions that result. Generated tones play
 * through libVLC, so playback runs in real time and results that take a while are polled with
 * wait_until. The usual path is add_local, make_page, show_offline, click_row and then playing.
 * Local tracks go into the playlist before the page is built, and an expected dialog gets its
 * answer armed before the action that opens it.
 */
#include "app/container.h"
#include "application/runtime/worker_registry.h"
#include "application/services/media_library_service.h"
#include "fixtures/event_loop.h"
#include "fixtures/media_site.h"
#include "fixtures/modal_answer.h"
#include "fixtures/playback_media.h"
#include "fixtures/test_environment.h"
#include "infrastructure/media/vlc_library.h"
#include "presentation/media/now_playing_queue_panel.h"
#include "presentation/media/playback_controller.h"
#include "presentation/media/playlist_panel.h"
#include "presentation/media/track_list_model.h"
#include "presentation/media/track_row_delegate.h"
#include "presentation/media/transport_bar.h"
#include "presentation/pages/media_library_page.h"
#include "presentation/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QTest>
#include <QUrl>

#include <memory>

namespace korvane {
namespace {

using test::wait_until;

// The tone files are made once for the suite, while the container, its offline playlist and the
// page belong to a single test. A test builds the page itself, because several have to prepare the
// library, a file or the environment first.
class MediaLibraryPageTest : public ::testing::Test {
protected:
    // The lengths matter to the tests: 1.2 s is short enough to let a track run out on its own,
    // and 9 s leaves about 3 s to play after a seek to 6000 ms.
    static void SetUpTestSuite()
    {
        test::install_null_audio_device();
        media_dir = test::make_temp_dir(QStringLiteral("page-media"));
        for (const char* name : {"Alpha", "Bravo", "Charlie", "Delta"})
            tones.append(test::make_tone_mp3(media_dir, QString::fromLatin1(name) + QStringLiteral(".mp3"), 1.2));
        long_tone = test::make_tone_mp3(media_dir, QStringLiteral("Long.mp3"), 9.0);
    }

    void SetUp() override
    {
        // Has to come first, since library() reaches the service through the container. The
        // playlist made last is the one add_local fills.
        container = std::make_unique<AppContainer>(test::make_temp_dir(QStringLiteral("data")));
        library().initialize();
        playlist = library().create_playlist(QStringLiteral("Mix"), MediaStorageMode::OFFLINE);
    }

    void TearDown() override
    {
        // The page holds a reference to the container, so it is destroyed while the container is
        // still there.
        page.reset();
        // Workers may outlast the page and have to be finished before the container closes. A
        // timeout is recorded with EXPECT, so the remaining steps still run.
        EXPECT_TRUE(wait_until([] { return WorkerRegistry::instance().running_count() == 0; }, 30000));
        // No event loop returns here to deliver pending deleteLater() calls, so they are flushed
        // by hand before the container closes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        container->close();
    }

    MediaLibraryService& library() { return container->media_library_service(); }

    // Stores a playlist entry for a file already on disk and returns the item as the service gives
    // it back, whose id is needed to look up its saved position. The title also makes the URL
    // differ from entry to entry, and the channel is what the transport bar shows as artist.
    MediaItem add_local(const QString& title, const QString& file)
    {
        MediaItem item;
        item.title = title;
        item.channel = QStringLiteral("Test Channel");
        item.url = QStringLiteral("http://127.0.0.1:9/%1").arg(title);
        item.filepath = file;
        // A nominal value whatever the file: the 9-second tone is entered as 1 second too, so a
        // test that needs the true length has to wait for the player to supply it.
        item.duration = 1;
        return library().add_item_to_playlist(item, playlist.id, MediaStorageMode::OFFLINE).item;
    }

    // The page is given a size and shown because the clicks are aimed at laid-out rows and
    // buttons. To replace a page, reset it first: make_unique builds the new one before the
    // assignment destroys the old, and both would exist for a moment.
    void make_page()
    {
        page = std::make_unique<MediaLibraryPage>(*container);
        page->resize(1200, 800);
        page->show();
    }

    // Looked up through the page on each call, so it stays right after a test has rebuilt the
    // page. A pointer kept from before would not.
    PlaylistPanel* offline() const { return page->playlist_panel(LibrarySection::OFFLINE); }

    void show_offline() { QTest::mouseClick(page->section_button(LibrarySection::OFFLINE), Qt::LeftButton); }

    // Sends the click to the viewport, since visualRect() gives viewport coordinates and an item
    // view takes its mouse events there. A row outside the model has an empty rectangle and fails
    // the assertion, but ASSERT_TRUE leaves this helper only: the calling test goes on with its
    // next statement.
    void click_row(int row)
    {
        QListView* view = offline()->track_view();
        const QRect rect = view->visualRect(offline()->model()->index(row));
        ASSERT_TRUE(rect.isValid());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Read from the label rather than the controller, so the checks cover what the user sees.
    QString title() const { return page->transport_bar()->title_label()->text(); }

    // Waits for the track to be playing in the player (not merely resolving).
    bool playing(const QString& expected_title, int timeout_ms = 15000)
    {
        return wait_until(
            [&] {
                // All three must hold in the same poll. The title alone says nothing about sound,
                // and a running player alone could still be on the previous track.
                return title() == expected_title && page->playback().is_playing_session()
                       && page->playback().player().is_playing();
            },
            timeout_ms);
    }

    static inline QString media_dir;
    // In the order of the names above: tones[0] is Alpha and tones[3] is Delta.
    static inline QStringList tones;
    static inline QString long_tone;
    // Declared before the page, so that reverse destruction order also drops the page first.
    std::unique_ptr<AppContainer> container;
    std::unique_ptr<MediaLibraryPage> page;
    MediaPlaylist playlist;
};

// One continuous run in which every step starts from the state the last one left, so the order
// cannot be changed freely. The repeat button goes from off to all, to one track and back to off.
TEST_F(MediaLibraryPageTest, PlaylistPlaysThroughWithTheTransportBar)
{
    add_local(QStringLiteral("Alpha"), tones[0]);
    add_local(QStringLiteral("Bravo"), tones[1]);
    add_local(QStringLiteral("Charlie"), tones[2]);
    make_page();
    EXPECT_FALSE(page->playback().player().loaded()) << "libVLC is loaded by the first playback only";
    show_offline();
    ASSERT_EQ(offline()->model()->rowCount(), 3);
    EXPECT_EQ(page->status_label()->text(), QStringLiteral("3 track(s)"));

    // A double-click starts the track once; its second click does not start it over.
    const auto before_start = page->playback().playback_session();
    QListView* view = offline()->track_view();
    const QPoint centre = view->visualRect(offline()->model()->index(0)).center();
    // The events of a real double-click; QTest's own sends the double-click event alone.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, centre);
    ASSERT_TRUE(playing(QStringLiteral("Alpha")));
    // The session number grows with each start, so exactly one more shows that the two clicks led
    // to a single start.
    EXPECT_EQ(page->playback().playback_session(), before_start + 1);
    TransportBar* bar = page->transport_bar();
    EXPECT_EQ(bar->artist_label()->text(), QStringLiteral("Test Channel"));
    EXPECT_TRUE(bar->shows_playing());
    EXPECT_EQ(bar->play_button()->icon_name(), QStringLiteral("pause"));
    EXPECT_TRUE(offline()->model()->index(0).data(TrackListModel::PlayingRole).toBool());
    EXPECT_FALSE(offline()->model()->index(1).data(TrackListModel::PlayingRole).toBool());

    // The end of a track starts the next one, and the mark follows.
    ASSERT_TRUE(playing(QStringLiteral("Bravo")));
    EXPECT_TRUE(offline()->model()->index(1).data(TrackListModel::PlayingRole).toBool());
    QTest::mouseClick(bar->next_button(), Qt::LeftButton);
    ASSERT_TRUE(playing(QStringLiteral("Charlie")));

    // Next on the last track does nothing while repeat is off; the end of it stops.
    QTest::mouseClick(bar->next_button(), Qt::LeftButton);
    // Indexes count from 0, so 2 is Charlie, the last of three.
    EXPECT_EQ(page->playback().playback_index(), 2);
    ASSERT_TRUE(wait_until([&] { return !bar->shows_playing(); }));
    // A condition that never holds turns wait_until into a plain pause, and its result is ignored.
    // The 800 ms give an unwanted wrap to Alpha time to show up.
    wait_until([] { return false; }, 800);
    EXPECT_EQ(title(), QStringLiteral("Charlie"));
    EXPECT_FALSE(page->playback().player().is_playing());

    // Repeat all: Next wraps to the first track; previous on the first restarts it.
    EXPECT_FALSE(bar->repeat_button()->isChecked());
    EXPECT_EQ(bar->repeat_button()->toolTip(), QStringLiteral("Repeat: off"));
    QTest::mouseClick(bar->repeat_button(), Qt::LeftButton);
    EXPECT_TRUE(bar->repeat_button()->isChecked());
    EXPECT_EQ(bar->repeat_button()->icon_name(), QStringLiteral("repeat"));
    EXPECT_EQ(bar->repeat_button()->toolTip(), QStringLiteral("Repeat: all"));
    QTest::mouseClick(bar->next_button(), Qt::LeftButton);
    ASSERT_TRUE(playing(QStringLiteral("Alpha")));
    // Alpha is the title before and after the restart, so only a higher session number can tell
    // the two apart.
    const auto session = page->playback().playback_session();
    QTest::mouseClick(bar->previous_button(), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return page->playback().playback_session() > session; }));
    ASSERT_TRUE(playing(QStringLiteral("Alpha")));

    // Repeat one: the end of a track plays it again.
    QTest::mouseClick(bar->repeat_button(), Qt::LeftButton);
    EXPECT_EQ(page->playback().repeat_mode(), PlaybackController::RepeatMode::ONE);
    // A click on a checked button would uncheck it: the button shows the mode, not the click.
    EXPECT_TRUE(bar->repeat_button()->isChecked());
    EXPECT_EQ(bar->repeat_button()->icon_name(), QStringLiteral("repeat_one"));
    EXPECT_EQ(bar->repeat_button()->toolTip(), QStringLiteral("Repeat: one track"));
    // Again the title cannot show the repeat. The 1.2 s tone runs out well within the 10 s
    // allowed, and the number then has to rise without any click.
    const auto before_end = page->playback().playback_session();
    ASSERT_TRUE(wait_until([&] { return page->playback().playback_session() > before_end; }, 10000));
    ASSERT_TRUE(playing(QStringLiteral("Alpha")));

    // Repeat all at the end of the last track starts the first again.
    QTest::mouseClick(bar->repeat_button(), Qt::LeftButton); // off
    EXPECT_FALSE(bar->repeat_button()->isChecked());
    EXPECT_EQ(bar->repeat_button()->icon_name(), QStringLiteral("repeat"));
    QTest::mouseClick(bar->repeat_button(), Qt::LeftButton); // all
    // Row 2 is the last one, so the end of this track is the wrap itself: Alpha has to follow
    // without Next being pressed.
    click_row(2);
    ASSERT_TRUE(playing(QStringLiteral("Charlie")));
    ASSERT_TRUE(playing(QStringLiteral("Alpha")));
}

// Records the title at each start and expects four different ones, beginning with the clicked row,
// and then silence.
TEST_F(MediaLibraryPageTest, ShuffleVisitsEveryTrackOnceThenStops)
{
    const QStringList names{QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie"),
                            QStringLiteral("Delta")};
    for (int i = 0; i < names.size(); ++i)
        add_local(names[i], tones[i]);
    make_page();
    show_offline();
    // Switched on before the first track starts, so the whole round is played under shuffle.
    QTest::mouseClick(page->transport_bar()->shuffle_button(), Qt::LeftButton);
    EXPECT_TRUE(page->transport_bar()->shuffle_button()->isChecked());
    EXPECT_EQ(page->transport_bar()->shuffle_button()->toolTip(), QStringLiteral("Shuffle: on"));

    QStringList heard;
    // The title is read when the signal arrives, so the label must already name the new track by
    // then. With the page as context object, the connection ends when the page is destroyed.
    QObject::connect(&page->playback().player(), &VlcPlayer::playback_started, page.get(),
                     [&] { heard.append(title()); });
    click_row(1);
    ASSERT_TRUE(wait_until([&] { return heard.size() == 4; }, 30000)) << heard.join(QLatin1Char(',')).toStdString();
    // The set drops duplicates: Bravo, Delta, Bravo, Alpha would be four starts but only three
    // names.
    EXPECT_EQ(QSet<QString>(heard.begin(), heard.end()).size(), 4) << heard.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(heard.first(), QStringLiteral("Bravo"));
    ASSERT_TRUE(wait_until([&] { return !page->transport_bar()->shows_playing(); }));
    // Leaves time for a fifth start to be recorded, should there be one.
    wait_until([] { return false; }, 1500);
    EXPECT_EQ(heard.size(), 4) << "shuffle without repeat stops after one round";
}

// The player counts in milliseconds and the library stores seconds, so a seek to 6000 has to be
// saved as 6.0 or a little more.
TEST_F(MediaLibraryPageTest, PositionIsSavedOnPauseAndResumedUntilTheTrackIsPlayedToItsEnd)
{
    const MediaItem long_item = add_local(QStringLiteral("Long"), long_tone);
    add_local(QStringLiteral("Alpha"), tones[0]);
    make_page();
    show_offline();
    click_row(0);
    ASSERT_TRUE(playing(QStringLiteral("Long")));
    page->playback().seek(6000);
    ASSERT_TRUE(wait_until([&] { return page->playback().player().position() >= 6000; }));

    // Space pauses, and the pause writes the position at once.
    QTest::keyClick(offline()->track_view(), Qt::Key_Space);
    ASSERT_TRUE(wait_until([&] { return page->playback().player().is_paused(); }, 3000));
    EXPECT_FALSE(page->transport_bar()->shows_playing());
    // The row's badge follows the player: paused, not still "Playing".
    ASSERT_TRUE(wait_until([&] { return offline()->model()->index(0).data(TrackListModel::PausedRole).toBool(); }));
    // Read without waiting again, once the row shows the pause. The upper bound of 7.5 allows 1.5
    // s of playing between the seek and the pause.
    const double saved = library().get_playback_position(long_item.id);
    EXPECT_GE(saved, 6.0);
    EXPECT_LT(saved, 7.5);

    // Clicking the current track's row again resumes from there.
    click_row(0);
    ASSERT_TRUE(playing(QStringLiteral("Long")));
    ASSERT_TRUE(wait_until([&] { return page->playback().player().position() > 0; }));
    // Gives the jump to the saved position time to show in what the player reports. A track
    // started from 0 would be near 800 ms by now, far below the 5800 expected, while a resume
    // landing up to 200 ms before 6000 still passes.
    wait_until([] { return false; }, 800);
    EXPECT_GE(page->playback().player().position(), 5800);

    // Another track in between, then back: it resumes where it was left.
    click_row(1);
    ASSERT_TRUE(playing(QStringLiteral("Alpha")));
    click_row(0);
    ASSERT_TRUE(playing(QStringLiteral("Long")));
    ASSERT_TRUE(wait_until([&] { return page->playback().player().position() > 0; }));
    wait_until([] { return false; }, 800);
    EXPECT_GE(page->playback().player().position(), 5800);

    // And after a restart of the program, too.
    page.reset();
    // Only the page is new. The container and its library live on, so the position has to come
    // from what the library holds and not from anything the old page remembered.
    make_page();
    show_offline();
    click_row(0);
    ASSERT_TRUE(playing(QStringLiteral("Long")));
    ASSERT_TRUE(wait_until([&] { return page->playback().player().position() > 0; }));
    wait_until([] { return false; }, 800);
    EXPECT_GE(page->playback().player().position(), 5800);

    // Played to its end, it starts from the beginning the next time.
    EXPECT_TRUE(wait_until([&] { return library().get_playback_position(long_item.id) == 0.0; }, 10000));
    click_row(0);
    ASSERT_TRUE(playing(QStringLiteral("Long")));
    ASSERT_TRUE(wait_until([&] { return page->playback().player().position() > 0; }));
    // Checked at the first position above 0, without the pause used earlier: a fresh start is
    // still under 3000 then, while a resume would be near 6000.
    EXPECT_LT(page->playback().player().position(), 3000);
}

TEST_F(MediaLibraryPageTest, AClickOnTheSeekBarJumpsThere)
{
    // The program's style, as it starts with: a click on a groove sets the value there
    // instead of stepping toward it.
    theme::install_style();
    add_local(QStringLiteral("Long"), long_tone);
    make_page();
    show_offline();
    click_row(0);
    ASSERT_TRUE(playing(QStringLiteral("Long")));
    QSlider* slider = page->transport_bar()->progress_slider();
    // The slider needs the real length before a click on it means anything. The stored duration is
    // only 1 second, so a maximum above 8000 shows that the player's 9000 ms has arrived.
    ASSERT_TRUE(wait_until([&] { return slider->maximum() > 8000; }));
    // Three quarters of 9000 ms is 6750 ms, and the check for 5500 leaves room for the slider's
    // margins. Multiplying before dividing keeps the integer result exact: a width of 402 gives
    // 1206 / 4 = 301.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, slider->height() / 2));
    EXPECT_TRUE(wait_until([&] { return page->playback().player().position() >= 5500; }, 5000))
        << "at " << page->playback().player().position() << " ms of 9000";
}

TEST_F(MediaLibraryPageTest, LocalFilesDroppedOnTheListAreAddedWithTheirTagsAndOddOnesNamed)
{
    // The file name differs from the tag, so a row called "Night Drive" can only have got its
    // title from the tag.
    const QString tagged = test::make_tone_mp3(media_dir, QStringLiteral("t01.mp3"), 2.0, QStringLiteral("Night Drive"),
                                               QStringLiteral("Loopback Band"));
    // Has the right extension but the wrong content, so judging by the name alone would let it in.
    const QString odd = test::write_file(QDir(media_dir).filePath(QStringLiteral("readme.mp3")), "not audio");
    make_page();
    show_offline();
    ASSERT_NE(offline()->add_files_button(), nullptr);
    EXPECT_EQ(page->playlist_panel(LibrarySection::ONLINE)->add_files_button(), nullptr);

    // What a file manager's drag carries: file URLs, dropped on the track list.
    QMimeData data;
    // Both files travel in one drop: the bad one must be reported without keeping the good one
    // out.
    data.setUrls({QUrl::fromLocalFile(tagged), QUrl::fromLocalFile(odd)});
    QWidget* viewport = offline()->track_view()->viewport();
    const QPoint at = viewport->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // Armed before the drop, because the dialog has to be answered while it is open.
    auto seen = test::answer_next_modal(test::press(QStringLiteral("OK")));
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    // The dialog need not be up when sendEvent() returns, so its appearance is polled.
    ASSERT_TRUE(wait_until([&] { return seen->shown; }, 15000));
    EXPECT_EQ(seen->title, QStringLiteral("Add Files"));
    EXPECT_TRUE(seen->text.contains(QStringLiteral("Not an audio or video file: ") + odd)) << seen->text.toStdString();
    ASSERT_EQ(offline()->model()->rowCount(), 1);
    EXPECT_EQ(offline()->model()->item(0).title, QStringLiteral("Night Drive"));
    EXPECT_EQ(offline()->model()->index(0).data(TrackListModel::SubtitleRole).toString(),
              QStringLiteral("Loopback Band"));
    EXPECT_EQ(page->status_label()->text(), QStringLiteral("Added 1 file(s)"));

    // A drag of web links is not a drop of files.
    QMimeData links;
    links.setUrls({QUrl(QStringLiteral("https://example.com/a.mp3"))});
    QDragEnterEvent refused(at, Qt::CopyAction, &links, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST_F(MediaLibraryPageTest, AddFilesWithoutAPlaylistSaysSoBeforeAnyFileIsChosen)
{
    // Removes the playlist that SetUp made, which leaves the combo box without a current entry.
    library().delete_playlist(playlist.id);
    make_page();
    show_offline();
    ASSERT_FALSE(offline()->playlist_combo()->currentData().isValid());
    auto seen = test::answer_next_modal(test::press(QStringLiteral("OK")));
    QTest::mouseClick(offline()->add_files_button(), Qt::LeftButton);
    // The first dialog to appear must be this message. A file chooser coming first would carry
    // another title.
    ASSERT_TRUE(wait_until([&] { return seen->shown; }));
    EXPECT_EQ(seen->title, QStringLiteral("Playlist"));
    EXPECT_EQ(seen->text, QStringLiteral("Create or select a playlist first."));
}

TEST_F(MediaLibraryPageTest, UnplayableFileShowsThePlayersError)
{
    // Goes into the playlist through the service rather than a drop, so the bad content is first
    // met when the row is played.
    const QString garbage =
        test::write_file(QDir(media_dir).filePath(QStringLiteral("broken.mp3")), QByteArray(4096, '\x01'));
    add_local(QStringLiteral("Broken"), garbage);
    make_page();
    show_offline();
    auto seen = test::answer_next_modal(test::press(QStringLiteral("OK")));
    click_row(0);
    ASSERT_TRUE(wait_until([&] { return seen->shown; }, 15000));
    EXPECT_EQ(seen->title, QStringLiteral("Playback Error"));
    EXPECT_EQ(seen->text, QStringLiteral("Playback failed:\nVLC playback error."));
    // The bar must leave its loading state on failure too, not only once a track plays.
    EXPECT_FALSE(page->transport_bar()->is_loading());
}

TEST_F(MediaLibraryPageTest, MissingLibvlcIsExplainedOnThePage)
{
    add_local(QStringLiteral("Alpha"), tones[0]);
    // Set before the first click because libVLC is loaded by the first playback, not when the page
    // is built.
    qputenv(vlc::LIBRARY_DIR_VARIABLE, test::make_temp_dir(QStringLiteral("empty-vlc")).toUtf8());
    make_page();
    show_offline();
    auto first = test::answer_next_modal(test::press(QStringLiteral("OK")));
    click_row(0);
    // Cleared before the first assertion: a failed ASSERT leaves the test at once, and the
    // variable would then stay set for the tests that run later in this process.
    qunsetenv(vlc::LIBRARY_DIR_VARIABLE);
    ASSERT_TRUE(wait_until([&] { return first->shown; }));
    EXPECT_EQ(first->title, QStringLiteral("Playback"));
    EXPECT_EQ(first->text, PlaybackController::UNAVAILABLE_AT_FIRST_USE);
    EXPECT_TRUE(page->status_label()->text().contains(PlaybackController::UNAVAILABLE_AT_FIRST_USE));

    auto again = test::answer_next_modal(test::press(QStringLiteral("OK")));
    // The variable is gone by now, yet the second click still reports libVLC as unavailable: the
    // first failure is remembered, and only the wording changes.
    click_row(0);
    ASSERT_TRUE(wait_until([&] { return again->shown; }));
    EXPECT_EQ(again->text, PlaybackController::UNAVAILABLE_AGAIN);
    EXPECT_EQ(page->transport_bar()->title_label()->text(), QStringLiteral("Nothing playing"));
}

TEST_F(MediaLibraryPageTest, WatchPlaysAndQueuesALoopbackStream)
{
    make_page();
    const QString url = test::MediaSite::instance().direct_mp4_url();
    page->watch_url_field()->setText(url);
    QTest::mouseClick(page->watch_queue_button(), Qt::LeftButton);
    TrackListModel* queue = page->queue_panel()->model();
    // The first request has to fetch the stream's metadata, hence the long limit.
    ASSERT_TRUE(wait_until([&] { return queue->rowCount() == 1; }, 60000));
    EXPECT_TRUE(page->watch_url_field()->text().isEmpty());
    // The second time comes from the metadata already fetched.
    page->watch_url_field()->setText(url);
    QTest::mouseClick(page->watch_queue_button(), Qt::LeftButton);
    // Checked without waiting: with the metadata at hand, the row must be there when the click
    // returns.
    ASSERT_EQ(queue->rowCount(), 2);
    EXPECT_NE(queue->item(0).id, queue->item(1).id);
    // The same URL queued twice has to give two rows with ids of their own. The second id must lie
    // below -1, so -2 would pass and -1 would not.
    EXPECT_LT(queue->item(1).id, -1);
    EXPECT_TRUE(page->queue_panel()->list()->isVisible());

    // A queue row plays its stream; when it ends the queue hands on to the next row.
    QListView* list = page->queue_panel()->list();
    // Starts the second row, so the row left to follow it is the first one.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(queue->index(1)).center());
    ASSERT_TRUE(wait_until([&] { return page->playback().player().is_playing(); }, 30000));
    EXPECT_EQ(page->playback().current_item()->id, queue->item(1).id);
    // The player was already running before the change, so the row count is tested with it: the
    // finished entry leaves the queue, 2 rows become 1, and playback has to be running again.
    ASSERT_TRUE(wait_until([&] { return queue->rowCount() == 1 && page->playback().player().is_playing(); }, 30000));
    EXPECT_EQ(page->playback().current_item()->id, queue->item(0).id);
}

TEST_F(MediaLibraryPageTest, RemovingThePlayingTrackEndsThePlayback)
{
    add_local(QStringLiteral("Long"), long_tone);
    make_page();
    show_offline();
    click_row(0);
    ASSERT_TRUE(playing(QStringLiteral("Long")));
    QListView* view = offline()->track_view();
    // The delegate gives the remove button's place within a row, so the click is aimed at a
    // rectangle computed from the row's own.
    const QRect remove = offline()->delegate()->remove_button_rect(view->visualRect(offline()->model()->index(0)));
    auto seen = test::answer_next_modal(test::press(QStringLiteral("Remove")));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, remove.center());
    // No wait here: the dialog has to be shown and answered before mouseClick() returns, and the
    // checks below count on the removal being done.
    ASSERT_TRUE(seen->shown);
    EXPECT_EQ(seen->title, QStringLiteral("Remove Track"));
    // The entry was given its file rather than downloading it: the file is not mentioned,
    // and it stays.
    EXPECT_EQ(seen->text, QStringLiteral("Remove \"Long\" from this playlist?"));
    EXPECT_EQ(offline()->model()->rowCount(), 0);
    EXPECT_TRUE(QFileInfo::exists(long_tone));
    EXPECT_FALSE(page->playback().player().is_playing());
    EXPECT_EQ(page->transport_bar()->elapsed_label()->text(), QStringLiteral("0:00"));
    // Only the playback ends. The bar keeps the name of the removed track and does not go back to
    // "Nothing playing".
    EXPECT_EQ(page->transport_bar()->title_label()->text(), QStringLiteral("Long"));
    EXPECT_EQ(page->status_label()->text(), QStringLiteral("Item removed."));
}

} // namespace
} // namespace korvane
