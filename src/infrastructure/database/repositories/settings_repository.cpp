/*
 * Stores the application settings as rows of key and text, one row per field. One table of
 * SettingsField entries drives both directions: save calls the write function of each entry, and
 * get calls the read function where a row with that key exists. Reading starts from a default
 * AppSettings, so a missing row, or a number or enum text that does not parse, leaves the default
 * in place. A new setting therefore needs an entry in that table to be stored at all.
 */
#include "infrastructure/database/repositories/settings_repository.h"

#include "infrastructure/database/database_connection.h"

#include <QHash>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <array>
#include <stdexcept>

namespace korvane {
namespace {

// How one field is stored: its key, its text form, and how a stored text is read back.
// A reader leaves the field untouched (at its default) when the text does not parse.
struct SettingsField {
    // Just the pointer is kept, so the text must outlive the table, as string literals do.
    // Changing a key leaves the value stored under the old one unread.
    const char* key;
    QString (*write)(const AppSettings&);
    void (*read)(AppSettings&, const QString&);
};

// The member pointer is a template argument rather than a captured value. Without captures the
// lambdas convert to the plain function pointers of SettingsField.
template <int AppSettings::*Member>
SettingsField int_field(const char* key)
{
    return {key, [](const AppSettings& s) { return QString::number(s.*Member); },
            [](AppSettings& s, const QString& text) {
                bool ok = false;
                // Spaces around the number are accepted, and the rest must be a decimal integer
                // that fits an int. " 80 " gives 80, while "80%" and an empty text clear ok and
                // keep the default. The range is not checked here, so "-5" is stored in the field
                // as -5.
                const int value = text.trimmed().toInt(&ok, 10);
                if (ok)
                    s.*Member = value;
            }};
}

// This reader has no failed parse, so a stored row overrides the default whatever its text: "1"
// turns off a field whose default is on.
template <bool AppSettings::*Member>
SettingsField bool_field(const char* key)
{
    return {key, [](const AppSettings& s) { return s.*Member ? QStringLiteral("true") : QStringLiteral("false"); },
            // Anything but "true" in some letter case is false, the empty text included.
            [](AppSettings& s, const QString& text) { s.*Member = text.toLower() == QLatin1String("true"); }};
}

// The text goes in and out without trimming, and a stored empty text replaces a default that is
// not empty.
template <QString AppSettings::*Member>
SettingsField text_field(const char* key)
{
    return {key, [](const AppSettings& s) { return s.*Member; },
            [](AppSettings& s, const QString& text) { s.*Member = text; }};
}

// FromText must accept what to_text produces for the same enum, or a saved choice would come back
// as the default. It has to report unknown text as std::invalid_argument, because other exceptions
// leave get.
template <typename Enum, Enum AppSettings::*Member, Enum (*FromText)(const QString&)>
SettingsField enum_field(const char* key)
{
    return {key, [](const AppSettings& s) { return to_text(s.*Member); },
            [](AppSettings& s, const QString& text) {
                try {
                    // A throw happens before the assignment, so the field still has its old value
                    // in the handler.
                    s.*Member = FromText(text);
                } catch (const std::invalid_argument&) {
                    // Keep the default: an unknown member text is not worth refusing the record.
                }
            }};
}

// The stored fields in the order of the settings record; save writes them in this order.
const std::array<SettingsField, 44>& settings_fields()
{
    // Built once, on the first call. The size must match the number of entries: one too many does
    // not compile, but one too few leaves an element with null pointers, which get and save would
    // then use.
    static const std::array<SettingsField, 44> fields{{
        int_field<&AppSettings::thread_count>("thread_count"),
        bool_field<&AppSettings::gpu_enabled>("gpu_enabled"),
        int_field<&AppSettings::concurrent_jobs>("concurrent_jobs"),
        int_field<&AppSettings::ram_cache_mb>("ram_cache_mb"),
        text_field<&AppSettings::default_output_folder>("default_output_folder"),
        enum_field<StartupBehaviour, &AppSettings::startup_behaviour, startup_behaviour_from_text>("startup_behaviour"),
        bool_field<&AppSettings::notifications_enabled>("notifications_enabled"),
        enum_field<Theme, &AppSettings::theme, theme_from_text>("theme"),
        enum_field<Language, &AppSettings::language, language_from_text>("language"),
        enum_field<VideoCodec, &AppSettings::video_codec, video_codec_from_text>("video_codec"),
        enum_field<VideoEncoder, &AppSettings::video_encoder, video_encoder_from_text>("video_encoder"),
        int_field<&AppSettings::video_crf>("video_crf"),
        text_field<&AppSettings::video_preset>("video_preset"),
        text_field<&AppSettings::video_audio_bitrate>("video_audio_bitrate"),
        text_field<&AppSettings::video_output_format>("video_output_format"),
        bool_field<&AppSettings::video_keep_metadata>("video_keep_metadata"),
        bool_field<&AppSettings::video_delete_temp>("video_delete_temp"),
        bool_field<&AppSettings::video_overwrite>("video_overwrite"),
        int_field<&AppSettings::image_quality>("image_quality"),
        int_field<&AppSettings::image_png_compression>("image_png_compression"),
        bool_field<&AppSettings::image_resize_enabled>("image_resize_enabled"),
        int_field<&AppSettings::image_resize_max_width>("image_resize_max_width"),
        int_field<&AppSettings::image_resize_max_height>("image_resize_max_height"),
        bool_field<&AppSettings::image_convert_png_to_jpg>("image_convert_png_to_jpg"),
        bool_field<&AppSettings::image_convert_heic>("image_convert_heic"),
        bool_field<&AppSettings::image_keep_metadata>("image_keep_metadata"),
        bool_field<&AppSettings::duplicate_use_perceptual>("duplicate_use_perceptual"),
        enum_field<DuplicateKeepStrategy, &AppSettings::duplicate_keep_strategy, duplicate_keep_strategy_from_text>(
            "duplicate_keep_strategy"),
        bool_field<&AppSettings::duplicate_select_lookalikes>("duplicate_select_lookalikes"),
        int_field<&AppSettings::small_image_max_width>("small_image_max_width"),
        int_field<&AppSettings::small_image_max_height>("small_image_max_height"),
        text_field<&AppSettings::default_download_folder>("default_download_folder"),
        int_field<&AppSettings::download_concurrent_limit>("download_concurrent_limit"),
        int_field<&AppSettings::download_max_retries>("download_max_retries"),
        int_field<&AppSettings::download_retry_delay_seconds>("download_retry_delay_seconds"),
        bool_field<&AppSettings::download_overwrite_existing>("download_overwrite_existing"),
        bool_field<&AppSettings::download_keep_original_filename>("download_keep_original_filename"),
        bool_field<&AppSettings::download_use_cookies>("download_use_cookies"),
        bool_field<&AppSettings::download_embed_thumbnail>("download_embed_thumbnail"),
        bool_field<&AppSettings::download_embed_metadata>("download_embed_metadata"),
        bool_field<&AppSettings::download_subtitles>("download_subtitles"),
        text_field<&AppSettings::download_subtitle_language>("download_subtitle_language"),
        int_field<&AppSettings::download_speed_limit_kbps>("download_speed_limit_kbps"),
        int_field<&AppSettings::player_volume>("player_volume"),
    }};
    return fields;
}

} // namespace

SettingsRepository::SettingsRepository(std::shared_ptr<DatabaseConnection> db) : _db(std::move(db)) {}

AppSettings SettingsRepository::get() const
{
    // Collecting the rows first makes their order irrelevant, and a key that no field claims is
    // ignored.
    QHash<QString, QString> stored;
    SQLite::Statement query(_db->connection(), "SELECT key, value FROM settings");
    while (query.executeStep())
        stored.insert(QString::fromStdString(query.getColumn(0).getString()),
                      QString::fromStdString(query.getColumn(1).getString()));

    AppSettings settings;
    for (const SettingsField& field : settings_fields()) {
        const auto found = stored.constFind(QLatin1String(field.key));
        if (found != stored.constEnd())
            field.read(settings, *found);
    }
    return settings;
}

void SettingsRepository::save(const AppSettings& settings)
{
    SQLite::Database& db = _db->connection();
    // Immediate: a deferred transaction that another process writes under meanwhile cannot
    // take the write lock later, however long it waits.
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    // REPLACE depends on key being unique in the table; otherwise each save would add new rows
    // beside the old ones.
    SQLite::Statement upsert(db, "INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)");
    for (const SettingsField& field : settings_fields()) {
        upsert.bind(1, field.key);
        upsert.bind(2, field.write(settings).toStdString());
        upsert.exec();
        // SQLite refuses new bindings on a statement that has run and not been reset, so the next
        // field depends on this.
        upsert.reset();
    }
    // Without the commit the transaction rolls back when it is destroyed, so an exception in the
    // loop leaves the earlier settings as they were.
    transaction.commit();
}

} // namespace korvane
