// The engine against the real yt-dlp and FFmpeg, over media that the loopback site makes
// at test time and serves on 127.0.0.1.
#include "domain/user_error.h"
#include "fixtures/child_processes.h"
#include "fixtures/media_site.h"
#include "fixtures/test_environment.h"
#include "infrastructure/app_paths.h"
#include "infrastructure/process/child_process.h"
#include "infrastructure/ytdlp/download_cancelled_error.h"
#include "infrastructure/ytdlp/download_staging.h"
#include "infrastructure/ytdlp/formats.h"
#include "infrastructure/ytdlp/ytdlp_engine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace korvane {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using test::MediaSite;
using test::processes_mentioning;

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened from passing as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Hidden files are listed too, so a leftover whose name begins with a dot is noticed. Folders are
// not; everything_in lists those as well.
QStringList file_names(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Includes folders, so a staging folder that was left behind shows up.
QStringList everything_in(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The first stream of one kind as FFprobe sees it.
Json probe_stream(const QString& path, const char* kind)
{
    // The kind is an FFprobe stream specifier such as "v:0" or "a:0".
    ProcessRequest request;
    request.program = QStringLiteral("ffprobe");
    request.arguments = QStringList{
        QStringLiteral("-v"),      QStringLiteral("error"),         QStringLiteral("-select_streams"),
        QString::fromLatin1(kind), QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name,height,bit_rate"),
        QStringLiteral("-of"),     QStringLiteral("json"),          path};
    request.timeout = 30s;
    const ProcessResult result = run_process(request);
    // Parsing without exceptions turns unreadable output, such as that of a failed FFprobe, into a
    // discarded value that is handled below.
    const Json answer = Json::parse(result.standard_output.toStdString(), nullptr, false);
    // A missing stream gives a null value. Calling value() on null throws, so a caller that allows
    // for no stream must ask is_null() first.
    if (answer.is_discarded() || !answer.contains("streams") || answer["streams"].empty())
        return Json();
    return answer["streams"][0];
}

// Downloads run with settings that leave the file as the site serves it, so that what
// arrives can be compared with the source byte for byte.
AppSettings plain_settings()
{
    // Embedding metadata or a thumbnail rewrites the file, and its bytes would no longer match the
    // source.
    AppSettings settings;
    settings.download_embed_metadata = false;
    settings.download_embed_thumbnail = false;
    return settings;
}

// Replaces PATH for one test.
class ScopedPath final {
public:
    // The old PATH is saved before the new one is set, and the destructor puts it back when the
    // scope ends, also when a failed assertion leaves the test early.
    explicit ScopedPath(const QString& folder) : _saved(qgetenv("PATH")) { qputenv("PATH", QFile::encodeName(folder)); }
    ~ScopedPath() { qputenv("PATH", _saved); }
    // A copy would restore PATH a second time, at the end of its own scope.
    ScopedPath(const ScopedPath&) = delete;
    ScopedPath& operator=(const ScopedPath&) = delete;

private:
    QByteArray _saved;
};

// Gives each test an output folder of its own, while the site is one shared object, so that its
// media need not be made again for each test.
class YtDlpEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Making the site's media takes a few seconds the first time; a site that cannot
        // start fails here, once per test, with its reason.
        ASSERT_NO_THROW(MediaSite::instance());
        _out = test::make_temp_dir(QStringLiteral("downloads"));
    }

    const MediaSite& site() const { return MediaSite::instance(); }

    test::ScopedHome _home;
    QString _out;
};

TEST_F(YtDlpEngineTest, AnalysesAnHlsMasterIntoItsHeights)
{
    const YtDlpEngine engine;
    // Without a second argument the URL is analysed as a single item.
    const MediaInfo info = engine.analyze(site().hls_master_url());
    EXPECT_FALSE(info.is_playlist);
    EXPECT_EQ(info.platform, QStringLiteral("Generic"));
    EXPECT_EQ(info.url, site().hls_master_url());
    QStringList labels;
    for (const MediaQualityOption& option : info.qualities)
        labels << option.label;
    // The two variants of the master give one label each, and since both heights are known there
    // is no "Best available" entry.
    EXPECT_EQ(labels, (QStringList{QStringLiteral("180p"), QStringLiteral("360p"), QStringLiteral("Audio Only")}));
    ASSERT_EQ(info.qualities.size(), 3);
    // The merging form is expected, as FFmpeg is on PATH in this test.
    EXPECT_EQ(info.qualities.at(0).format_selector, formats::video_format_selector(180, true));
    EXPECT_EQ(info.qualities.at(2).media_type, MediaDownloadType::AUDIO);
}

TEST_F(YtDlpEngineTest, AnalysesAFeedAsAPlaylistWithTheFirstEntrysQualities)
{
    const YtDlpEngine engine;
    const MediaInfo feed = engine.analyze(site().feed_url(), true);
    EXPECT_TRUE(feed.is_playlist);
    EXPECT_EQ(feed.title, QStringLiteral("Loopback feed"));
    EXPECT_EQ(feed.playlist_title, QStringLiteral("Loopback feed"));
    ASSERT_EQ(feed.entries.size(), 2);
    // yt-dlp keeps the id it found in the feed inside the entry's address; the address still
    // names the clip.
    EXPECT_TRUE(feed.entries.at(0).url.startsWith(site().direct_mp4_url())) << qPrintable(feed.entries.at(0).url);
    EXPECT_EQ(feed.entries.at(0).title, QStringLiteral("Direct clip"));
    EXPECT_TRUE(feed.entries.at(1).url.startsWith(site().webm_url())) << qPrintable(feed.entries.at(1).url);
    // The entries stay without qualities; the list is held once, by the feed itself.
    for (const MediaInfo& entry : feed.entries) {
        EXPECT_TRUE(entry.qualities.isEmpty()) << qPrintable(entry.url);
        EXPECT_EQ(entry.platform, feed.platform);
    }
    // Analysing the first clip alone gives the expected list. It must not be empty, or two empty
    // lists would pass as equal.
    const MediaInfo first = engine.analyze(site().direct_mp4_url());
    ASSERT_FALSE(first.qualities.isEmpty());
    EXPECT_EQ(feed.qualities, first.qualities);

    // A feed is a playlist whichever way it is asked for: the record has entries.
    const MediaInfo as_single = engine.analyze(site().feed_url(), false);
    EXPECT_TRUE(as_single.is_playlist);
    EXPECT_EQ(as_single.entries.size(), 2);
    // Asked for as a single item, the feed does not get the qualities of its first entry.
    EXPECT_TRUE(as_single.qualities.isEmpty());
}

TEST_F(YtDlpEngineTest, ADirectH264FileArrivesUntouchedUnderItsShortName)
{
    const YtDlpEngine engine;
    // Collects each progress record in the order of arrival; it is read only after download has
    // returned.
    std::vector<DownloadProgressRecord> records;
    const DownloadResultMap result =
        engine.download(site().direct_mp4_url(), plain_settings(), MediaDownloadType::VIDEO, std::nullopt, _out,
                        [&records](const DownloadProgressRecord& record) { records.push_back(record); });

    // The default name template would add the id in brackets after the title, but the finished
    // file is called just "direct.mp4".
    const QString expected_path = QDir(_out).filePath(QStringLiteral("direct.mp4"));
    EXPECT_EQ(QString::fromStdString(result.at("filepath").get<std::string>()), expected_path);
    EXPECT_EQ(file_bytes(expected_path), file_bytes(site().local_file(QStringLiteral("direct.mp4"))));
    // Shows that no partial or working file stays beside the result.
    EXPECT_EQ(file_names(_out), QStringList{QStringLiteral("direct.mp4")});

    // The result map, in its order.
    std::vector<std::string> keys;
    // The keys are gathered in the order of iteration, so the comparison below checks their order
    // too.
    for (const auto& item : result.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"title", "platform", "filepath", "file_size", "url"}));
    EXPECT_EQ(result.at("title"), "direct");
    EXPECT_EQ(result.at("platform"), "Generic");
    EXPECT_EQ(result.at("file_size").get<qint64>(), QFileInfo(expected_path).size());
    EXPECT_EQ(result.at("url"), site().direct_mp4_url().toStdString());

    // Progress: downloading records that add up to the file, then the finish.
    ASSERT_GE(records.size(), 2U);
    // Comparing the dumped text pins the order of the keys and the 100.0, which a comparison of
    // values would not.
    EXPECT_EQ(records.back().dump(), R"({"status":"finished","progress":100.0})");
    // The record before the finish. It exists because at least two records were required above.
    const DownloadProgressRecord& last_downloading = records.at(records.size() - 2);
    EXPECT_EQ(last_downloading.at("status"), "downloading");
    EXPECT_EQ(last_downloading.at("downloaded_bytes").get<qint64>(), QFileInfo(expected_path).size());
    EXPECT_DOUBLE_EQ(last_downloading.at("progress").get<double>(), 100.0);
}

// Every download is made under a name of its own: a second download of the same media
// into the same folder takes the next free name and leaves the first file as it was.
TEST_F(YtDlpEngineTest, ARepeatedDownloadTakesAFreeNameBesideTheFirst)
{
    const YtDlpEngine engine;
    AppSettings settings = plain_settings();
    // The name is then the bare id, so all three rounds ask for "direct.mp4" and have to make room
    // for each other.
    settings.download_keep_original_filename = false;
    const QStringList expected{QStringLiteral("direct.mp4"), QStringLiteral("direct (2).mp4"),
                               QStringLiteral("direct (3).mp4")};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const DownloadResultMap result =
            engine.download(site().direct_mp4_url(), settings, MediaDownloadType::VIDEO, std::nullopt, _out);
        const QString path = QString::fromStdString(result.at("filepath").get<std::string>());
        EXPECT_EQ(path, QDir(_out).filePath(expected.at(round)));
        EXPECT_EQ(file_bytes(path), file_bytes(site().local_file(QStringLiteral("direct.mp4"))));
    }
    // The folder listing is sorted by name, where "direct (2).mp4" comes before "direct.mp4"
    // because a space sorts before a dot, so the expected names must be sorted in the same way.
    QStringList sorted = expected;
    sorted.sort();
    // Lists folders as well, so this also shows that no staging folder is left after a finished
    // download.
    EXPECT_EQ(everything_in(_out), sorted);
}

TEST_F(YtDlpEngineTest, AVp9WebmBecomesAnEditorReadyMp4)
{
    const YtDlpEngine engine;
    const DownloadResultMap result =
        engine.download(site().webm_url(), plain_settings(), MediaDownloadType::VIDEO, std::nullopt, _out);
    const QString path = QString::fromStdString(result.at("filepath").get<std::string>());
    EXPECT_EQ(path, QDir(_out).filePath(QStringLiteral("clip.mp4")));
    // The codecs are checked because an MP4 can also hold VP9: the new suffix alone would not show
    // that the streams were converted.
    EXPECT_EQ(probe_stream(path, "v:0").value("codec_name", ""), "h264");
    EXPECT_EQ(probe_stream(path, "a:0").value("codec_name", ""), "aac");
    // The source and the working file are gone.
    EXPECT_EQ(file_names(_out), QStringList{QStringLiteral("clip.mp4")});
}

TEST_F(YtDlpEngineTest, AChosenHeightIsTheHeightDownloaded)
{
    const YtDlpEngine engine;
    for (const int height : {180, 360}) {
        SCOPED_TRACE(height);
        // A folder for each height, so the count of one file at the end of the round concerns this
        // download alone.
        const QString folder = test::make_temp_dir(QStringLiteral("height"));
        const DownloadResultMap result =
            engine.download(site().hls_master_url(), plain_settings(), MediaDownloadType::VIDEO,
                            formats::video_format_selector(height, true), folder);
        const QString path = QString::fromStdString(result.at("filepath").get<std::string>());
        EXPECT_TRUE(path.endsWith(QLatin1String(".mp4"))) << qPrintable(path);
        // Read from the finished file, so the height is the one delivered and not merely the one
        // asked for.
        const Json video = probe_stream(path, "v:0");
        EXPECT_EQ(video.value("height", 0), height);
        EXPECT_EQ(video.value("codec_name", ""), "h264");
        EXPECT_EQ(probe_stream(path, "a:0").value("codec_name", ""), "aac");
        EXPECT_EQ(file_names(folder).size(), 1) << qPrintable(file_names(folder).join(QLatin1Char(',')));
    }
}

TEST_F(YtDlpEngineTest, AudioBecomesMp3At192Kilobits)
{
    const YtDlpEngine engine;
    // Uses the default settings, with metadata and thumbnail embedding left on, unlike most tests
    // here.
    const DownloadResultMap result =
        engine.download(site().direct_mp4_url(), AppSettings{}, MediaDownloadType::AUDIO, std::nullopt, _out);
    const QString path = QString::fromStdString(result.at("filepath").get<std::string>());
    EXPECT_EQ(QFileInfo(path).suffix(), QStringLiteral("mp3"));
    const Json audio = probe_stream(path, "a:0");
    EXPECT_EQ(audio.value("codec_name", ""), "mp3");
    // FFprobe gives the bit rate as text in bits per second, so 192K reads "192000".
    EXPECT_EQ(audio.value("bit_rate", ""), "192000");
    // A cover picture embedded in an MP3 is reported as an mjpeg video stream, so that is accepted
    // beside no video stream at all. The null check has to come first, because value() throws on
    // null.
    EXPECT_TRUE(probe_stream(path, "v:0").is_null() || probe_stream(path, "v:0").value("codec_name", "") == "mjpeg");
}

TEST_F(YtDlpEngineTest, TheEnginesErrorTextPassesThrough)
{
    const YtDlpEngine engine;
    for (const MediaDownloadType type : {MediaDownloadType::VIDEO, MediaDownloadType::AUDIO}) {
        try {
            engine.download(site().missing_url(), plain_settings(), type, std::nullopt, _out);
            // Reached only when download returned without an exception.
            ADD_FAILURE() << "a missing file downloaded";
        } catch (const UserError& error) {
            // The text of yt-dlp itself is expected, with its "ERROR:" prefix and the HTTP status,
            // not a general message in its place.
            EXPECT_TRUE(error.text().startsWith(QLatin1String("ERROR:"))) << qPrintable(error.text());
            EXPECT_TRUE(error.text().contains(QLatin1String("404"))) << qPrintable(error.text());
        }
    }
    EXPECT_THROW(engine.analyze(site().missing_url()), UserError);
    EXPECT_TRUE(file_names(_out).isEmpty());
}

TEST_F(YtDlpEngineTest, BadUrlsStartNoProcess)
{
    // A wrapper around the real yt-dlp that notes every start.
    const QString bin = test::make_temp_dir(QStringLiteral("bin"));
    const QString log = QDir(bin).filePath(QStringLiteral("starts.log"));
    // The script writes each argument followed by "|", ends the line, and then replaces itself
    // with the real yt-dlp. One line in the log is therefore one start, and the bars show where
    // arguments begin and end.
    test::write_file(QDir(bin).filePath(QStringLiteral("yt-dlp")),
                     "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + QFile::encodeName(log) + "'\necho >> '"
                         + QFile::encodeName(log) + "'\nexec /usr/bin/yt-dlp \"$@\"\n",
                     true);
    // The folder of the wrapper comes first so that it is found before the real program, while the
    // system folders still supply the shell and the other tools.
    const ScopedPath path(bin + QStringLiteral(":/usr/bin:/bin"));
    const YtDlpEngine engine;
    // If the engine had picked another yt-dlp, a missing log would prove nothing.
    ASSERT_EQ(engine.program(), QDir(bin).filePath(QStringLiteral("yt-dlp")));

    // Holds two texts because download words the empty URL differently from the analysis and
    // stream calls.
    struct Case {
        QString url;
        QString download_error;
        QString other_error;
    };
    const QString single_line = QStringLiteral("The URL must be a single line.");
    const QString control = QStringLiteral("The URL contains a control character.");
    // Blanks alone count as empty. A line break is refused even at the very end, so it is not
    // trimmed away first. A tab or a null character inside the URL is a control character.
    const Case cases[] = {
        {QString(), QStringLiteral("Download URL is empty."), QStringLiteral("The URL is empty.")},
        {QStringLiteral(" \t "), QStringLiteral("Download URL is empty."), QStringLiteral("The URL is empty.")},
        {site().direct_mp4_url() + QStringLiteral("\n--exec=touch x"), single_line, single_line},
        {site().direct_mp4_url() + QStringLiteral("\r"), single_line, single_line},
        {site().direct_mp4_url() + QChar(0) + QStringLiteral("x"), control, control},
        {site().direct_mp4_url() + QStringLiteral("\tx"), control, control},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.url.toStdString());
        // Passes only if the call throws a UserError with exactly this text.
        const auto expect_text = [](const std::function<void()>& call, const QString& text) {
            try {
                call();
                ADD_FAILURE() << "accepted";
            } catch (const UserError& error) {
                EXPECT_EQ(error.text(), text);
            }
        };
        expect_text([&] { engine.download(test.url, plain_settings(), MediaDownloadType::VIDEO, std::nullopt, _out); },
                    test.download_error);
        expect_text([&] { engine.analyze(test.url); }, test.other_error);
        expect_text([&] { engine.analyze(test.url, true); }, test.other_error);
        expect_text([&] { engine.get_playable_url(test.url); }, test.other_error);
    }
    // The wrapper creates the log at its first start, so a missing file means that yt-dlp was not
    // run at all up to this point.
    EXPECT_FALSE(QFileInfo::exists(log));

    // A URL that looks like an option stays a URL: it arrives after "--" and yt-dlp refuses it.
    EXPECT_THROW(engine.analyze(QStringLiteral("--version")), UserError);
    // Each element is one start. The version question is the whole line "--version|", so removing
    // it leaves the analysis, whose line is longer.
    QList<QByteArray> starts = file_bytes(log).trimmed().split('\n');
    // The engine asks yt-dlp for its version once per run (does it take --js-runtimes?).
    starts.removeAll(QByteArrayLiteral("--version|"));
    // One start is left once the version question has been taken out.
    ASSERT_EQ(starts.size(), 1);
    EXPECT_TRUE(starts.at(0).endsWith("|--|--version|")) << starts.at(0).constData();
}

TEST_F(YtDlpEngineTest, ACancelledAnalysisEndsWithoutAnAnswer)
{
    // A closing program cancels analyses still under way; they end with a text, not a record.
    const YtDlpEngine engine;
    // Answers true from the first time it is asked, so the outcome does not depend on how fast the
    // analysis is.
    const auto cancelled = [] { return true; };
    for (const bool playlist : {false, true}) {
        try {
            engine.analyze(site().feed_url(), playlist, cancelled);
            ADD_FAILURE() << "a cancelled analysis answered";
        } catch (const UserError& error) {
            EXPECT_EQ(error.text(), QStringLiteral("Analysis cancelled."));
        }
    }
    // Analysis and stream lookup report a cancel as a UserError, while download throws a type of
    // its own, so its caller can tell a cancel from a failure.
    EXPECT_THROW(engine.get_playable_url(site().direct_mp4_url(), false, cancelled), UserError);
    EXPECT_THROW(engine.download(site().direct_mp4_url(), plain_settings(), MediaDownloadType::VIDEO, std::nullopt,
                                 _out, {}, cancelled),
                 DownloadCancelledError);
    EXPECT_TRUE(file_names(_out).isEmpty());
}

TEST_F(YtDlpEngineTest, PlayableUrlIsTheBestScoringStream)
{
    const YtDlpEngine engine;
    const QString direct = engine.get_playable_url(site().direct_mp4_url());
    EXPECT_EQ(direct, site().direct_mp4_url());
    // The HLS variants are not direct transfers, so the taller one wins on height.
    const QString hls = engine.get_playable_url(site().hls_master_url());
    // The address must be that of one variant below "hls/" and not some page or file elsewhere on
    // the site.
    EXPECT_TRUE(hls.startsWith(site().url(QStringLiteral("hls/")))) << qPrintable(hls);
    EXPECT_TRUE(hls.contains(QLatin1String("360"))) << qPrintable(hls);
    // The second argument asks for sound, so a stream other than the 360 one is chosen from the
    // same master.
    const QString audio = engine.get_playable_url(site().hls_master_url(), true);
    EXPECT_TRUE(audio.contains(QLatin1String("audio"))) << qPrintable(audio);
}

// Waits (at most 60 s) until the engine has reported a transfer under way.
bool wait_for_transfer(const std::atomic<qint64>& downloaded)
{
    // 6000 rounds of 10 ms make the limit of 60 s. The value is read once more after the loop, so
    // a timeout gives false.
    for (int i = 0; i < 6000 && downloaded.load() <= 0; ++i)
        std::this_thread::sleep_for(10ms);
    return downloaded.load() > 0;
}

// The partial files of the downloads into `folder`, which sit in their staging folders.
qint64 partial_size(const QString& folder)
{
    qint64 size = 0;
    // Both the hidden flag and the search of subfolders are needed, because the name of a staging
    // folder begins with a dot.
    QDirIterator files(folder, {QStringLiteral("*.part")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        size += files.fileInfo().size();
    }
    return size;
}

TEST_F(YtDlpEngineTest, PauseHoldsThePartialFileAndResumeCompletesIt)
{
    const YtDlpEngine engine;
    AppSettings settings = plain_settings();
    // Slow enough for the pause to come in the middle of the transfer.
    settings.download_speed_limit_kbps = 400;
    // The flag and the counter are used by both threads at once and so are atomic. The result and
    // the failure text are plain, because the test reads them only after join().
    std::atomic<bool> paused{false};
    std::atomic<qint64> downloaded{0};
    std::optional<DownloadResultMap> result;
    std::string failure;
    std::thread download([&] {
        // An exception that left the thread function would end the whole test program, so it is
        // kept as text and checked after the join.
        try {
            result = engine.download(
                site().noise_url(), settings, MediaDownloadType::VIDEO, std::nullopt, _out,
                [&downloaded](const DownloadProgressRecord& record) {
                    // Other records, such as the finish, have no byte count and would set the
                    // counter back to 0.
                    if (record.value("status", "") == "downloading")
                        downloaded = record.value("downloaded_bytes", qint64{0});
                },
                {}, [&paused] { return paused.load(); });
        } catch (const std::exception& error) {
            failure = error.what();
        }
    });
    ASSERT_TRUE(wait_for_transfer(downloaded));
    // The engine buffers its first small blocks; wait until some bytes are on disk, so that
    // a partial file that stops growing says something.
    for (int i = 0; i < 6000 && partial_size(_out) == 0; ++i)
        std::this_thread::sleep_for(10ms);
    paused = true;
    // Let a write already under way land, then nothing more may arrive.
    std::this_thread::sleep_for(500ms);
    const qint64 held = partial_size(_out);
    const qint64 reported = downloaded.load();
    // Long enough to tell: at 400 KiB/s about 600 KiB would arrive in these 1.5 s if the pause did
    // not hold.
    std::this_thread::sleep_for(1500ms);
    EXPECT_GT(held, 0) << qPrintable(file_names(_out).join(QLatin1Char(',')));
    EXPECT_EQ(partial_size(_out), held);
    EXPECT_EQ(downloaded.load(), reported);
    // Clearing the flag is all it takes to resume; the same call to download goes on and ends the
    // thread.
    paused = false;
    download.join();
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_TRUE(result.has_value());
    const QString path = QString::fromStdString(result->at("filepath").get<std::string>());
    // Equal bytes show that the pause neither lost nor repeated a part of the file.
    EXPECT_EQ(file_bytes(path), file_bytes(site().local_file(QStringLiteral("noise.mp4"))));
}

TEST_F(YtDlpEngineTest, CancelEndsEveryEngineProcess)
{
    const YtDlpEngine engine;
    AppSettings settings = plain_settings();
    settings.download_speed_limit_kbps = 200;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> paused{false};
    std::atomic<qint64> downloaded{0};
    for (const bool while_paused : {false, true}) {
        SCOPED_TRACE(while_paused ? "while paused" : "while running");
        // Also serves as the mark by which the processes of this round are found, so each round
        // needs a path of its own.
        const QString folder = test::make_temp_dir(QStringLiteral("cancel"));
        // The flags outlive a round and must be reset before the next thread starts, or it would
        // be cancelled at once.
        cancelled = false;
        paused = false;
        downloaded = 0;
        bool cancel_error = false;
        std::string other_failure;
        std::thread download([&] {
            try {
                engine.download(
                    site().noise_url(), settings, MediaDownloadType::VIDEO, std::nullopt, folder,
                    [&downloaded](const DownloadProgressRecord& record) {
                        downloaded = record.value("downloaded_bytes", qint64{0});
                    },
                    [&cancelled] { return cancelled.load(); }, [&paused] { return paused.load(); });
            } catch (const DownloadCancelledError&) {
                cancel_error = true;
            } catch (const std::exception& error) {
                other_failure = error.what();
            }
        });
        ASSERT_TRUE(wait_for_transfer(downloaded));
        // Shows that a running engine can be found by its folder; without this, the empty list
        // after the cancel would prove nothing.
        EXPECT_FALSE(processes_mentioning(folder).isEmpty());
        if (while_paused) {
            paused = true;
            // Gives the pause time to take effect before the cancel arrives.
            std::this_thread::sleep_for(200ms);
        }
        // In the second round the pause is still on, so the cancel has to get through without a
        // resume.
        cancelled = true;
        download.join();
        EXPECT_TRUE(cancel_error) << other_failure;
        // Checked right after the join, so the processes must be gone by the time download has
        // thrown.
        EXPECT_TRUE(processes_mentioning(folder).isEmpty())
            << qPrintable(processes_mentioning(folder).join(QLatin1Char('\n')));
    }
}

// A download whose engine dies mid-transfer: without a key it leaves nothing behind; with
// one its partial file waits in its staging folder, the next attempt with that key
// continues it, and discarding removes it.
TEST_F(YtDlpEngineTest, AFailedDownloadLeavesItsPartialFileOnlyForAKeyedRetry)
{
    const YtDlpEngine engine;
    AppSettings settings = plain_settings();
    settings.download_speed_limit_kbps = 300;
    // The empty key stands for a download that will not be continued.
    for (const QString& key : {QString(), QStringLiteral("task-1")}) {
        SCOPED_TRACE(key.isEmpty() ? "no key" : "a key");
        const QString folder = test::make_temp_dir(QStringLiteral("failed"));
        std::string failure;
        std::thread download([&] {
            try {
                engine.download(site().noise_url(), settings, MediaDownloadType::VIDEO, std::nullopt, folder, {}, {},
                                {}, key);
            } catch (const UserError& error) {
                failure = error.what();
            }
        });
        // Watches the size on disk, since this download has no progress callback. At least 100000
        // bytes must be there for a later attempt to have something to continue.
        for (int i = 0; i < 6000 && partial_size(folder) < 100000; ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_GE(partial_size(folder), 100000);
        // The failure on purpose: the engine is killed as if it had crashed.
        for (const QString& process : processes_mentioning(folder))
            ::kill(process.section(QLatin1Char(':'), 0, 0).toInt(), SIGKILL);
        download.join();
        EXPECT_FALSE(failure.empty());
        if (key.isEmpty()) {
            // Nothing at all may remain, neither the partial file nor its staging folder.
            EXPECT_EQ(everything_in(folder), QStringList());
            continue;
        }
        // Measured after the engine has died, since the file may have grown between the check
        // above and the kill.
        const qint64 kept = partial_size(folder);
        EXPECT_GE(kept, 100000);
        // The one thing left is the hidden staging folder, recognised by its prefix.
        ASSERT_EQ(everything_in(folder).size(), 1);
        EXPECT_TRUE(everything_in(folder).constFirst().startsWith(QLatin1String(".korvane_download_")));

        // Continued, not begun again: the bytes asked of the site start where the file stopped.
        settings.download_speed_limit_kbps = 0;
        // The site also remembers the requests of the first attempt, so their number is noted and
        // cut off below.
        const int asked_before = site().range_starts(QStringLiteral("/noise.mp4")).size();
        // The same folder and key as before lead back to the staging folder with the partial file.
        const DownloadResultMap result = engine.download(site().noise_url(), settings, MediaDownloadType::VIDEO,
                                                         std::nullopt, folder, {}, {}, {}, key);
        const QString path = QString::fromStdString(result.at("filepath").get<std::string>());
        EXPECT_EQ(file_bytes(path), file_bytes(site().local_file(QStringLiteral("noise.mp4"))));
        // After success the staging folder is gone and only the finished file stays.
        EXPECT_EQ(everything_in(folder), QStringList{QStringLiteral("noise.mp4")});
        const QList<qint64> starts = site().range_starts(QStringLiteral("/noise.mp4")).mid(asked_before);
        ASSERT_FALSE(starts.isEmpty());
        // A download begun again would ask from byte 0, so a start at or beyond the kept size
        // shows that it was continued.
        EXPECT_GE(starts.constFirst(), kept);

        // A key whose download will not be tried again is discarded with what it left.
        QDir().mkpath(download_staging::folder_for(folder, key));
        // The successful download has already removed the staging folder, so it is made again
        // above for discard to have something to remove. The finished file beside it must survive.
        download_staging::discard(settings, folder, key);
        EXPECT_EQ(everything_in(folder), QStringList{QStringLiteral("noise.mp4")});
    }
}

TEST_F(YtDlpEngineTest, AFailingProgressHookEndsTheEngine)
{
    const YtDlpEngine engine;
    AppSettings settings = plain_settings();
    settings.download_speed_limit_kbps = 200;
    try {
        // The hook throws on its first record. The exception has to come out of download with its
        // own type and text, not turned into a UserError.
        engine.download(site().noise_url(), settings, MediaDownloadType::VIDEO, std::nullopt, _out,
                        [](const DownloadProgressRecord&) { throw std::runtime_error("the caller's hook failed"); });
        ADD_FAILURE() << "the download outlived its hook";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "the caller's hook failed");
    }
    // The processes must already be gone when the exception reaches the caller, although the
    // transfer was far from done.
    EXPECT_TRUE(processes_mentioning(_out).isEmpty()) << qPrintable(processes_mentioning(_out).join(QLatin1Char('\n')));
}

TEST_F(YtDlpEngineTest, AFolderNameIsNeverReadAsATemplate)
{
    const YtDlpEngine engine;
    // In a yt-dlp template both percent signs would have a meaning, so the name must be escaped on
    // the way there. The test does not create the folder; the download does.
    const QString folder = QDir(_out).filePath(QStringLiteral("100% %(id)s"));
    const DownloadResultMap result =
        engine.download(site().direct_mp4_url(), plain_settings(), MediaDownloadType::VIDEO, std::nullopt, folder);
    EXPECT_EQ(QString::fromStdString(result.at("filepath").get<std::string>()),
              QDir(folder).filePath(QStringLiteral("direct.mp4")));
    EXPECT_EQ(file_names(folder), QStringList{QStringLiteral("direct.mp4")});
    // Had the name been read as a template, a folder with some other name would stand here.
    EXPECT_EQ(QDir(_out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("100% %(id)s")});
}

TEST_F(YtDlpEngineTest, MissingToolsGiveTheirMessages)
{
    {
        // The inner block ends the empty PATH before the second part sets one of its own.
        const ScopedPath path(test::make_temp_dir(QStringLiteral("empty-path")));
        try {
            // The constructor itself looks for yt-dlp and throws, so no engine exists without it.
            const YtDlpEngine engine;
            FAIL() << "an engine without yt-dlp";
        } catch (const UserError& error) {
            EXPECT_EQ(error.text(), QStringLiteral("yt-dlp is not available. Reinstall the application dependencies."));
        }
    }
    // yt-dlp alone: both kinds of download need FFmpeg and say so before anything starts.
    const QString bin = test::make_temp_dir(QStringLiteral("only-ytdlp"));
    // A folder that holds nothing but a link to yt-dlp makes the engine usable while FFmpeg stays
    // out of reach.
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin/yt-dlp"), QDir(bin).filePath(QStringLiteral("yt-dlp"))));
    const ScopedPath path(bin);
    // Makes sure that FFmpeg really cannot be found, since otherwise the downloads below would
    // succeed.
    ASSERT_FALSE(app_paths::is_ffmpeg_available());
    // The engine can be built without FFmpeg; it is the download that asks for it.
    const YtDlpEngine engine;
    for (const MediaDownloadType type : {MediaDownloadType::VIDEO, MediaDownloadType::AUDIO}) {
        try {
            engine.download(site().direct_mp4_url(), AppSettings{}, type, std::nullopt, _out);
            ADD_FAILURE() << "downloaded without FFmpeg";
        } catch (const UserError& error) {
            // Compared with the text from app_paths, and below with its literal beginning, so that
            // an empty message on both sides could not pass.
            EXPECT_EQ(error.text(), app_paths::ffmpeg_error_message());
            EXPECT_TRUE(error.text().startsWith(QLatin1String("FFmpeg was not found or is not working.")));
        }
    }
    EXPECT_TRUE(file_names(_out).isEmpty());
}

} // namespace
} // namespace korvane
