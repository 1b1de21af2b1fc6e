/*
 * Checks on small JSON literals how the engine's output becomes the program's own data: media
 * information, playlist entries, quality lists, progress records, stream addresses and error
 * texts. No engine is started: json() parses the literals, and where playlist entries must be
 * fetched, a lambda answers from a table. parse_info and qualities_from_first_entry take the
 * quality builder as an argument, which lets the tests pass qualities_with_ffmpeg. Table-driven
 * tests stream the input or a case name, so a failure shows its row.
 */
#include "domain/user_error.h"
#include "infrastructure/ytdlp/info_records.h"
#include "infrastructure/ytdlp/quality.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace korvane {
namespace {

using Json = nlohmann::json;
using namespace info_records;

// A mistake in a literal throws a parse error and fails the test, instead of passing as an empty
// record.
Json json(const char* text) { return Json::parse(text); }

// The real builder with FFmpeg's answer fixed, so the tables do not depend on the machine.
QVector<MediaQualityOption> qualities_with_ffmpeg(const Json& record)
{
    return quality::build_qualities_from_info(record, true);
}

// Keeps the order of the options, so comparing labels also checks how the qualities are sorted.
QStringList labels(const QVector<MediaQualityOption>& options)
{
    QStringList result;
    for (const MediaQualityOption& option : options)
        result << option.label;
    return result;
}

QStringList words(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list << QString::fromUtf8(text);
    return list;
}

struct PlatformCase {
    const char* record;
    const char* expected;
};

TEST(InfoRecordsPlatform, ExtractorKeysBecomeTitleCaseNames)
{
    // extractor_key comes first, and extractor steps in when it is missing, null or empty.
    // Underscores become spaces, and a letter is upper case at the start or after a non-letter and
    // lower case elsewhere. So "YoutubeTab" turns into "Youtubetab", while the digit in "mp3tag"
    // starts a new word and gives "Mp3Tag".
    const PlatformCase cases[] = {
        {R"({"extractor_key": "Generic", "extractor": "generic"})", "Generic"},
        {R"({})", "Unknown"},
        {R"({"extractor_key": "youtube_tab"})", "Youtube Tab"},
        {R"({"extractor_key": "YoutubeTab"})", "Youtubetab"},
        {R"({"extractor": "vimeo:album"})", "Vimeo:Album"},
        {R"({"extractor_key": null, "extractor": "soundcloud"})", "Soundcloud"},
        {R"({"extractor_key": "", "extractor": "twitch_vod"})", "Twitch Vod"},
        {R"({"extractor_key": "mp3tag"})", "Mp3Tag"},
    };
    for (const PlatformCase& test : cases)
        EXPECT_EQ(platform_name(json(test.record)), QString::fromUtf8(test.expected)) << test.record;
}

// playlist_url has two uses: it is the base for relative addresses and the answer when the entry
// offers nothing usable.
struct EntryUrlCase {
    const char* entry;
    const char* playlist_url;
    const char* expected;
};

// The order is webpage_url, then url, then id, then the playlist's own address; null and empty
// values count as missing. An id becomes a watch address when the playlist is on youtube.com or
// youtu.be. On other hosts an id says nothing about the address, so "42" leads back to the
// playlist.
TEST(InfoRecordsEntryUrl, ResolvesEveryKindOfEntry)
{
    // Relative addresses follow the usual URL rules: "/video/123" replaces the whole path of the
    // list, while "clip.mp4" replaces just its last part, so /feeds/feed.xml becomes
    // /feeds/clip.mp4.
    const EntryUrlCase cases[] = {
        {R"({"webpage_url": "https://a.example/w/1", "url": "https://a.example/u/1"})", "https://a.example/list",
         "https://a.example/w/1"},
        {R"({"url": "https://a.example/u/1"})", "https://a.example/list", "https://a.example/u/1"},
        {R"({"url": "/video/123"})", "https://site.example/list/5", "https://site.example/video/123"},
        {R"({"url": "clip.mp4"})", "http://127.0.0.1:8000/feeds/feed.xml", "http://127.0.0.1:8000/feeds/clip.mp4"},
        {R"({"id": "abc123"})", "https://www.youtube.com/playlist?list=PL1", "https://www.youtube.com/watch?v=abc123"},
        {R"({"id": "abc123"})", "https://youtu.be/xyz", "https://www.youtube.com/watch?v=abc123"},
        {R"({"id": "42"})", "https://other.example/list", "https://other.example/list"},
        {R"({"webpage_url": null, "url": ""})", "https://other.example/list", "https://other.example/list"},
        {R"({})", "https://other.example/list", "https://other.example/list"},
    };
    for (const EntryUrlCase& test : cases) {
        EXPECT_EQ(resolve_entry_url(json(test.entry), QString::fromUtf8(test.playlist_url)),
                  QString::fromUtf8(test.expected))
            << test.entry << " in " << test.playlist_url;
    }
}

TEST(InfoRecordsParse, NoRecordIsAnError)
{
    // Written with try and catch because the message is checked as well as the type. Json() holds
    // null, which differs from an object with few members: that is accepted further down.
    try {
        parse_info(Json(), QStringLiteral("https://a.example"), qualities_with_ffmpeg);
        FAIL() << "a null record was accepted";
    } catch (const UserError& error) {
        EXPECT_EQ(error.text(), QStringLiteral("No media information returned."));
    }
}

TEST(InfoRecordsParse, SingleItemFieldsAndFallbacks)
{
    // Built so that several sources compete: two addresses in the record beside the one given, a
    // null uploader beside a channel, a duration with a fraction, and an audio format among the
    // video ones.
    const Json full = json(R"({
        "webpage_url": "https://a.example/watch/1", "original_url": "https://a.example/o/1",
        "title": "A clip", "extractor_key": "Generic", "duration": 12.7, "uploader": null, "channel": "Chan",
        "thumbnail": "https://a.example/t.jpg",
        "formats": [{"vcodec": "avc1", "height": 360, "url": "u1"}, {"vcodec": "avc1", "height": 720, "url": "u2"},
                    {"vcodec": "none", "acodec": "mp4a", "url": "u3"}]})");
    const MediaInfo info = parse_info(full, QStringLiteral("https://given.example"), qualities_with_ffmpeg);
    EXPECT_FALSE(info.is_playlist);
    EXPECT_EQ(info.url, QStringLiteral("https://a.example/watch/1"));
    EXPECT_EQ(info.title, QStringLiteral("A clip"));
    EXPECT_EQ(info.platform, QStringLiteral("Generic"));
    // The fraction is cut off, not rounded: 12.7 seconds become 12.
    EXPECT_EQ(info.duration, 12);
    EXPECT_EQ(info.channel, QStringLiteral("Chan"));
    EXPECT_EQ(info.thumbnail_url, QStringLiteral("https://a.example/t.jpg"));
    // The heights come in rising order with the audio choice last. The format without video adds
    // no height of its own.
    EXPECT_EQ(labels(info.qualities), words({"360p", "720p", "Audio Only"}));
    EXPECT_EQ(info.estimated_size, 0);
    EXPECT_TRUE(info.entries.isEmpty());

    // Steps down one level: without webpage_url the original_url is used, and with both names
    // present the uploader wins over the channel. Missing texts become "Unknown" and a missing
    // duration 0.
    const MediaInfo bare =
        parse_info(json(R"({"original_url": "https://a.example/o/1", "uploader": "Up", "channel": "Chan"})"),
                   QStringLiteral("https://given.example"), qualities_with_ffmpeg);
    EXPECT_EQ(bare.url, QStringLiteral("https://a.example/o/1"));
    EXPECT_EQ(bare.title, QStringLiteral("Unknown"));
    EXPECT_EQ(bare.platform, QStringLiteral("Unknown"));
    EXPECT_EQ(bare.duration, 0);
    EXPECT_EQ(bare.channel, QStringLiteral("Up"));
    // Without a format list the record is its one file, which may well be video.
    EXPECT_EQ(labels(bare.qualities), words({"Best available", "Audio Only"}));

    // The last step for the address: a record that has none takes the one the caller gave. An
    // empty builder must be accepted here too.
    const MediaInfo given = parse_info(json(R"({"id": "x"})"), QStringLiteral("https://given.example"), {});
    EXPECT_EQ(given.url, QStringLiteral("https://given.example"));
}

TEST(InfoRecordsParse, PlaylistWithFlatAndFullEntries)
{
    // The five entries cover an id alone, null, an empty object, a relative address and a full
    // record. Null and the empty object are dropped, which leaves three.
    const Json record = json(R"({
        "_type": "playlist", "title": "My list", "extractor_key": "youtube_tab", "uploader": "Owner",
        "thumbnail": "https://a.example/list.jpg", "webpage_url": "https://www.youtube.com/playlist?list=PL1",
        "entries": [
            {"id": "v1", "title": "First", "duration": 61.9, "filesize": 1000},
            null,
            {},
            {"url": "/watch?v=v2", "thumbnail": "https://a.example/v2.jpg"},
            {"webpage_url": "https://www.youtube.com/watch?v=v3", "title": "Full", "extractor_key": "Youtube",
             "uploader": "Someone", "formats": [{"vcodec": "vp9", "height": 1080, "url": "f"}]}
        ]})");
    const MediaInfo info = parse_info(record, QStringLiteral("https://given.example/list"), qualities_with_ffmpeg);
    EXPECT_TRUE(info.is_playlist);
    // Unlike a single item, a playlist keeps the address it was asked for, although the record has
    // a webpage_url.
    EXPECT_EQ(info.url, QStringLiteral("https://given.example/list"));
    EXPECT_EQ(info.title, QStringLiteral("My list"));
    EXPECT_EQ(info.playlist_title, QStringLiteral("My list"));
    EXPECT_EQ(info.platform, QStringLiteral("Youtube Tab"));
    EXPECT_EQ(info.channel, QStringLiteral("Owner"));
    EXPECT_EQ(info.duration, 0);
    // The playlist itself has no qualities; they belong to its entries.
    EXPECT_TRUE(info.qualities.isEmpty());
    ASSERT_EQ(info.entries.size(), 3);

    // A flat entry takes what it lacks from the playlist: platform, channel and thumbnail. Its
    // address is made from the id, because the playlist's page is on YouTube.
    const MediaInfo& first = info.entries.at(0);
    EXPECT_EQ(first.url, QStringLiteral("https://www.youtube.com/watch?v=v1"));
    EXPECT_EQ(first.title, QStringLiteral("First"));
    EXPECT_EQ(first.platform, QStringLiteral("Youtube Tab"));
    EXPECT_EQ(first.duration, 61);
    EXPECT_EQ(first.channel, QStringLiteral("Owner"));
    EXPECT_EQ(first.thumbnail_url, QStringLiteral("https://a.example/list.jpg"));
    EXPECT_EQ(first.estimated_size, 1000);
    // No formats in an entry means no qualities yet, whereas a single item without formats gets
    // "Best available". qualities_from_first_entry, tested below, fills such a gap by fetching an
    // entry's page.
    EXPECT_TRUE(first.qualities.isEmpty());

    const MediaInfo& second = info.entries.at(1);
    // Relative entries resolve against the playlist's own page, not the URL given.
    EXPECT_EQ(second.url, QStringLiteral("https://www.youtube.com/watch?v=v2"));
    EXPECT_EQ(second.title, QStringLiteral("Unknown"));
    EXPECT_EQ(second.thumbnail_url, QStringLiteral("https://a.example/v2.jpg"));

    // What an entry says of itself wins over the playlist: "Youtube" and "Someone" replace
    // "Youtube Tab" and "Owner".
    const MediaInfo& full = info.entries.at(2);
    EXPECT_EQ(full.platform, QStringLiteral("Youtube"));
    EXPECT_EQ(full.channel, QStringLiteral("Someone"));
    EXPECT_EQ(labels(full.qualities), words({"1080p", "Audio Only"}));

    // One entry has a size of 1000 and two have none; a missing size adds nothing and does not
    // make the total unknown.
    EXPECT_EQ(info.estimated_size, 1000);
}

// The type "playlist" is enough without entries, and a filled entry list is enough without a type.
// An empty list beside the type "video" makes no playlist.
TEST(InfoRecordsParse, WhatMakesAPlaylist)
{
    const MediaInfo empty_playlist = parse_info(json(R"({"_type": "playlist", "entries": []})"),
                                                QStringLiteral("https://a.example/l"), qualities_with_ffmpeg);
    EXPECT_TRUE(empty_playlist.is_playlist);
    // An untitled playlist is called "Playlist", where an untitled single item is called
    // "Unknown".
    EXPECT_EQ(empty_playlist.title, QStringLiteral("Playlist"));
    EXPECT_TRUE(empty_playlist.entries.isEmpty());

    const MediaInfo untyped = parse_info(json(R"({"entries": [{"url": "https://a.example/1"}]})"),
                                         QStringLiteral("https://a.example/l"), qualities_with_ffmpeg);
    EXPECT_TRUE(untyped.is_playlist);
    EXPECT_EQ(untyped.entries.size(), 1);

    const MediaInfo single = parse_info(json(R"({"_type": "video", "entries": [], "title": "t"})"),
                                        QStringLiteral("https://a.example/l"), qualities_with_ffmpeg);
    EXPECT_FALSE(single.is_playlist);
}

// What the engine answers for each entry page: a record, no record, or a failure.
struct EntryAnswer {
    // An empty address stands for an entry without a page; the search has to pass over it without
    // calling fetch.
    const char* url;
    const char* record; // nullptr: no record; "throw": the engine failed
};

TEST(InfoRecordsPlaylistQualities, TheFirstReadableEntryLendsItsQualities)
{
    const char* const tall = R"({"formats": [{"vcodec": "avc1", "height": 720, "url": "f"}]})";
    const char* const short_one = R"({"formats": [{"vcodec": "avc1", "height": 240, "url": "f"}]})";
    struct Case {
        const char* name;
        std::vector<EntryAnswer> entries;
        QStringList expected;
        // The addresses in the order in which they must be asked for, which also shows where the
        // search stopped.
        QStringList fetched;
    };
    // In the second case "a" fails, the entry without an address is skipped, "c" has no record and
    // "d" lends its 240p. The search ends there, so "e" is never asked and the fetched list is a,
    // c, d. If nothing can be read, the result is an empty list and not an error.
    const Case cases[] = {
        {"first entry", {{"a", tall}, {"b", short_one}}, words({"720p", "Audio Only"}), words({"a"})},
        {"failures and empty answers are passed over",
         {{"a", "throw"}, {"", tall}, {"c", nullptr}, {"d", short_one}, {"e", tall}},
         words({"240p", "Audio Only"}),
         words({"a", "c", "d"})},
        {"no entry can be read", {{"a", "throw"}, {"b", nullptr}}, {}, words({"a", "b"})},
        {"no entries", {}, {}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QVector<MediaInfo> entries;
        // The entries get an address and nothing else, so the qualities can come from nowhere but
        // the fetched record.
        for (const EntryAnswer& answer : test.entries) {
            MediaInfo entry;
            entry.url = QString::fromUtf8(answer.url);
            entries.append(entry);
        }
        QStringList fetched;
        const auto fetch = [&](const QString& url) -> std::optional<Json> {
            // Noted before the answer is chosen, so that failed and empty fetches are counted too.
            fetched << url;
            for (const EntryAnswer& answer : test.entries) {
                if (url != QString::fromUtf8(answer.url))
                    continue;
                // Has to come before the comparison below, because a std::string must not be built
                // from a null pointer.
                if (answer.record == nullptr)
                    return std::nullopt;
                // A UserError from one entry must not end the search; the next entry gets its
                // turn.
                if (std::string(answer.record) == "throw")
                    throw UserError(QStringLiteral("ERROR: HTTP Error 404"));
                return json(answer.record);
            }
            return std::nullopt;
        };
        EXPECT_EQ(labels(qualities_from_first_entry(entries, fetch, qualities_with_ffmpeg)), test.expected);
        EXPECT_EQ(fetched, test.fetched);
    }
}

TEST(InfoRecordsPlaylistQualities, AStopRequestEndsTheSearch)
{
    MediaInfo first;
    first.url = QStringLiteral("a");
    MediaInfo second;
    second.url = QStringLiteral("b");
    int fetches = 0;
    // The same kind of failure as in the table above, but now with a stop callback that returns
    // true. The error must reach the caller instead of being taken for one bad entry. One fetch is
    // still expected, so the request to stop does not prevent the first attempt, but "b" is not
    // tried.
    const auto fetch = [&fetches](const QString&) -> std::optional<Json> {
        ++fetches;
        throw UserError(QStringLiteral("Analysis cancelled."));
    };
    EXPECT_THROW(qualities_from_first_entry({first, second}, fetch, qualities_with_ffmpeg, [] { return true; }),
                 UserError);
    EXPECT_EQ(fetches, 1);
}

TEST(InfoRecordsRecord, ReadsTheEngineOutput)
{
    // Empty output, blank output and a bare null mean that there is no record, which is not an
    // error. Text that is not JSON, as in the last check, throws a UserError.
    EXPECT_FALSE(parse_record(QByteArray()).has_value());
    EXPECT_FALSE(parse_record("  \n").has_value());
    EXPECT_FALSE(parse_record("null\n").has_value());
    // The newline is a literal of its own because a raw string would keep the backslash and the n
    // as two characters.
    const auto record = parse_record(R"({"id": "a"})"
                                     "\n");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->at("id"), "a");
    EXPECT_THROW(parse_record("ERROR: something"), UserError);
}

// Lines as yt-dlp 2023.03.04 prints them for our progress template (shortened).
const char* const DOWNLOADING_LINE =
    R"([korvane-progress] {"status": "downloading", "downloaded_bytes": 3072, "total_bytes": 14531, )"
    R"("eta": null, "speed": null, "_eta_str": "Unknown", "_speed_str": " Unknown B/s", "_percent_str": " 21.1%"})";
// The status stands behind the byte counts here, while the normalised record has to begin with it.
const char* const FINISHED_LINE =
    R"([korvane-progress] {"downloaded_bytes": 14531, "total_bytes": 14531, "status": "finished", )"
    R"("_speed_str": "5.56MiB/s"})";

// The field status holds the engine's whole raw record, not just the status word; expected is the
// normalised record as JSON text.
struct ProgressCase {
    const char* status;
    const char* expected;
};

// progress is downloaded divided by total: 50 of 200 gives 25.0, and the exact total wins over the
// estimate of 400. An estimate is cut to a whole number before dividing, so 100 of 400.5 gives
// exactly 25.0. 500 of 400 is held at 100.0, and without a total the progress stays 0.0.
TEST(InfoRecordsProgress, NormalisesEveryStatus)
{
    // Numeric speed and eta win over the engine's ready-made texts, which are trimmed and used
    // when the numbers are missing. Units step by 1024: 488564.13 / 1024 is 477.1 KB/s, and
    // 28206000 / 1048576 is 26.9 MB/s. An eta of 65 seconds reads 1:05, and 3725 seconds, an hour,
    // two minutes and five seconds, reads 1:02:05.
    const ProgressCase cases[] = {
        {R"({"status": "downloading", "downloaded_bytes": 50, "total_bytes": 200, "total_bytes_estimate": 400,
             "_speed_str": "  1.00MiB/s", "_eta_str": "00:03 "})",
         R"({"status": "downloading", "progress": 25.0, "downloaded_bytes": 50, "total_bytes": 200,
             "speed": "1.00MiB/s", "eta": "00:03"})"},
        // The engine's numbers, in the program's own units: one style for every size.
        {R"({"status": "downloading", "downloaded_bytes": 50, "total_bytes": 200, "speed": 488564.13, "eta": 65,
             "_speed_str": " 477.11KiB/s", "_eta_str": "01:05"})",
         R"({"status": "downloading", "progress": 25.0, "downloaded_bytes": 50, "total_bytes": 200,
             "speed": "477.1 KB/s", "eta": "1:05"})"},
        {R"({"status": "downloading", "downloaded_bytes": 50, "total_bytes": 200, "speed": 28206000, "eta": 3725})",
         R"({"status": "downloading", "progress": 25.0, "downloaded_bytes": 50, "total_bytes": 200,
             "speed": "26.9 MB/s", "eta": "1:02:05"})"},
        {R"({"status": "downloading", "downloaded_bytes": 100, "total_bytes": null, "total_bytes_estimate": 400.5})",
         R"({"status": "downloading", "progress": 25.0, "downloaded_bytes": 100, "total_bytes": 400,
             "speed": "", "eta": ""})"},
        {R"({"status": "downloading", "downloaded_bytes": 500, "total_bytes_estimate": 400})",
         R"({"status": "downloading", "progress": 100.0, "downloaded_bytes": 500, "total_bytes": 400,
             "speed": "", "eta": ""})"},
        {R"({"status": "downloading", "downloaded_bytes": 100})",
         R"({"status": "downloading", "progress": 0.0, "downloaded_bytes": 100, "total_bytes": 0,
             "speed": "", "eta": ""})"},
        {R"({"status": "downloading"})",
         R"({"status": "downloading", "progress": 0.0, "downloaded_bytes": 0, "total_bytes": 0,
             "speed": "", "eta": ""})"},
        {R"({"status": "finished", "downloaded_bytes": 9, "_speed_str": "x"})",
         R"({"status": "finished", "progress": 100.0})"},
        {R"({"status": "error", "downloaded_bytes": 9})", R"({"status": "error", "progress": 0.0})"},
        {R"({"downloaded_bytes": 9})", R"({"status": "", "progress": 0.0})"},
    };
    for (const ProgressCase& test : cases) {
        // Outside "downloading" the record shrinks to status and progress: 100.0 for "finished",
        // 0.0 for an error or a missing status, which becomes an empty text.
        const DownloadProgressRecord record = normalize_progress(json(test.status));
        // Compared as text, so member order counts too.
        EXPECT_EQ(record.dump(), DownloadProgressRecord::parse(test.expected).dump()) << test.status;
    }
}

TEST(InfoRecordsProgress, OnlyMarkedLinesAreProgress)
{
    const auto downloading = progress_from_line(DOWNLOADING_LINE);
    ASSERT_TRUE(downloading.has_value());
    EXPECT_EQ(downloading->at("downloaded_bytes"), 3072);
    EXPECT_EQ(downloading->at("total_bytes"), 14531);
    // Worked out from the byte counts, about 21.141, and not read from the engine's rounded
    // "21.1%".
    EXPECT_NEAR(downloading->at("progress").get<double>(), 3072.0 / 14531.0 * 100.0, 1e-9);
    // speed and eta are null in this line, so the engine's texts are used, without the leading
    // space.
    EXPECT_EQ(downloading->at("speed"), "Unknown B/s");
    EXPECT_EQ(downloading->at("eta"), "Unknown");

    const auto finished = progress_from_line(FINISHED_LINE);
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ(finished->dump(), R"({"status":"finished","progress":100.0})");

    // Valid JSON without the mark is ignored, since other output may look like it. After the mark,
    // text that is not JSON and no text at all give no record and must not throw.
    EXPECT_FALSE(progress_from_line(R"({"status": "downloading"})").has_value());
    EXPECT_FALSE(progress_from_line("[download] Destination: x.mp4").has_value());
    EXPECT_FALSE(progress_from_line("[korvane-progress] NA").has_value());
    EXPECT_FALSE(progress_from_line("[korvane-progress] ").has_value());
}

TEST(InfoRecordsPreparedPath, TopLevelNameFirstThenRequestedDownloads)
{
    // The top-level name wins even when requested_downloads has a different one. A null name
    // counts as missing, and a record with neither gives an empty string.
    EXPECT_EQ(prepared_path(json(R"({"_filename": "/o/a [a].mp4",
                                     "requested_downloads": [{"_filename": "/o/b.mp4"}]})")),
              QStringLiteral("/o/a [a].mp4"));
    // What yt-dlp 2023.03.04 leaves after downloading: the top-level name is null.
    EXPECT_EQ(prepared_path(json(R"({"_filename": null, "filename": null,
                                     "requested_downloads": [{"_filename": "/o/b.mp4", "filepath": "/o/b.mp4"}]})")),
              QStringLiteral("/o/b.mp4"));
    EXPECT_EQ(prepared_path(json(R"({"id": "a"})")), QString());
}

// An expected score of -1 means that the format cannot be used at all. The others are written as
// sums, so that each part of the score can be seen.
struct ScoreCase {
    const char* format;
    bool audio_only;
    int expected;
};

// Playing video needs a vcodec that is present and not "none"; a missing audio track does not rule
// a format out. Audio alone needs a format without video, where a null vcodec counts as none, so a
// combined format gets -1 there.
TEST(InfoRecordsStreams, ScoresFormats)
{
    // Plain http or https brings 1000, which m3u8_native does not get, so the vp9 row is left with
    // its height of 360. Bit rates lose their fraction: 1500.9 adds 1500, and the second row comes
    // to 3520. For audio, abr is used and tbr ignored, unless abr is 0: then a tbr of 130.4 adds
    // 130.
    const ScoreCase cases[] = {
        // Without an address nothing else counts.
        {R"({"vcodec": "avc1", "acodec": "mp4a", "protocol": "https", "ext": "MP4", "height": 720, "tbr": 1500.9})",
         false, -1},
        {R"({"url": "u", "vcodec": "avc1", "acodec": "mp4a", "protocol": "https", "ext": "MP4", "height": 720,
             "tbr": 1500.9})",
         false, 1000 + 200 + 100 + 720 + 1500},
        {R"({"url": "u", "vcodec": "vp9", "acodec": "none", "protocol": "m3u8_native", "ext": "webm", "height": 360})",
         false, 360},
        {R"({"url": "u", "vcodec": "none", "acodec": "opus", "protocol": "https", "ext": "webm", "abr": 0,
             "tbr": 130.4})",
         false, -1},
        {R"({"url": "u", "acodec": "opus", "protocol": "http"})", false, -1},
        {R"({"url": "u", "vcodec": "none", "acodec": "mp4a", "protocol": "https", "ext": "m4a", "abr": 128.7,
             "tbr": 999})",
         true, 1000 + 200 + 128},
        {R"({"url": "u", "vcodec": "none", "acodec": "opus", "protocol": "https", "ext": "webm", "abr": 0,
             "tbr": 130.4})",
         true, 1000 + 130},
        {R"({"url": "u", "vcodec": null, "acodec": "mp3", "protocol": "http"})", true, 1000},
        {R"({"url": "u", "vcodec": "avc1", "acodec": "mp4a", "protocol": "https", "ext": "mp4"})", true, -1},
    };
    for (const ScoreCase& test : cases)
        EXPECT_EQ(score_format(json(test.format), test.audio_only), test.expected) << test.format;
}

TEST(InfoRecordsStreams, PicksTheBestUrl)
{
    // The first format has the same height as the next two but lacks the points for a direct
    // protocol, so coming first does not help it. The two ties score the same, as http and https
    // count alike.
    const Json record = json(R"({"url": "own", "formats": [
        {"url": "hls360", "vcodec": "avc1", "acodec": "mp4a", "protocol": "m3u8_native", "ext": "mp4", "height": 360},
        {"url": "tie-first", "vcodec": "avc1", "acodec": "mp4a", "protocol": "https", "ext": "mp4", "height": 360},
        {"url": "tie-second", "vcodec": "avc1", "acodec": "mp4a", "protocol": "http", "ext": "mp4", "height": 360},
        {"url": "audio", "vcodec": "none", "acodec": "mp4a", "protocol": "https", "ext": "m4a", "abr": 128}]})");
    // Of equal scores the earlier format stays, so a later one must be strictly better to replace
    // it. The record's own address is not used while a format qualifies.
    EXPECT_EQ(pick_playable_url(record, false), QStringLiteral("tie-first"));
    EXPECT_EQ(pick_playable_url(record, true), QStringLiteral("audio"));

    // Only combined formats: nothing qualifies for audio, so the record's own address is used.
    const Json combined = json(R"({"url": "own", "formats": [
        {"url": "a", "vcodec": "avc1", "acodec": "mp4a", "protocol": "https"}]})");
    EXPECT_EQ(pick_playable_url(combined, true), QStringLiteral("own"));

    // The single format has no address, and neither has the record, so there is nothing left to
    // fall back on and the user gets an error.
    const Json nothing = json(R"({"formats": [{"vcodec": "avc1", "protocol": "https"}]})");
    try {
        pick_playable_url(nothing, false);
        FAIL() << "a record without any address was accepted";
    } catch (const UserError& error) {
        EXPECT_EQ(error.text(), QStringLiteral("No direct stream URL found for this media."));
    }
    EXPECT_THROW(pick_playable_url(json("{}"), true), UserError);
}

TEST(InfoRecordsErrors, EngineErrorTextPassesThrough)
{
    // The warning before the error and the final newline go; the error line itself stays word for
    // word.
    EXPECT_EQ(engine_error_text("WARNING: x\nERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found "
                                "(caused by <HTTPError 404: 'Not Found'>)\n",
                                1),
              QStringLiteral("ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found "
                             "(caused by <HTTPError 404: 'Not Found'>)"));
    // Several error lines are kept together in their order.
    EXPECT_EQ(engine_error_text("ERROR: one\nERROR: two\n", 1), QStringLiteral("ERROR: one\nERROR: two"));
    // Without an ERROR line the whole output is used, as it is the best explanation there is.
    EXPECT_EQ(engine_error_text("Traceback: boom\n", 1), QStringLiteral("Traceback: boom"));
    // The exit status, the second argument, appears in the text when the engine wrote nothing.
    EXPECT_EQ(engine_error_text("", 2), QStringLiteral("yt-dlp failed with exit status 2."));
}

// The request yt-dlp appends to many errors, in the spellings its versions have used,
// goes; the error before it and the lines after it stay.
TEST(InfoRecordsErrors, EngineErrorTextDropsTheRequestToReportToYtDlp)
{
    // The cut runs from the request to the end of its line and takes the semicolon or space before
    // it along. Its first letter may be of either case. In the third case the line "ValueError"
    // follows the cut and has to stay, so the rest of the output must not be dropped with it. The
    // last case shows that an address in an error is no reason to cut.
    const struct {
        const char* name;
        const char* standard_error;
        const char* expected;
    } cases[] = {
        {"after a semicolon",
         "ERROR: [generic] Unable to extract title; please report this issue on  https://github.com/yt-dlp/yt-dlp/"
         "issues?q= , filling out the appropriate issue template. Confirm you are on the latest version using  "
         "yt-dlp -U\n",
         "ERROR: [generic] Unable to extract title"},
        {"a sentence of its own",
         "ERROR: Postprocessing: Conversion failed! Please report this issue on https://github.com/yt-dlp/yt-dlp , "
         "filling out the \"Broken site\" issue template properly. Confirm you are on the latest version using -U\n",
         "ERROR: Postprocessing: Conversion failed!"},
        {"in output without an error line",
         "Traceback (most recent call last): boom; please report this issue on https://example.invalid\nValueError\n",
         "Traceback (most recent call last): boom\nValueError"},
        {"an error that asks for nothing", "ERROR: Unsupported URL: http://127.0.0.1/x\n",
         "ERROR: Unsupported URL: http://127.0.0.1/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine_error_text(c.standard_error, 1), QString::fromUtf8(c.expected)) << c.name;
}

} // namespace
} // namespace korvane
