/*
 * Drives the download page against a loopback media site and checks what its tabs, queue table and
 * stored settings show afterwards. The first tests cover the text helpers and the error box alone;
 * the rest share a fixture that stores its settings, makes the page and offers helpers to analyse
 * a URL, read a cell or click a row's button. Analyses and downloads run behind the event loop, so
 * tests poll with a time limit instead of expecting results at once. Where a dialog is expected,
 * its answer is registered before the step that opens it, since a modal box would otherwise hold
 * the test up.
 */
#include "app/container.h"
#include "application/runtime/worker_registry.h"
#include "application/services/download_queue_manager.h"
#include "application/services/settings_service.h"
#include "fixtures/child_processes.h"
#include "fixtures/event_loop.h"
#include "fixtures/media_site.h"
#include "fixtures/modal_answer.h"
#include "fixtures/test_environment.h"
#include "infrastructure/app_paths.h"
#include "infrastructure/database/database_connection.h"
#include "infrastructure/database/repositories/media_library_repository.h"
#include "presentation/components/elided_label.h"
#include "presentation/main_window.h"
#include "presentation/page_test_fixture.h"
#include "presentation/pages/download_center_page.h"
#include "presentation/pages/download_queue_tab.h"
#include "presentation/pages/download_queue_table.h"
#include "presentation/pages/download_texts.h"
#include "presentation/pages/error_box.h"
#include "presentation/pages/media_download_tab.h"
#include "presentation/pages/playlist_download_tab.h"
#include "presentation/pages/quality_list.h"
#include "presentation/pages/url_analysis_box.h"
#include "presentation/theme.h"

#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <csignal>
#include <functional>

namespace korvane {
namespace {

using test::MediaSite;

// The compiler passes the literal's length in bytes, not characters, which is what fromUtf8
// expects. Expected texts thus become QStrings and compare directly with what the widgets return.
QString operator""_q(const char* text, std::size_t size) { return QString::fromUtf8(text, static_cast<int>(size)); }

TEST(DownloadTextsTest, SizesAndDurationsReadAsTheQueueShowsThem)
{
    // Units step by 1024 and show one decimal: 1536 / 1024 is 1.5 KB, while 1023 stays in bytes.
    // TB is the last unit, so 2 to the power 50 reads as 1024.0 TB instead of moving up once more.
    // Zero and negative sizes both give a dash.
    const std::vector<std::pair<std::int64_t, QString>> sizes = {
        {0, "-"_q},         {-5, "-"_q},           {1, "1.0 B"_q},           {1023, "1023.0 B"_q},
        {1536, "1.5 KB"_q}, {1048576, "1.0 MB"_q}, {1073741824, "1.0 GB"_q}, {std::int64_t{1} << 50, "1024.0 TB"_q}};
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(download_texts::byte_text(bytes), text) << bytes;
    // Hours appear from 3600 seconds on, and minutes are padded to two digits only behind an hour:
    // 61 is 1:01, but 36061 = 10 * 3600 + 61 is 10:01:01. Zero and negative durations give a dash,
    // as with sizes.
    const std::vector<std::pair<std::int64_t, QString>> durations = {
        {0, "-"_q},        {-1, "-"_q},         {59, "0:59"_q},       {61, "1:01"_q},
        {3599, "59:59"_q}, {3600, "1:00:00"_q}, {36061, "10:01:01"_q}};
    for (const auto& [seconds, text] : durations)
        EXPECT_EQ(download_texts::duration_text(seconds), text) << seconds;
}

TEST(DownloadTextsTest, AnEngineErrorReadsAsOneLineWithoutItsMarks)
{
    // The marks in front of the message go (exception class, ERROR or WARNING, the bracketed name
    // and the id after it), then the first letter is raised. With several lines the first one that
    // isn't blank wins, even if it is a warning and an error follows. In the last case the limit
    // of 60 includes the ellipsis: one X, 58 x and the mark make 60.
    const std::vector<std::pair<QString, QString>> cases = {
        {"ERROR: [generic] missing: Unable to download webpage: HTTP Error 404"_q,
         "Unable to download webpage: HTTP Error 404"_q},
        {"yt_dlp.utils.DownloadError: ERROR: unable to download video data: timed out"_q,
         "Unable to download video data: timed out"_q},
        {"\nWARNING: ffmpeg not found\nERROR: second line"_q, "Ffmpeg not found"_q},
        {"The downloaded file is missing or changed"_q, "The downloaded file is missing or changed"_q},
        // Cut to the length asked for, its end marked.
        {"ERROR: "_q + QString(100, QLatin1Char('x')),
         QLatin1Char('X') + QString(58, QLatin1Char('x')) + QChar(0x2026)},
    };
    // The raw error is streamed into the message because all cases share this one check, and it
    // tells which of them failed.
    for (const auto& [error, line] : cases)
        EXPECT_EQ(download_texts::error_line(error, 60), line) << error.toStdString();
}

// An engine's error or a site's title may hold markup: it is shown as the text it is, and
// nothing it names is loaded.
TEST(OutsideErrorBox, ShowsMarkupAsPlainText)
{
    // Starts at a value other than the expected PlainText, so the last check fails if the modal
    // turns out not to be a QMessageBox and the lambda leaves this untouched.
    Qt::TextFormat format = Qt::AutoText;
    // The format is read before OK is pressed, while the box is still open. The lambda writes to a
    // local of this test, so the box has to be answered before the test returns.
    const auto seen = test::answer_next_modal([&format](QWidget* modal) {
        if (const auto* box = qobject_cast<QMessageBox*>(modal))
            format = box->textFormat();
        test::press(QStringLiteral("OK"))(modal);
    });
    QWidget parent;
    show_outside_error_box(&parent, "Search Error"_q, "ERROR: 99.0<img src=/dev/zero>"_q);
    ASSERT_TRUE(seen->shown);
    EXPECT_EQ(seen->text, "ERROR: 99.0<img src=/dev/zero>"_q);
    EXPECT_EQ(format, Qt::PlainText);
}

// Fixture for the page tests. The helpers look tasks up by id and find the row anew on each call,
// because removing a task shifts the rows below it.
class DownloadCenterPageTest : public test::PageTestFixture<DownloadCenterPage> {
protected:
    void SetUp() override
    {
        // The base set-up comes first, as change_settings() needs the container. The settings are
        // stored before make_page(), so the page already finds the download folder in place when
        // it is built.
        PageTestFixture::SetUp();
        downloads = test::make_temp_dir(QStringLiteral("downloads"));
        change_settings([this](AppSettings& settings) {
            settings.default_download_folder = downloads;
            settings.download_embed_thumbnail = false;
            settings.download_embed_metadata = false;
            // With no retries and no delay a failing transfer reaches FAILED on its first attempt,
            // so the tests that wait for the failure dialog aren't held up by repeats.
            settings.download_max_retries = 0;
            settings.download_retry_delay_seconds = 0;
        });
        make_page();
    }

    void TearDown() override
    {
        // Comes before the base tear-down because some tests end with tasks still waiting or
        // downloading, such as the one that adds 300 of them. The queue has to let go of them
        // while the container is still there.
        container->download_queue_manager().shut_down();
        PageTestFixture::TearDown();
    }

    DownloadQueueManager& queue() { return container->download_queue_manager(); }
    DownloadQueueTable* table() const { return page->queue_tab()->table(); }

    // Stores the settings with `change` made; the queue reads them at every start.
    void change_settings(const std::function<void(AppSettings&)>& change)
    {
        // Works on a copy and saves it whole, so settings that the change doesn't touch keep their
        // stored values, including those made by earlier calls in the same test.
        AppSettings settings = container->settings();
        change(settings);
        container->settings_service().save(settings);
    }

    // A download of the loopback site's noise file into the download folder.
    DownloadTask noise_task() const
    {
        // A new task carries its own id from construction on, so callers can keep the id before or
        // after adding it. Repeated calls give separate tasks for the same URL and folder.
        DownloadTask task;
        task.title = QStringLiteral("Noise");
        task.url = MediaSite::instance().noise_url();
        task.output_folder = downloads;
        return task;
    }

    // Adds a noise download slowed to 100 KB/s, long enough to pause, resume and cancel
    // by hand; its task id.
    QString add_slow_download()
    {
        // The limit has to be stored before the task is added, since the queue may start it at
        // once and takes the limit at that start.
        change_settings([](AppSettings& settings) { settings.download_speed_limit_kbps = 100; });
        const DownloadTask slow = noise_task();
        queue().add_task(slow);
        return slow.id;
    }

    // Types the URL into the tab's field, clicks "Search" and waits for the analysis.
    static void analyse(UrlAnalysisBox* box, const QString& url)
    {
        // An ASSERT in here leaves this helper only, not the calling test, which carries on with
        // its next line. If the analysis is expected to open a dialog, its answer must be
        // registered before this call, because the dialog comes up during the wait below.
        box->url_field()->setText(url);
        box->search_button()->click();
        // Checked relative to the box, since most tests never show the page and isVisible() would
        // then be false for its children. The loading row and the disabled button are expected as
        // soon as click() returns, before any events run.
        ASSERT_TRUE(box->loading_row()->isVisibleTo(box));
        ASSERT_FALSE(box->search_button()->isEnabled());
        ASSERT_TRUE(test::wait_until([box] { return !box->is_analyzing(); }, 60000));
        EXPECT_FALSE(box->loading_row()->isVisibleTo(box));
        EXPECT_TRUE(box->search_button()->isEnabled());
    }

    static QStringList rows_of(const QualityList* list)
    {
        // The texts in row order, so one comparison covers the number of rows, their wording and
        // their sequence.
        QStringList texts;
        for (int row = 0; row < list->count(); ++row)
            texts << list->item(row)->text();
        return texts;
    }

    QString cell(const QString& task_id, int column) const
    {
        // A task without a row has index -1 and gives an empty text. A comparison with the
        // expected status then fails normally instead of reading through a null item.
        const int row = table()->row_of(task_id);
        return row < 0 ? QString() : table()->item(row, column)->text();
    }

    DownloadTask task(const QString& task_id)
    {
        // Returns a copy taken at the time of the call, so polling conditions must call this again
        // each time to see progress. An unknown id gives a fresh task, which lets such a wait run
        // into its time limit instead of crashing.
        for (const DownloadTask& each : queue().tasks()) {
            if (each.id == task_id)
                return each;
        }
        return DownloadTask{};
    }

    // Clicks a row's action button; false when the row has no such button.
    bool click_action(const QString& task_id, const QString& text)
    {
        QPushButton* button = table()->action_button(table()->row_of(task_id), text);
        if (button == nullptr)
            return false;
        button->click();
        // Runs the events that the click posted, so that callers can read the row's new state
        // straight after this returns.
        QCoreApplication::processEvents();
        return true;
    }

    // Stored as the default download folder in SetUp() and used as the output folder of
    // noise_task(), so page-made and hand-made tasks end up in the same place.
    QString downloads;
};

TEST_F(DownloadCenterPageTest, ShowsFourTabsAndRefusesABlankSearch)
{
    QStringList tabs;
    for (int index = 0; index < page->tabs()->count(); ++index)
        tabs << page->tabs()->tabText(index);
    EXPECT_EQ(tabs, (QStringList{"Single Video"_q, "Playlist"_q, "Universal Downloader"_q, "Download Queue"_q}));
    EXPECT_EQ(page->single_tab()->info_label()->text(), "No video analyzed yet."_q);
    EXPECT_FALSE(page->single_tab()->download_button()->isEnabled());
    EXPECT_FALSE(page->single_tab()->quality_list()->isEnabled());

    // The playlist tab and both media tabs must treat blank input alike. The field holds three
    // spaces rather than nothing, so a plain check for an empty string would not be enough to
    // pass.
    for (UrlAnalysisBox* box :
         {page->single_tab()->analysis(), page->playlist_tab()->analysis(), page->universal_tab()->analysis()}) {
        box->url_field()->setText(QStringLiteral("   "));
        const auto seen = test::answer_next_modal(test::press(QStringLiteral("OK")));
        box->search_button()->click();
        EXPECT_EQ(seen->title, "Validation"_q);
        EXPECT_EQ(seen->text, "Enter a URL."_q);
        EXPECT_FALSE(box->is_analyzing());
        // No worker may have been started: the URL is checked before any analysis begins, not by
        // the analysis.
        EXPECT_EQ(WorkerRegistry::instance().running_count(), 0);
    }
}

TEST_F(DownloadCenterPageTest, HlsMasterListsItsHeightsTallestSelectedInBothTabs)
{
    MediaDownloadTab* single = page->single_tab();
    analyse(single->analysis(), MediaSite::instance().hls_master_url());
    // Heights run upwards and audio comes last, so the tallest video is row 1 of 3. The default
    // choice is therefore neither the first nor the last row, and the check on the current row
    // would notice either shortcut.
    EXPECT_EQ(rows_of(single->quality_list()), (QStringList{QString::fromUtf8("🎥 180p"), QString::fromUtf8("🎥 360p"),
                                                            QString::fromUtf8("🎵 Audio Only")}));
    EXPECT_EQ(single->quality_list()->currentRow(), 1);
    EXPECT_TRUE(single->quality_list()->isEnabled());
    EXPECT_TRUE(single->download_button()->isEnabled());
    EXPECT_TRUE(single->info_label()->text().startsWith(QStringLiteral("Title: ")));
    EXPECT_TRUE(single->info_label()->text().contains(QStringLiteral("\nPlatform: ")));

    // The same widget type serves this tab but lists the qualities without the symbols used in the
    // Single Video tab, so the expected texts differ while the order and the chosen row are the
    // same.
    MediaDownloadTab* universal = page->universal_tab();
    // Enter in the field searches as the button does.
    universal->analysis()->url_field()->setText(MediaSite::instance().hls_master_url());
    QTest::keyClick(universal->analysis()->url_field(), Qt::Key_Return);
    // The key press must have started the analysis by the time it returns. Without this check the
    // wait below would succeed at once when Enter did nothing.
    ASSERT_TRUE(universal->analysis()->is_analyzing());
    ASSERT_TRUE(test::wait_until([&] { return !universal->analysis()->is_analyzing(); }, 60000));
    EXPECT_EQ(rows_of(universal->quality_list()), (QStringList{"180p"_q, "360p"_q, "Audio Only"_q}));
    EXPECT_EQ(universal->quality_list()->currentRow(), 1);
    EXPECT_TRUE(universal->info_label()->text().startsWith(QStringLiteral("Title: ")));
    EXPECT_EQ(universal->info_label()->text().count(QStringLiteral("Platform: ")), 1) << "said once";
}

// The folder downloads go to is chosen on the page, remembered, and used by every tab.
TEST_F(DownloadCenterPageTest, TheDownloadFolderIsChosenOnThePage)
{
    // The full text is compared because the label may show a shortened path when it is narrow.
    EXPECT_EQ(page->folder_label()->full_text(), QDir::toNativeSeparators(downloads));
    const QString chosen = test::make_temp_dir(QStringLiteral("chosen"));
    // Stands in for the folder dialog, so the click returns with the choice made and no window has
    // to be answered. An empty string, used further down, means the dialog was cancelled.
    page->set_folder_chooser([&chosen](QWidget*, const QString&) { return chosen; });
    page->change_folder_button()->click();
    EXPECT_EQ(page->folder_label()->full_text(), QDir::toNativeSeparators(chosen));
    EXPECT_EQ(container->settings().default_download_folder, chosen);

    MediaDownloadTab* single = page->single_tab();
    analyse(single->analysis(), MediaSite::instance().direct_mp4_url());
    single->download_button()->click();
    ASSERT_EQ(queue().tasks().size(), 1u);
    // The folder is taken over into the task when it is queued. Here it must be the one chosen a
    // moment ago, not the one the page was built with.
    EXPECT_EQ(queue().tasks().front().output_folder, chosen);

    // A cancelled choice changes nothing.
    page->set_folder_chooser([](QWidget*, const QString&) { return QString(); });
    page->change_folder_button()->click();
    EXPECT_EQ(container->settings().default_download_folder, chosen);
}

// A plain .webm link names no height: the tab offers it as video and picks that.
TEST_F(DownloadCenterPageTest, APlainFileLinkIsOfferedAsVideoAndQueuedAsTheStatusLineSays)
{
    MediaDownloadTab* single = page->single_tab();
    analyse(single->analysis(), MediaSite::instance().webm_url());
    // Without a height there is still one video row, and it comes before audio and is the one
    // selected, so pressing Download at once gives the video and not just its sound.
    EXPECT_EQ(rows_of(single->quality_list()),
              (QStringList{QString::fromUtf8("🎥 Best available"), QString::fromUtf8("🎵 Audio Only")}));
    EXPECT_EQ(single->quality_list()->currentRow(), 0);
    single->download_button()->click();
    const std::vector<DownloadTask> tasks = queue().tasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks.front().media_type, MediaDownloadType::VIDEO);
    // The label stored with the task is the plain wording without the symbol in front of the list
    // row. The status line uses the same plain form.
    EXPECT_EQ(tasks.front().quality_label, "Best available"_q);
    EXPECT_EQ(single->status_label()->text(), QString::fromUtf8("Queued \u201cclip\u201d (Best available) into ")
                                                  + QDir::toNativeSeparators(downloads) + QLatin1Char('.'));
}

// Download acts only on the analysis of the URL in the field: an edit forgets the old one,
// and a failed analysis of the new URL leaves nothing to download.
TEST_F(DownloadCenterPageTest, AStaleAnalysisIsNeverDownloaded)
{
    for (MediaDownloadTab* tab : {page->single_tab(), page->universal_tab()}) {
        analyse(tab->analysis(), MediaSite::instance().direct_mp4_url());
        ASSERT_TRUE(tab->download_button()->isEnabled());
        // Setting the text is enough to drop the result; no new search has been started yet. The
        // three checks that follow would fail if the old result lived on until the next search.
        tab->analysis()->url_field()->setText(MediaSite::instance().missing_url());
        EXPECT_FALSE(tab->result().has_value());
        EXPECT_FALSE(tab->download_button()->isEnabled());
        EXPECT_FALSE(tab->quality_list()->isEnabled());
        const auto error = test::answer_next_modal(test::press(QStringLiteral("OK")));
        tab->analysis()->search_button()->click();
        ASSERT_TRUE(test::wait_until([&] { return !tab->analysis()->is_analyzing(); }, 60000));
        EXPECT_EQ(error->title, "Search Error"_q);
        EXPECT_FALSE(tab->download_button()->isEnabled());
        // A click on a disabled button does nothing in Qt. The check at the end of the test, that
        // the queue is empty, covers this click for both tabs.
        tab->download_button()->click();
    }
    PlaylistDownloadTab* playlist = page->playlist_tab();
    analyse(playlist->analysis(), MediaSite::instance().feed_url());
    ASSERT_TRUE(playlist->download_button()->isEnabled());
    // The query makes it a different URL although it leads to the same feed, so the listed entries
    // no longer belong to the field and the table has to be emptied.
    playlist->analysis()->url_field()->setText(MediaSite::instance().feed_url() + QStringLiteral("?count=3"));
    EXPECT_FALSE(playlist->download_button()->isEnabled());
    EXPECT_EQ(playlist->entry_table()->rowCount(), 0);
    EXPECT_TRUE(queue().tasks().empty());
}

TEST_F(DownloadCenterPageTest, AnalysisWithoutQualitiesWarnsAndKeepsDownloadDisabled)
{
    MediaDownloadTab* single = page->single_tab();
    // Registered before the analysis because the warning opens while analyse() is still waiting.
    // The feed is readable but isn't a single video, so the analysis ends without an engine error
    // and without qualities.
    const auto seen = test::answer_next_modal(test::press(QStringLiteral("OK")));
    analyse(single->analysis(), MediaSite::instance().feed_url());
    EXPECT_EQ(seen->title, "No Qualities"_q);
    EXPECT_EQ(seen->text, "No downloadable qualities were found for this video."_q);
    // The list shows a placeholder row instead of staying empty. It is disabled along with the
    // button, so the placeholder can't be picked and queued as a quality.
    EXPECT_EQ(rows_of(single->quality_list()), QStringList{"No qualities available"_q});
    EXPECT_FALSE(single->quality_list()->isEnabled());
    EXPECT_FALSE(single->download_button()->isEnabled());
}

TEST_F(DownloadCenterPageTest, FailedAnalysisShowsTheErrorAndLogsIt)
{
    MediaDownloadTab* single = page->single_tab();
    const auto seen = test::answer_next_modal(test::press(QStringLiteral("OK")));
    analyse(single->analysis(), MediaSite::instance().missing_url());
    EXPECT_EQ(seen->title, "Search Error"_q);
    EXPECT_FALSE(seen->text.isEmpty());
    EXPECT_FALSE(single->download_button()->isEnabled());
    // Opens the database file on a connection of its own, so the count covers what was really
    // stored. Exactly one row is expected: the failure must be logged, and not twice.
    SQLite::Database db(container->database_path().toStdString());
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM logs WHERE level = 'ERROR' AND message = 'Analyze failed'").getInt(),
              1);
}

// A slow analysis left running when the user searches again ends, and only the newer
// URL's result fills the tab.
TEST_F(DownloadCenterPageTest, NewSearchCancelsTheRunningOne)
{
    MediaDownloadTab* single = page->single_tab();
    UrlAnalysisBox* box = single->analysis();
    box->url_field()->setText(MediaSite::instance().url(QStringLiteral("slow/clip.jpg")));
    box->search_button()->click();
    ASSERT_TRUE(box->is_analyzing());
    box->url_field()->setText(MediaSite::instance().direct_mp4_url());
    // Enter goes through the field and so doesn't depend on the Search button, which is disabled
    // once an analysis starts. The first analysis is still running here, as asserted above, and
    // has to give way to this one.
    QTest::keyClick(box->url_field(), Qt::Key_Return);
    ASSERT_TRUE(test::wait_until([box] { return !box->is_analyzing(); }, 60000));
    ASSERT_TRUE(single->result().has_value());
    EXPECT_EQ(single->result()->url, MediaSite::instance().direct_mp4_url());
    // Both workers are gone well before the slow page would have answered.
    EXPECT_TRUE(test::wait_until([] { return WorkerRegistry::instance().running_count() == 0; }, 4000));
    // Gives a late result of the cancelled analysis time to be delivered. If it were still
    // accepted, it would replace the newer URL, which the last check looks at again.
    QTest::qWait(300);
    EXPECT_EQ(single->result()->url, MediaSite::instance().direct_mp4_url());
}

TEST_F(DownloadCenterPageTest, PlaylistQueuesTickedEntriesNotInTheLibrary)
{
    {
        // Two of the feed's videos already have a file in the library.
        MediaLibraryRepository library(std::make_shared<DatabaseConnection>(container->database_path()));
        const MediaPlaylist holder = library.create_playlist(QStringLiteral("Kept"));
        for (const QString& id : {QStringLiteral("clip02"), QStringLiteral("clip05")}) {
            MediaItem item;
            item.playlist_id = holder.id;
            item.title = id;
            item.url = QStringLiteral("https://www.youtube.com/watch?v=") + id;
            item.filepath = QDir(downloads).filePath(id + QStringLiteral(".mp4"));
            library.add_item(item);
        }
    }
    PlaylistDownloadTab* tab = page->playlist_tab();
    analyse(tab->analysis(), MediaSite::instance().url(QStringLiteral("feed.xml?count=12")));
    ASSERT_EQ(tab->entry_table()->rowCount(), 12);
    EXPECT_TRUE(tab->info_label()->text().contains(QStringLiteral("\nVideos: 12\n")));
    EXPECT_TRUE(tab->download_button()->isEnabled());

    // Leaves nothing ticked, which first shows that Download then only gives a hint. It is also
    // the starting point for the inversion below, which needs exactly three ticks.
    tab->unselect_all_button()->click();
    tab->download_button()->click();
    EXPECT_EQ(tab->status_label()->text(), "Tick the videos to download."_q);
    EXPECT_TRUE(queue().tasks().empty());

    // Clear rows 0, 3 and 7 by inverting a selection of exactly those.
    for (int row : {0, 3, 7})
        tab->entry_table()->item(row, 0)->setCheckState(Qt::Checked);
    tab->invert_button()->click();
    EXPECT_EQ(tab->entry_table()->item(0, 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(tab->entry_table()->item(1, 0)->checkState(), Qt::Checked);

    // Stored before the click, because the queue reads it when it starts tasks. With a limit of
    // one, only a single download runs while the rest of the test looks at the queue.
    change_settings([](AppSettings& settings) { settings.download_concurrent_limit = 1; });
    tab->download_button()->click();
    const QString folder = QDir(downloads).filePath(QStringLiteral("Loopback feed"));
    // Of 12 entries, rows 0, 3 and 7 (clips 01, 04 and 08) are cleared, which leaves 9 ticked.
    // Clips 02 and 05 are among those and already in the library, so 7 are queued and 2 are
    // reported as left out.
    EXPECT_EQ(tab->status_label()->text(),
              QStringLiteral("Queued 7 download(s) into ") + folder
                  + QStringLiteral(". 2 video(s) already in the Media Library were left out."));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    const std::vector<DownloadTask> tasks = queue().tasks();
    ASSERT_EQ(tasks.size(), 7u);
    QStringList titles;
    for (const DownloadTask& task : tasks) {
        titles << task.title;
        // Tasks of a playlist go into a subfolder named after it, not straight into the download
        // folder, and each carries the playlist's title and id.
        EXPECT_EQ(task.output_folder, folder);
        EXPECT_EQ(task.playlist_title.value_or(QString()), "Loopback feed"_q);
        EXPECT_TRUE(task.playlist_id.value_or(QString()).endsWith(QStringLiteral("feed.xml?count=12")));
    }
    EXPECT_EQ(titles,
              (QStringList{"Clip 03"_q, "Clip 06"_q, "Clip 07"_q, "Clip 09"_q, "Clip 10"_q, "Clip 11"_q, "Clip 12"_q}));
    EXPECT_EQ(table()->rowCount(), 7);
}

TEST_F(DownloadCenterPageTest, AudioWithoutFfmpegQueuesNothing)
{
    MediaDownloadTab* single = page->single_tab();
    analyse(single->analysis(), MediaSite::instance().hls_master_url());
    ASSERT_EQ(single->quality_list()->count(), 3);
    // Row 2 is Audio Only, behind the two heights. The video rows wouldn't do here, as the test is
    // about the conversion that needs ffmpeg.
    single->quality_list()->setCurrentRow(2);
    const QByteArray path = qgetenv("PATH");
    // An empty directory as the whole search path makes ffmpeg impossible to find, even where it
    // is installed. PATH belongs to the process, so the old value is put back right after the
    // click and before any check, or later tests would run without it.
    qputenv("PATH", test::make_temp_dir(QStringLiteral("empty-bin")).toUtf8());
    const auto seen = test::answer_next_modal(test::press(QStringLiteral("OK")));
    single->download_button()->click();
    qputenv("PATH", path);
    EXPECT_EQ(seen->title, "FFmpeg Required"_q);
    EXPECT_FALSE(seen->text.isEmpty());
    EXPECT_TRUE(queue().tasks().empty());
}

// A direct file picked and downloaded from the Single Video tab: the queue row follows
// it to the end, the panel hears about it, and "Clear Completed" takes it away.
TEST_F(DownloadCenterPageTest, DownloadsADirectFileAndClearsIt)
{
    MediaDownloadTab* single = page->single_tab();
    analyse(single->analysis(), MediaSite::instance().direct_mp4_url());
    ASSERT_TRUE(single->download_button()->isEnabled());
    single->download_button()->click();
    ASSERT_EQ(queue().tasks().size(), 1u);
    // The page made this task itself, so its id can only be learned from the queue. The lookups
    // below all go by this id.
    const QString id = queue().tasks().front().id;
    ASSERT_TRUE(test::wait_until([&] { return task(id).status == DownloadStatus::COMPLETED; }, 60000));
    EXPECT_EQ(cell(id, DownloadQueueTable::STATUS), "Completed"_q);
    EXPECT_EQ(cell(id, DownloadQueueTable::PROGRESS), "100.0%"_q);
    EXPECT_EQ(cell(id, DownloadQueueTable::FOLDER), downloads);
    EXPECT_EQ(cell(id, DownloadQueueTable::QUALITY), "Best available"_q);
    // A finished row opens its file and its folder.
    QStringList opened;
    // Connected before the clicks, as the signal comes during them. Open sends the file's path and
    // Show in Folder its folder, so the order in the list also tells which button sent which.
    QObject::connect(table(), &DownloadQueueTable::open_requested,
                     [&opened](const QString& path) { opened.append(path); });
    ASSERT_TRUE(click_action(id, QStringLiteral("Open")));
    ASSERT_TRUE(click_action(id, QStringLiteral("Show in Folder")));
    EXPECT_EQ(opened, (QStringList{task(id).filepath.value_or(QString()), downloads}));
    EXPECT_TRUE(QFileInfo(task(id).filepath.value_or(QString())).size() > 0);
    EXPECT_EQ(page->queue_tab()->summary_label()->text(),
              "Queue: 1 item(s) | Waiting: 0 | Active: 0 | Completed: 1 | Failed: 0"_q);
    ASSERT_FALSE(records.empty());
    // Shown in the panel as the table names it, not as the stored lower-case value.
    EXPECT_EQ(records.back().value("status", std::string()), "Completed");
    EXPECT_EQ(records.back().value("overall_percent", 0.0), 100.0);
    EXPECT_GT(records.back().value("downloaded_bytes", std::int64_t{0}), 0);
    // A download reports its own figures, not a disk tool's freed space.
    EXPECT_FALSE(records.back().contains("saved_size"));
    EXPECT_FALSE(records.back().contains("total_saved"));

    page->queue_tab()->clear_completed_button()->click();
    EXPECT_TRUE(queue().tasks().empty());
    EXPECT_EQ(table()->rowCount(), 0);
}

TEST_F(DownloadCenterPageTest, FailedDownloadShowsItsErrorAndRetriesAndRemoves)
{
    DownloadTask failing;
    failing.title = QStringLiteral("Missing");
    failing.url = MediaSite::instance().missing_url();
    failing.output_folder = downloads;
    const QString id = failing.id;
    // With retries set to zero in SetUp(), the first failed attempt is final and opens the dialog,
    // whose text begins with the task's title and a blank line.
    const auto seen = test::answer_next_modal(test::press(QStringLiteral("OK")));
    queue().add_task(failing);
    ASSERT_TRUE(test::wait_until([&] { return seen->shown; }, 60000));
    EXPECT_EQ(seen->title, "Download Failed"_q);
    EXPECT_TRUE(seen->text.startsWith(QStringLiteral("Missing\n\n")));
    const QString error = task(id).error_message.value_or(QString());
    // Longer than the 60 characters the cell's error line may have. Only then do the checks below
    // show that the cell holds a shortened line while the tooltip keeps the whole text.
    ASSERT_GT(error.size(), 60);
    // One readable line, the engine's whole text under the cell's tooltip.
    const QString shown = cell(id, DownloadQueueTable::STATUS);
    EXPECT_EQ(shown, QStringLiteral("Failed: ") + download_texts::error_line(error, 60));
    EXPECT_FALSE(shown.contains(QStringLiteral("ERROR:"))) << shown.toStdString();
    EXPECT_EQ(table()->item(table()->row_of(id), DownloadQueueTable::STATUS)->toolTip(), error);
    EXPECT_TRUE(page->queue_tab()->summary_label()->text().endsWith(QStringLiteral("Failed: 1")));

    // The first answer has been used up, so the second failure needs its own. It is registered
    // before Retry because the dialog may open as soon as events run.
    const auto again = test::answer_next_modal(test::press(QStringLiteral("OK")));
    ASSERT_TRUE(click_action(id, QStringLiteral("Retry")));
    ASSERT_TRUE(test::wait_until([&] { return again->shown; }, 60000));
    EXPECT_EQ(task(id).status, DownloadStatus::FAILED);
    ASSERT_TRUE(click_action(id, QStringLiteral("Remove")));
    EXPECT_TRUE(queue().tasks().empty());
    EXPECT_EQ(table()->row_of(id), -1);
}

TEST_F(DownloadCenterPageTest, ActionButtonsFitTheirCellInTheProgramsLook)
{
    // The real style sheet, whose paddings make buttons taller than a plain row.
    app_paths::override_resource_dir(QStringLiteral(KORVANE_SOURCE_DIR "/resources"));
    theme::apply(Theme::DARK);
    // Sizes and positions mean something only once the page is laid out in a real window, so it is
    // shown, switched to the queue tab and waited for before anything is measured.
    page->resize(1200, 700);
    page->show();
    page->tabs()->setCurrentWidget(page->queue_tab());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));

    DownloadTask failing;
    failing.title = QStringLiteral("Missing");
    failing.url = MediaSite::instance().missing_url();
    failing.output_folder = downloads;
    const auto seen = test::answer_next_modal(test::press(QStringLiteral("OK")));
    queue().add_task(failing);
    ASSERT_TRUE(test::wait_until([&] { return seen->shown; }, 60000));
    QCoreApplication::processEvents();

    // A failed row shows the widest pair the column must hold: Retry and Remove.
    const int row = table()->row_of(failing.id);
    // The cell's rectangle is in viewport coordinates. The buttons sit inside a container in that
    // cell, so their positions are mapped to the viewport too; otherwise contains() would compare
    // two different origins.
    const QRect cell = table()->visualRect(table()->model()->index(row, DownloadQueueTable::ACTIONS));
    for (const QString& text : {QStringLiteral("Retry"), QStringLiteral("Remove")}) {
        QPushButton* button = table()->action_button(row, text);
        ASSERT_NE(button, nullptr) << text.toStdString();
        const QRect placed(button->mapTo(table()->viewport(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(cell.contains(placed)) << text.toStdString() << " lies outside its cell";
        // The size hint is the room a button wants for its text and paddings under the current
        // style sheet. A smaller button would cut its text even if it lay within the cell.
        EXPECT_GE(button->width(), button->sizeHint().width()) << text.toStdString() << " is cut";
        EXPECT_GE(button->height(), button->sizeHint().height()) << text.toStdString() << " is cut";
    }

    // As wide as the page is in the smallest window: the actions stay in view, not past a
    // sideways scroll.
    page->resize(600, 450);
    QCoreApplication::processEvents();
    const QRect narrow_cell = table()->visualRect(table()->model()->index(row, DownloadQueueTable::ACTIONS));
    EXPECT_LE(narrow_cell.right(), table()->viewport()->width()) << "the Actions column is off-screen";
    EXPECT_GE(narrow_cell.left(), 0);
    page->hide();
    // The style sheet and the resource directory apply to the whole process, so both are reset for
    // the tests that follow.
    qApp->setStyleSheet(QString());
    app_paths::override_resource_dir(QString());
}

// A slowed-down transfer: its row's buttons stay the same widgets while only its
// figures change, pause holds the partial file, resume carries on from where it stood,
// and cancel ends it.
TEST_F(DownloadCenterPageTest, PauseResumeAndCancelFromTheRow)
{
    const QString id = add_slow_download();
    ASSERT_TRUE(test::wait_until([&] { return task(id).downloaded_bytes > 0; }, 60000));
    // Kept to compare addresses after more bytes have come in. The wait on a larger byte count
    // makes sure that the row's figures were updated in between; without it the same widget would
    // prove nothing. Replacing the buttons on an update could lose a click between press and
    // release.
    QWidget* buttons = table()->actions_cell(table()->row_of(id));
    const std::int64_t first = task(id).downloaded_bytes;
    ASSERT_TRUE(test::wait_until([&] { return task(id).downloaded_bytes > first; }, 30000));
    EXPECT_EQ(table()->actions_cell(table()->row_of(id)), buttons);
    EXPECT_EQ(cell(id, DownloadQueueTable::STATUS), "Downloading"_q);

    ASSERT_TRUE(click_action(id, QStringLiteral("Pause")));
    EXPECT_EQ(cell(id, DownloadQueueTable::STATUS), "Paused"_q);
    EXPECT_NE(table()->action_button(table()->row_of(id), QStringLiteral("Resume")), nullptr);
    // The engine may still report a little after the pause, so its figure is taken only after this
    // wait. A further second without change then shows that the transfer really stands still.
    QTest::qWait(1500);
    const std::int64_t held = task(id).downloaded_bytes;
    QTest::qWait(1000);
    EXPECT_EQ(task(id).downloaded_bytes, held);

    ASSERT_TRUE(click_action(id, QStringLiteral("Resume")));
    EXPECT_EQ(cell(id, DownloadQueueTable::STATUS), "Downloading"_q);
    ASSERT_TRUE(test::wait_until([&] { return task(id).downloaded_bytes > held; }, 30000));
    // Carried on: no report after the resume started again from the beginning.
    EXPECT_GE(task(id).downloaded_bytes, held);

    ASSERT_TRUE(click_action(id, QStringLiteral("Cancel")));
    EXPECT_EQ(cell(id, DownloadQueueTable::STATUS), "Cancelled"_q);
    EXPECT_NE(table()->action_button(table()->row_of(id), QStringLiteral("Retry")), nullptr);
    // Clear Completed also takes away cancelled tasks, not just those that finished.
    page->queue_tab()->clear_completed_button()->click();
    EXPECT_TRUE(queue().tasks().empty());
}

// The size of the one partial file in the download folder's staging folders, or -1.
qint64 partial_size(const QString& folder)
{
    // Searched recursively and with hidden files included, because the partial file lies in a
    // staging folder below the download folder and not in the folder itself.
    QDirIterator files(folder, {QStringLiteral("*.part")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    qint64 size = -1;
    int found = 0;
    while (files.hasNext()) {
        files.next();
        size = files.fileInfo().size();
        ++found;
    }
    // No match and several matches both give -1: with two partial files there would be no telling
    // which one a caller means. Callers that wait for a size above some limit simply keep waiting
    // on -1.
    return found == 1 ? size : -1;
}

// Watches the partial file until it has grown `by` bytes past `from`; false when it
// shrank below `from` on the way (the transfer began again from zero) or never grew.
bool grows_on_from(const QString& folder, qint64 from, qint64 by)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        // A size of -1 passes neither test in this loop, so a moment without a file counts neither
        // as a restart nor as progress. From 200000 by 100000, for example, 199999 fails at once
        // and 300000 succeeds.
        const qint64 size = partial_size(folder);
        // Between attempts, or once complete, there may be no partial file for a moment.
        if (size >= 0 && size < from) {
            ADD_FAILURE() << "the partial file shrank to " << size << " bytes from " << from;
            return false;
        }
        if (size >= from + by)
            return true;
        // Short enough to see a restart: at 100 KB/s a file begun anew needs about a second and a
        // half to get back to 150000 bytes. Waiting through Qt also keeps the event loop running,
        // so the queue can go on working.
        QTest::qWait(10);
    }
    ADD_FAILURE() << "the partial file did not grow past " << from + by << " bytes";
    return false;
}

// yt-dlp continues the .part file of the same task: after a pause and after a failure
// (its engine killed mid-transfer, then "Retry"), the file grows on from where it stood.
TEST_F(DownloadCenterPageTest, PausedAndRetriedDownloadsContinueTheirPartialFile)
{
    const QString id = add_slow_download();
    // The file must be large enough before the pause for a restart from zero to stand out as a
    // shrinking file. At 100 KB/s this takes about a second and a half.
    ASSERT_TRUE(test::wait_until([&] { return partial_size(downloads) > 150000; }, 60000));

    ASSERT_TRUE(click_action(id, QStringLiteral("Pause")));
    QTest::qWait(1000);
    const qint64 paused = partial_size(downloads);
    QTest::qWait(1000);
    EXPECT_EQ(partial_size(downloads), paused);
    ASSERT_TRUE(click_action(id, QStringLiteral("Resume")));
    EXPECT_TRUE(grows_on_from(downloads, paused, 100000));

    // The failure on purpose: the engine ends as if the connection had died.
    const auto failed = test::answer_next_modal(test::press(QStringLiteral("OK")));
    const QStringList engines = test::processes_mentioning(downloads);
    ASSERT_FALSE(engines.isEmpty());
    // Each entry begins with the process id, followed by a colon. SIGKILL can't be caught, so the
    // engine has no chance to tidy up and its partial file stays for the retry.
    for (const QString& engine : engines)
        ::kill(engine.section(QLatin1Char(':'), 0, 0).toInt(), SIGKILL);
    ASSERT_TRUE(test::wait_until([&] { return failed->shown; }, 30000));
    EXPECT_EQ(task(id).status, DownloadStatus::FAILED);
    const qint64 stopped = partial_size(downloads);
    // Shows that the resumed transfer had added to the file before the kill. It also rules out -1,
    // which would make any size count as growth in the next step.
    ASSERT_GT(stopped, paused);

    ASSERT_TRUE(click_action(id, QStringLiteral("Retry")));
    EXPECT_TRUE(grows_on_from(downloads, stopped, 100000));

    // A cancelled download leaves nothing, neither the partial file nor its folder.
    ASSERT_TRUE(click_action(id, QStringLiteral("Cancel")));
    // The processes have to be gone first, as a running engine could still write into the folder.
    // The folder is then polled as well, because its clean-up may come a little later than the end
    // of the process.
    ASSERT_TRUE(test::wait_until([&] { return test::processes_mentioning(downloads).isEmpty(); }, 30000));
    EXPECT_TRUE(test::wait_until(
        [&] { return QDir(downloads).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty(); },
        10000))
        << QDir(downloads)
               .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
               .join(QLatin1Char(' '))
               .toStdString();
}

// A long playlist added at once comes in as one batch of rows; the rows already there,
// and the ones left when tasks go, keep their widgets.
TEST_F(DownloadCenterPageTest, ManyTasksArriveInOneBatchAndRowsKeepTheirWidgets)
{
    // One slow download at a time keeps the first task busy and the others waiting, so no row
    // changes its status and buttons while the widgets are compared.
    change_settings([](AppSettings& settings) {
        settings.download_concurrent_limit = 1;
        settings.download_speed_limit_kbps = 20;
    });
    const auto make_tasks = [this](int count) {
        std::vector<DownloadTask> tasks;
        for (int n = 0; n < count; ++n)
            tasks.push_back(noise_task());
        return tasks;
    };
    const std::vector<DownloadTask> first = make_tasks(3);
    queue().add_tasks(first);
    // The first task downloads; the others wait and keep their one "Remove" button.
    const QPointer<QWidget> waiting_buttons = table()->actions_cell(table()->row_of(first[1].id));
    const QPointer<QWidget> last_buttons = table()->actions_cell(table()->row_of(first[2].id));
    ASSERT_FALSE(waiting_buttons.isNull());

    std::vector<int> insertions;
    // Both ends of a reported range are included, hence the + 1: rows 3 to 302 make 300. One entry
    // of 300 means a single insertion, while row-by-row adding would give 300 entries of 1.
    const auto connection =
        QObject::connect(table()->model(), &QAbstractItemModel::rowsInserted,
                         [&insertions](const QModelIndex&, int from, int to) { insertions.push_back(to - from + 1); });
    const std::vector<DownloadTask> many = make_tasks(300);
    queue().add_tasks(many);
    // The lambda writes into a local vector, so the connection is cut as soon as the batch is in.
    QObject::disconnect(connection);
    EXPECT_EQ(insertions, std::vector<int>{300});
    ASSERT_EQ(table()->rowCount(), 303);
    EXPECT_EQ(table()->row_of(many.back().id), 302);
    EXPECT_EQ(table()->actions_cell(table()->row_of(first[1].id)), waiting_buttons.data());

    queue().remove_task(first[1].id);
    // The table deletes a removed row's widgets later, on the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(waiting_buttons.isNull());
    EXPECT_EQ(table()->rowCount(), 302);
    // Removing row 1 moves the rows below it up by one: the third task goes from 2 to 1 and the
    // last from 302 to 301. Its widget has to move along with the row instead of being made again.
    EXPECT_EQ(table()->row_of(first[2].id), 1);
    EXPECT_EQ(table()->row_of(many.back().id), 301);
    EXPECT_EQ(table()->actions_cell(1), last_buttons.data());
    EXPECT_EQ(cell(many.front().id, DownloadQueueTable::STATUS), "Waiting"_q);
}

// The rows of a long queue get their buttons as they come into view, with the buttons of
// their status at that moment, also when it changed while the row was out of sight.
TEST_F(DownloadCenterPageTest, RowsGetTheButtonsOfTheirStatusWhenScrolledIntoView)
{
    change_settings([](AppSettings& settings) {
        settings.download_concurrent_limit = 1;
        settings.download_speed_limit_kbps = 20;
    });
    page->resize(1000, 700);
    page->show();
    page->tabs()->setCurrentWidget(page->queue_tab());
    std::vector<DownloadTask> tasks;
    for (int n = 0; n < 200; ++n)
        tasks.push_back(noise_task());
    queue().add_tasks(tasks);
    QCoreApplication::processEvents();
    // Both row numbers stay good until the last step, because cancelling keeps a task in the table
    // and nothing is removed before then.
    const int last = table()->row_of(tasks.back().id);
    const int cancelled = table()->row_of(tasks.at(150).id);
    // cellWidget() asks the table itself what is in the cell, so a row whose buttons haven't been
    // made gives null. The first row is in view and has them; the last of 200 is not.
    ASSERT_NE(table()->cellWidget(0, DownloadQueueTable::ACTIONS), nullptr);
    EXPECT_EQ(table()->cellWidget(last, DownloadQueueTable::ACTIONS), nullptr);

    // Cancelled while its row is out of sight and has not been scrolled to. When it comes into
    // view it must get Retry, which a waiting row doesn't have, as the last row shows further
    // down.
    queue().cancel_task(tasks.at(150).id);
    EXPECT_EQ(cell(tasks.at(150).id, DownloadQueueTable::STATUS), "Cancelled"_q);
    table()->scrollToItem(table()->item(cancelled, 0));
    QCoreApplication::processEvents();
    ASSERT_NE(table()->cellWidget(cancelled, DownloadQueueTable::ACTIONS), nullptr);
    EXPECT_NE(table()->action_button(cancelled, QStringLiteral("Retry")), nullptr);
    const QPushButton* remove = table()->action_button(cancelled, QStringLiteral("Remove"));
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(remove->isVisible());
    table()->scrollToBottom();
    QCoreApplication::processEvents();
    ASSERT_NE(table()->cellWidget(last, DownloadQueueTable::ACTIONS), nullptr);
    EXPECT_NE(table()->action_button(last, QStringLiteral("Remove")), nullptr);
    EXPECT_EQ(table()->action_button(last, QStringLiteral("Retry")), nullptr);

    // A button made on scrolling acts on its own row's task.
    ASSERT_TRUE(click_action(tasks.at(150).id, QStringLiteral("Remove")));
    EXPECT_EQ(table()->row_of(tasks.at(150).id), -1);
    EXPECT_EQ(static_cast<int>(queue().tasks().size()), 199);
}

TEST_F(DownloadCenterPageTest, ClipboardUrlFillsTheSingleVideoFieldWhenShown)
{
    const QString url = MediaSite::instance().direct_mp4_url();
    QApplication::clipboard()->setText(QStringLiteral("not a link"));
    // refresh() takes the clipboard's text into the field only if it is a link. Spaces and line
    // breaks around a link are cut off, as the second call shows.
    page->refresh();
    EXPECT_TRUE(page->single_tab()->analysis()->url_field()->text().isEmpty());
    QApplication::clipboard()->setText(QStringLiteral("  ") + url + QStringLiteral("\n"));
    page->refresh();
    EXPECT_EQ(page->single_tab()->analysis()->url_field()->text(), url);
    // The link is only filled in; the search is left to the user.
    EXPECT_FALSE(page->single_tab()->analysis()->is_analyzing());
    // Dropped or pasted onto the page, a URL goes to the current tab's field.
    page->tabs()->setCurrentWidget(page->universal_tab());
    EXPECT_TRUE(page->take_url(MediaSite::instance().feed_url()));
    EXPECT_EQ(page->universal_tab()->analysis()->url_field()->text(), MediaSite::instance().feed_url());
    page->tabs()->setCurrentWidget(page->queue_tab());
    // The queue tab has no URL field, so the page reports that it didn't take the link, and the
    // caller can tell that from the return value.
    EXPECT_FALSE(page->take_url(url));
}

TEST_F(DownloadCenterPageTest, WindowEntryShowsThePageWithTheClipboardUrl)
{
    const QString url = MediaSite::instance().hls_master_url();
    // Put on the clipboard before the window is made, so the link is there whenever the page
    // looks, be it on construction or on navigation.
    QApplication::clipboard()->setText(url);
    MainWindow window(*container);
    auto* shown = qobject_cast<DownloadCenterPage*>(window.page(QStringLiteral("download_center")));
    ASSERT_NE(shown, nullptr);
    window.navigate(QStringLiteral("download_center"));
    // Being the stack's current widget is what counts as shown here, as the window itself is never
    // made visible.
    EXPECT_EQ(qobject_cast<QStackedWidget*>(shown->parentWidget())->currentWidget(), shown);
    EXPECT_EQ(shown->single_tab()->analysis()->url_field()->text(), url);
    // The clipboard outlives this test's window, so the link is removed and can't fill the field
    // of a page made later.
    QApplication::clipboard()->clear();
}

} // namespace
} // namespace korvane
