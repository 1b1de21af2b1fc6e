// The Media Library page under load, for bench/player:
//   korvane-player-bench playlist DATA_DIR COUNT   a playlist of COUNT entries, each with a
//       thumbnail of its own: time from choosing the playlist to its first painted rows,
//       the longest stall of the GUI loop while scrolling end to end, and the growth of
//       resident memory over the whole scroll. One JSON line.
//   korvane-player-bench start DATA_DIR TONE RUNS   time from a click on a local track's
//       row to the player's playing state, RUNS times. One JSON line with the median.
#include "app/container.h"
#include "application/runtime/worker_registry.h"
#include "application/services/media_library_service.h"
#include "presentation/main_window.h"
#include "presentation/media/playback_controller.h"
#include "presentation/media/playlist_panel.h"
#include "presentation/media/thumbnail_store.h"
#include "presentation/media/track_list_model.h"
#include "presentation/pages/media_library_page.h"
#include "presentation/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace korvane;

namespace {

// Finds the VmRSS line the kernel keeps for this process and takes its first number, in kB:
// "VmRSS:   51200 kB" gives 51200. Returns 0 when the file cannot be opened or has no such line.
long resident_kb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// Keeps the event loop turning for at least ms milliseconds, so timers, queued signals and paints
// go on as they would under exec(). A slow handler can make it overrun, since the clock is read
// only between passes.
void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Counts the paint events of whatever object it is installed on. It returns false so that each
// event still reaches that object and the painting really happens.
class PaintCounter final : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Fills the library first, then drives a real page through its own widgets: the section button,
// the playlist combo and the scroll bar. Only the choosing and the scrolling are timed. Making the
// pictures and storing the entries stay outside both clocks.
int playlist_bench(const QString& data_dir, int count)
{
    AppContainer container(data_dir);
    MediaLibraryService& library = container.media_library_service();
    library.initialize();
    const QString thumbs = QDir(data_dir).filePath(QStringLiteral("thumbs"));
    QDir().mkpath(thumbs);
    // A second, empty playlist gives the combo something other than the big one to stand on, so
    // that choosing the big one can be a real change of index.
    const MediaPlaylist empty = library.create_playlist(QStringLiteral("A empty"), MediaStorageMode::ONLINE);
    const MediaPlaylist big = library.create_playlist(QStringLiteral("Big"), MediaStorageMode::ONLINE);
    std::vector<MediaItem> items;
    items.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        QImage picture(320, 180, QImage::Format_RGB32);
        // Hue and brightness vary with the index, the brightness from 80 to 229, and the number is
        // drawn on top, so neighbouring pictures differ.
        picture.fill(QColor::fromHsv(i % 360, 160, 80 + i % 150));
        // The painter is a temporary that ends with this statement, so it has let go of the
        // picture before the save below.
        QPainter(&picture).drawText(picture.rect(), Qt::AlignCenter, QString::number(i));
        const QString path = QDir(thumbs).filePath(QStringLiteral("%1.jpg").arg(i));
        picture.save(path, "JPEG", 80);
        MediaItem item;
        item.title = QStringLiteral("Track number %1 of the long playlist").arg(i);
        item.channel = QStringLiteral("Channel %1").arg(i % 97);
        item.url = QStringLiteral("https://media.example/watch?v=bench%1").arg(i);
        // The picture is already on disk under the data directory, and each entry has its own
        // file, so no two rows can share one decoded image.
        item.thumbnail_path = path;
        item.duration = 60 + i % 600;
        items.push_back(item);
    }
    // Adds the entries in slices of at most 1000. With a count of 2500 the slices are 0 to 999,
    // 1000 to 1999 and 2000 to 2499; the min() keeps the last one inside the vector.
    for (std::size_t start = 0; start < items.size(); start += 1000) {
        const std::vector<MediaItem> batch(items.begin() + static_cast<std::ptrdiff_t>(start),
                                           items.begin()
                                               + static_cast<std::ptrdiff_t>(std::min(items.size(), start + 1000)));
        library.add_items_to_playlist(batch, big.id, MediaStorageMode::ONLINE);
    }

    MediaLibraryPage page(container);
    page.resize(1400, 900);
    page.show();
    QTest::mouseClick(page.section_button(LibrarySection::ONLINE), Qt::LeftButton);
    settle(300);
    PlaylistPanel* panel = page.playlist_panel(LibrarySection::ONLINE);
    QListView* view = panel->track_view();
    PaintCounter counter;
    // Installed after the page has settled, so paints from showing the page are not counted as the
    // playlist's first.
    view->viewport()->installEventFilter(&counter);
    // Taken with the page up and the library filled, so the growth covers choosing the playlist
    // and scrolling it, not building the page.
    const long rss_before = resident_kb();

    QComboBox* combo = panel->playlist_combo();
    // Looked up by the playlist's id, not by its position, so the order in which the combo lists
    // the playlists does not matter.
    const int big_index = combo->findData(QVariant::fromValue<qlonglong>(big.id));
    QElapsedTimer shown;
    shown.start();
    combo->setCurrentIndex(big_index);
    // Waits for two things: at least one paint of the track view and a model holding all the
    // entries. Events are handled in slices of about 1 ms, so the clock is read soon after both
    // hold.
    while (counter.paints == 0 || panel->model()->rowCount() != count)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const double show_ms = static_cast<double>(shown.nsecsElapsed()) / 1e6;

    QScrollBar* bar = view->verticalScrollBar();
    qint64 worst_ns = 0;
    QElapsedTimer scroll;
    scroll.start();
    // Moves one page at a time, as a user paging down would. The maximum is read again on each
    // turn because the range may change while rows are laid out, and setValue() stops at the
    // maximum, which ends the loop.
    while (bar->value() < bar->maximum()) {
        QElapsedTimer step;
        step.start();
        bar->setValue(bar->value() + bar->pageStep());
        // Without a time limit this handles what is pending, including the repaint the move asked
        // for, so a step's time is the time the loop was kept from the user. The largest step
        // becomes the stall figure.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        worst_ns = std::max(worst_ns, step.nsecsElapsed());
    }
    const double scroll_s = static_cast<double>(scroll.elapsed()) / 1000.0;
    // Let the pictures asked for on the way arrive and be drawn, as a user would see them.
    ThumbnailStore::shared().wait_for_pending();
    // Gives the loop time to deliver and draw the finished pictures, so their memory is in the
    // second reading.
    settle(500);
    const long rss_after = resident_kb();
    std::printf("{\"entries\": %d, \"show_ms\": %.1f, \"scroll_seconds\": %.2f, \"worst_stall_ms\": %.1f, "
                "\"rss_growth_mb\": %.1f, \"thumbnail_cache_mb\": %.1f}\n",
                count, show_ms, scroll_s, static_cast<double>(worst_ns) / 1e6,
                static_cast<double>(rss_after - rss_before) / 1024.0,
                static_cast<double>(ThumbnailStore::shared().cached_bytes()) / 1048576.0);
    Q_UNUSED(empty)
    container.close();
    return 0;
}

// Puts the same sound file in a playlist twice and starts the two rows in turn, timing from the
// first click to the player's playback_started signal.
int start_bench(const QString& data_dir, const QString& tone, int runs)
{
    AppContainer container(data_dir);
    MediaLibraryService& library = container.media_library_service();
    library.initialize();
    const MediaPlaylist list = library.create_playlist(QStringLiteral("Local"), MediaStorageMode::OFFLINE);
    for (int i = 0; i < 2; ++i) {
        MediaItem item;
        item.title = QStringLiteral("Tone %1").arg(i);
        // The two entries share a file but have different urls, which keeps them apart as two
        // tracks.
        item.url = QStringLiteral("http://127.0.0.1:9/tone%1").arg(i);
        item.filepath = tone;
        item.duration = 30;
        library.add_item_to_playlist(item, list.id, MediaStorageMode::OFFLINE);
    }
    MediaLibraryPage page(container);
    page.resize(1400, 900);
    page.show();
    QTest::mouseClick(page.section_button(LibrarySection::OFFLINE), Qt::LeftButton);
    settle(200);
    PlaylistPanel* panel = page.playlist_panel(LibrarySection::OFFLINE);
    QListView* view = panel->track_view();
    VlcPlayer& player = page.playback().player();
    std::vector<double> times;
    // Makes one start more than asked for: with 5 runs there are 6 starts, and run 0 is kept out
    // of the list.
    for (int run = 0; run <= runs; ++run) {
        bool started = false;
        // Connected before the click so that an early signal is not missed. The lambda refers to a
        // local of this turn of the loop, so the connection has to be cut before the turn ends.
        const auto connection = QObject::connect(&player, &VlcPlayer::playback_started, [&] { started = true; });
        // Rows 0 and 1 alternate, so each click asks for a different track than the one started
        // before it.
        const QRect rect = view->visualRect(panel->model()->index(run % 2));
        QElapsedTimer clock;
        clock.start();
        // A real double-click's events: the first release starts the track, the rest is
        // the double-click the row ignores. QTest's own sends the double-click event alone.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, rect.center());
        // Gives up after 10 seconds, so a start that never comes does not hang the bench; it is
        // then recorded as about 10000 ms.
        while (!started && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QObject::disconnect(connection);
        // The first start also loads libVLC; it is reported apart.
        if (run == 0)
            std::fprintf(stderr, "first start (loads libVLC): %.1f ms\n",
                         static_cast<double>(clock.nsecsElapsed()) / 1e6);
        else
            times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        // Lets the started track play on and leftover events drain, so they do not fall into the
        // next run's time.
        settle(400);
    }
    // Sorting puts the median in the middle and the extremes at the ends. With 5 times the median
    // is index 2; with 4 it is also index 2, the upper of the middle two.
    std::sort(times.begin(), times.end());
    std::printf("{\"runs\": %d, \"median_ms\": %.1f, \"min_ms\": %.1f, \"max_ms\": %.1f}\n", runs,
                times[times.size() / 2], times.front(), times.back());
    // Playback is shut down first, then the background workers are cancelled and given up to 5
    // seconds, and only then is the container closed, as the page and the workers may still use
    // its services.
    page.playback().shut_down();
    WorkerRegistry::instance().cancel_all_and_wait(std::chrono::seconds(5));
    container.close();
    return 0;
}

// The window on the Media Library page with a track playing, at one size, saved as PNG.
int shots(const QString& data_dir, const QString& tone, const QString& out, int width, int height)
{
    AppContainer container(data_dir);
    // Applied before the window is built, so its widgets start out in the dark theme.
    theme::apply(Theme::DARK);
    MediaLibraryService& library = container.media_library_service();
    library.initialize();
    const MediaPlaylist list = library.create_playlist(QStringLiteral("Evening Mix"), MediaStorageMode::OFFLINE);
    library.create_playlist(QStringLiteral("Focus"), MediaStorageMode::OFFLINE);
    const QStringList titles{QStringLiteral("Harbour Lights (Live Session)"),
                             QStringLiteral("Slow Tide"),
                             QStringLiteral("Glass Rooms"),
                             QStringLiteral("Northbound Train"),
                             QStringLiteral("Paper Moons — Extended Mix With A Very Long Title To See Eliding"),
                             QStringLiteral("Afterglow")};
    const QString thumbs = QDir(data_dir).filePath(QStringLiteral("thumbs"));
    QDir().mkpath(thumbs);
    for (int i = 0; i < titles.size(); ++i) {
        QImage picture(320, 180, QImage::Format_RGB32);
        QLinearGradient gradient(0, 0, 320, 180);
        // Each picture gets its own pair of hues 90 degrees apart: the third, i = 2, runs from 106
        // to 196.
        gradient.setColorAt(0, QColor::fromHsv((i * 53) % 360, 170, 200));
        gradient.setColorAt(1, QColor::fromHsv((i * 53 + 90) % 360, 200, 90));
        QPainter(&picture).fillRect(picture.rect(), gradient);
        const QString path = QDir(thumbs).filePath(QStringLiteral("%1.jpg").arg(i));
        picture.save(path, "JPEG", 90);
        MediaItem item;
        item.title = titles[i];
        // The third and sixth tracks have no channel, so the picture also shows how a row looks
        // without one.
        item.channel = i % 3 == 2 ? QString() : QStringLiteral("The Loopback Ensemble");
        item.url = QStringLiteral("http://127.0.0.1:9/track%1").arg(i);
        item.filepath = tone;
        item.thumbnail_path = path;
        item.duration = 30;
        library.add_item_to_playlist(item, list.id, MediaStorageMode::OFFLINE);
    }
    MainWindow window(container);
    // Lifts the window's own minimum size, so that a width or height below it can be asked for.
    window.setMinimumSize(0, 0);
    window.resize(width, height);
    window.show();
    window.navigate(QStringLiteral("media_library"));
    auto* page = qobject_cast<MediaLibraryPage*>(window.page(QStringLiteral("media_library")));
    QTest::mouseClick(page->section_button(LibrarySection::OFFLINE), Qt::LeftButton);
    settle(300);
    PlaylistPanel* panel = page->playlist_panel(LibrarySection::OFFLINE);
    QListView* view = panel->track_view();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(panel->model()->index(0)).center());
    QElapsedTimer clock;
    clock.start();
    // Polls the player instead of waiting for a signal, for at most 10 seconds. The pictures are
    // taken even if nothing plays by then.
    while (!page->playback().player().is_playing() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    settle(2600);
    // Asked again once shown: the first layout of the pages may have widened the window.
    window.resize(width, height);
    settle(300);
    std::fprintf(stderr, "window %dx%d\n", window.width(), window.height());
    window.grab().save(out);
    std::printf("%s\n", qPrintable(out));
    // The Watch section too: its URL bar and the now-playing queue beside the transport bar.
    QTest::mouseClick(page->section_button(LibrarySection::WATCH), Qt::LeftButton);
    settle(400);
    // The name is changed on a copy, as replace() edits in place and out is still the first
    // picture's name: "page.png" gives "page-watch.png".
    const QString watch_out = QString(out).replace(QStringLiteral(".png"), QStringLiteral("-watch.png"));
    window.grab().save(watch_out);
    std::printf("%s\n", qPrintable(watch_out));
    page->playback().shut_down();
    window.close();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt takes out the options it knows, such as -platform, before the arguments are counted
    // below.
    QApplication app(argc, argv);
    // The program's own name is element 0, so each size below is one more than the number of words
    // typed.
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 4 && args[1] == QLatin1String("playlist"))
        return playlist_bench(args[2], args[3].toInt());
    if (args.size() == 5 && args[1] == QLatin1String("start"))
        return start_bench(args[2], args[3], args[4].toInt());
    // Takes the data directory, the sound file, the PNG to write, the width and the height, in
    // that order.
    if (args.size() == 7 && args[1] == QLatin1String("shots"))
        return shots(args[2], args[3], args[4], args[5].toInt(), args[6].toInt());
    std::fprintf(stderr, "usage: korvane-player-bench playlist DATA_DIR COUNT | start DATA_DIR TONE RUNS\n");
    return 2;
}
