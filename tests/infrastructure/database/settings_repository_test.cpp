/*
 * Checks that application settings survive the trip through a key and value table of plain text. A
 * record is saved, its rows are compared as text with DEFAULT_ROWS, and get() is tried on empty,
 * partial and malformed tables. Whole records are compared through rows_of(), which saves them to
 * a scratch database and reads the rows back, so one comparison covers every stored field.
 * DEFAULT_ROWS and changed_settings() work as a pair: a field added to the record needs an entry
 * in both, at the matching position in DEFAULT_ROWS.
 */
#include "database_fixture.h"

#include "infrastructure/database/repositories/settings_repository.h"

#include <utility>

namespace korvane::test {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// The stored form of the default record, in the order the rows are written.
const Rows DEFAULT_ROWS{
    {"thread_count", "4"},
    {"gpu_enabled", "true"},
    {"concurrent_jobs", "1"},
    {"ram_cache_mb", "512"},
    {"default_output_folder", ""},
    {"startup_behaviour", "normal"},
    {"notifications_enabled", "true"},
    {"theme", "dark"},
    {"language", "en"},
    {"video_codec", "h264"},
    {"video_encoder", "cpu"},
    {"video_crf", "23"},
    {"video_preset", "medium"},
    {"video_audio_bitrate", "128k"},
    {"video_output_format", "mp4"},
    {"video_keep_metadata", "true"},
    {"video_delete_temp", "true"},
    {"video_overwrite", "false"},
    {"image_quality", "85"},
    {"image_png_compression", "6"},
    {"image_resize_enabled", "false"},
    {"image_resize_max_width", "1920"},
    {"image_resize_max_height", "1080"},
    {"image_convert_png_to_jpg", "false"},
    {"image_convert_heic", "true"},
    {"image_keep_metadata", "true"},
    {"duplicate_use_perceptual", "true"},
    {"duplicate_keep_strategy", "best"},
    {"duplicate_select_lookalikes", "false"},
    {"small_image_max_width", "500"},
    {"small_image_max_height", "400"},
    {"default_download_folder", ""},
    {"download_concurrent_limit", "3"},
    {"download_max_retries", "3"},
    {"download_retry_delay_seconds", "5"},
    {"download_overwrite_existing", "false"},
    {"download_keep_original_filename", "true"},
    {"download_use_cookies", "false"},
    {"download_embed_thumbnail", "true"},
    {"download_embed_metadata", "true"},
    {"download_subtitles", "false"},
    {"download_subtitle_language", "en"},
    {"download_speed_limit_kbps", "0"},
    {"player_volume", "80"},
};

// Every field away from its default, so a field that is not read back shows.
AppSettings changed_settings()
{
    AppSettings s;
    s.thread_count = 12;
    s.gpu_enabled = false;
    s.concurrent_jobs = 2;
    s.ram_cache_mb = 2048;
    // Backslashes and a letter outside ASCII show that text is stored without being altered.
    s.default_output_folder = QStringLiteral("C:\\Users\\Zoë\\Out");
    s.startup_behaviour = StartupBehaviour::MAXIMIZED;
    s.notifications_enabled = false;
    s.theme = Theme::LIGHT;
    s.language = Language::AR;
    s.video_codec = VideoCodec::H265;
    s.video_encoder = VideoEncoder::NVIDIA;
    s.video_crf = 18;
    s.video_preset = QStringLiteral("slow");
    s.video_audio_bitrate = QStringLiteral("320k");
    s.video_output_format = QStringLiteral("mkv");
    s.video_keep_metadata = false;
    s.video_delete_temp = false;
    s.video_overwrite = true;
    s.image_quality = 70;
    s.image_png_compression = 9;
    s.image_resize_enabled = true;
    s.image_resize_max_width = 1280;
    s.image_resize_max_height = 720;
    s.image_convert_png_to_jpg = true;
    s.image_convert_heic = false;
    s.image_keep_metadata = false;
    s.duplicate_use_perceptual = false;
    s.duplicate_keep_strategy = DuplicateKeepStrategy::HIGHEST_RESOLUTION;
    s.duplicate_select_lookalikes = true;
    s.small_image_max_width = 320;
    s.small_image_max_height = 240;
    s.default_download_folder = QStringLiteral("/srv/downloads");
    s.download_concurrent_limit = 5;
    // Zero is a real value here and must not be taken for "not set", which would bring back the
    // default of 3.
    s.download_max_retries = 0;
    s.download_retry_delay_seconds = 30;
    s.download_overwrite_existing = true;
    s.download_keep_original_filename = false;
    s.download_use_cookies = true;
    s.download_embed_thumbnail = false;
    s.download_embed_metadata = false;
    s.download_subtitles = true;
    s.download_subtitle_language = QStringLiteral("ar");
    // The minus sign has to survive the conversion to text and back.
    s.download_speed_limit_kbps = -1;
    s.player_volume = 35;
    // Entries in extra are not written by save(), so this one must be gone after a round trip.
    s.extra.insert(QStringLiteral("ignored"), QStringLiteral("value"));
    return s;
}

class SettingsRepositoryTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        _repo = std::make_unique<SettingsRepository>(_db);
    }

    // Rows in the order they were last written (insert-or-replace makes a new rowid).
    Rows stored_rows()
    {
        SQLite::Statement query(sql(), "SELECT key, value FROM settings ORDER BY rowid");
        Rows rows;
        while (query.executeStep())
            rows.emplace_back(query.getColumn(0).getString(), query.getColumn(1).getString());
        return rows;
    }

    // The stored form of a record, taken through a scratch file so the table under test
    // is left alone.
    static Rows rows_of(const AppSettings& settings)
    {
        // The connection is held here as well as passed to the repository, because the temporary
        // repository is gone before the query below runs.
        const auto scratch =
            std::make_shared<DatabaseConnection>(make_temp_dir(QStringLiteral("scratch")) + QStringLiteral("/s.db"));
        SettingsRepository(scratch).save(settings);
        SQLite::Statement query(scratch->connection(), "SELECT key, value FROM settings ORDER BY rowid");
        Rows rows;
        while (query.executeStep())
            rows.emplace_back(query.getColumn(0).getString(), query.getColumn(1).getString());
        return rows;
    }

    // Writes a row past the repository, so a test can store text that save() would not produce,
    // such as "many" for a number.
    void store(const std::string& key, const std::string& value)
    {
        exec("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)", {key, value});
    }

    std::unique_ptr<SettingsRepository> _repo;
};

// The comparison covers keys, texts and order, so moving a field in the save order fails here even
// when its value is right.
TEST_F(SettingsRepositoryTest, SaveWritesEveryFieldInRecordOrder)
{
    _repo->save(AppSettings{});
    EXPECT_EQ(stored_rows(), DEFAULT_ROWS);
}

// Nothing has been saved yet, so each value must come from the record's own defaults. The single
// checks name a few of them directly, and rows_of() then covers the rest.
TEST_F(SettingsRepositoryTest, EmptyTableReadsAsTheDefaultRecord)
{
    const AppSettings settings = _repo->get();
    EXPECT_EQ(settings.thread_count, 4);
    EXPECT_EQ(settings.theme, Theme::DARK);
    EXPECT_EQ(settings.image_quality, 85);
    EXPECT_EQ(settings.download_concurrent_limit, 3);
    EXPECT_EQ(rows_of(settings), DEFAULT_ROWS);
}

TEST_F(SettingsRepositoryTest, EveryFieldRoundTrips)
{
    const AppSettings changed = changed_settings();
    _repo->save(changed);
    const Rows written = stored_rows();
    // Rows are paired by position, which works because save() writes the fields in the same order
    // for any record. A field that changed_settings() leaves at its default is reported by key,
    // since its round trip would prove nothing.
    for (std::size_t i = 0; i < written.size(); ++i)
        EXPECT_NE(written[i].second, DEFAULT_ROWS[i].second) << written[i].first << " kept its default";

    const AppSettings read = _repo->get();
    // The record read back is saved again and compared with the first writing, so a field that
    // get() misses shows up as its default.
    EXPECT_EQ(rows_of(read), written);
    EXPECT_TRUE(read.extra.isEmpty());
}

TEST_F(SettingsRepositoryTest, SecondSaveReplacesValuesAndKeepsOtherKeys)
{
    // This key belongs to no field. It must outlive both saves, so save() may replace its own rows
    // but may not clear the table.
    store("legacy_option", "kept");
    _repo->save(AppSettings{});
    // 44 fields and the legacy key make 45. The second save must not add to that, which also shows
    // that the "ignored" entry in extra stays out of the table.
    EXPECT_EQ(count("settings"), 45);
    _repo->save(changed_settings());
    EXPECT_EQ(count("settings"), 45);
    EXPECT_EQ(column("SELECT value FROM settings WHERE key = 'legacy_option'"), std::vector<std::string>{"kept"});
    EXPECT_EQ(column("SELECT value FROM settings WHERE key = 'thread_count'"), std::vector<std::string>{"12"});
}

TEST_F(SettingsRepositoryTest, OnlyGpuFalseStoredLeavesEverythingElseAtDefault)
{
    // gpu_enabled defaults to true, so reading false proves that the stored text was used, capital
    // letter included.
    store("gpu_enabled", "False");
    Rows expected = DEFAULT_ROWS;
    // Index 1 is gpu_enabled in the save order, and saving writes the value back in lower case.
    expected[1].second = "false";
    EXPECT_EQ(rows_of(_repo->get()), expected);
}

TEST_F(SettingsRepositoryTest, TruthTextsReadTrueOnlyForTrueInAnyCase)
{
    // A text that is not "true" reads as false instead of falling back to the default. Surrounding
    // spaces are not trimmed, and "1", "yes" and "on" have no special meaning.
    const std::pair<const char*, bool> cases[] = {
        {"true", true}, {"TRUE", true}, {"True", true}, {"tRuE", true}, {"false", false}, {"False", false},
        {"", false},    {"1", false},   {"yes", false}, {"on", false},  {" true", false},
    };
    for (const auto& [text, expected] : cases) {
        // One field defaulting to true and one to false, so neither answer can come from
        // the default.
        store("gpu_enabled", text);
        store("video_overwrite", text);
        const AppSettings settings = _repo->get();
        EXPECT_EQ(settings.gpu_enabled, expected) << '"' << text << '"';
        EXPECT_EQ(settings.video_overwrite, expected) << '"' << text << '"';
    }
}

// Numbers and named choices behave differently from truth values: a text that does not parse gives
// the default of that field.
TEST_F(SettingsRepositoryTest, UnparsableValuesFallBackToTheFieldDefault)
{
    store("thread_count", "many");
    store("image_quality", "");
    store("theme", "purple");
    store("video_encoder", "CPU");
    // A good value among the bad ones is still read, so the fallback works field by field and does
    // not discard the whole record.
    store("download_max_retries", "7");
    const AppSettings settings = _repo->get();
    EXPECT_EQ(settings.thread_count, 4);
    EXPECT_EQ(settings.image_quality, 85);
    EXPECT_EQ(settings.theme, Theme::DARK);
    EXPECT_EQ(settings.video_encoder, VideoEncoder::CPU);
    EXPECT_EQ(settings.download_max_retries, 7);
}

TEST_F(SettingsRepositoryTest, SaveIsOneTransaction)
{
    // The first save must come before the trigger exists, or it would be refused as well.
    _repo->save(AppSettings{});
    // Make a key half-way through the list fail: nothing of the second save may stay.
    exec("CREATE TRIGGER refuse_theme BEFORE INSERT ON settings WHEN NEW.key = 'theme' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // Seven keys come before "theme" in the save order. ABORT in SQLite undoes just the statement
    // that failed, so rows from earlier statements disappear only if the whole transaction is
    // rolled back.
    EXPECT_THROW(_repo->save(changed_settings()), SQLite::Exception);
    // Since the rows are read by rowid, this would also notice a row that was replaced and so
    // moved to the end, not just a changed value.
    EXPECT_EQ(stored_rows(), DEFAULT_ROWS);
}

} // namespace
} // namespace korvane::test
