/*
 * Pins the fixed vocabularies and small rules of the domain: the stored text of task types and
 * states, when a task can be resumed, which task types count as savings, and the ffmpeg encoder
 * name chosen from the settings. The tests are tables of plain values and share no state. The
 * texts are spelled out here as literals, so renaming one in the code fails a test instead of
 * silently changing what is stored.
 */
#include "domain/entities/app_settings.h"
#include "domain/entities/task.h"
#include "domain/savings.h"
#include "domain/settings_enums.h"
#include "domain/task_type.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvane {
namespace {

TEST(TaskEnumerations, EveryMemberRoundTripsThroughItsStoredText)
{
    // A new task type needs a row here by hand, since nothing in the loop notices a missing one.
    const std::pair<TaskType, const char*> types[] = {
        {TaskType::IMAGE_ORGANIZE, "image_organize"},     {TaskType::DUPLICATE_FILES, "duplicate_files"},
        {TaskType::DUPLICATE_IMAGES, "duplicate_images"}, {TaskType::DUPLICATE_MUSIC, "duplicate_music"},
        {TaskType::VIDEO_COMPRESS, "video_compress"},     {TaskType::IMAGE_COMPRESS, "image_compress"},
        {TaskType::FILE_ORGANIZE, "file_organize"},       {TaskType::SMALL_IMAGES, "small_images"},
        {TaskType::SYSTEM_CLEAN, "system_clean"},         {TaskType::DOWNLOAD, "download"},
    };
    for (const auto& [type, text] : types) {
        // Both directions are held against the same literal. A round trip alone would also pass if
        // the two functions shared one misspelling.
        EXPECT_EQ(to_text(type), QLatin1String(text));
        EXPECT_EQ(task_type_from_text(QLatin1String(text)), type);
    }
    const std::pair<TaskStatus, const char*> statuses[] = {
        {TaskStatus::PENDING, "pending"},     {TaskStatus::RUNNING, "running"}, {TaskStatus::PAUSED, "paused"},
        {TaskStatus::COMPLETED, "completed"}, {TaskStatus::FAILED, "failed"},   {TaskStatus::CANCELLED, "cancelled"},
    };
    for (const auto& [status, text] : statuses) {
        EXPECT_EQ(to_text(status), QLatin1String(text));
        EXPECT_EQ(task_status_from_text(QLatin1String(text)), status);
    }
}

TEST(TaskEnumerations, UnknownOrMiscasedTextIsRejected)
{
    // Matching is case-sensitive: "duplicate_files" is accepted, this spelling is not.
    EXPECT_THROW(task_type_from_text(QStringLiteral("Duplicate_Files")), std::invalid_argument);
    // A null string is an error too and does not fall back to a default state.
    EXPECT_THROW(task_status_from_text(QString()), std::invalid_argument);
    EXPECT_THROW(video_encoder_from_text(QStringLiteral("gpu")), std::invalid_argument);
}

// Both conditions are needed: the state must be RUNNING or PAUSED, and the token must be present
// and not empty.
TEST(TaskResumable, NeedsActiveStateAndNonEmptyToken)
{
    struct Case {
        TaskStatus status;
        // Two ways to have no token: nullopt, and a string that is set but empty. Testing only
        // has_value() would wrongly accept the second.
        std::optional<QString> token;
        bool resumable;
    };
    // The first three rows hold the state at RUNNING and vary the token; the others hold the token
    // at "t" and vary the state. Each condition is thus tested apart from the other.
    const Case cases[] = {
        {TaskStatus::RUNNING, QString(), false},           {TaskStatus::RUNNING, std::nullopt, false},
        {TaskStatus::RUNNING, QStringLiteral("t"), true},  {TaskStatus::PAUSED, QStringLiteral("t"), true},
        {TaskStatus::PENDING, QStringLiteral("t"), false}, {TaskStatus::COMPLETED, QStringLiteral("t"), false},
    };
    for (const Case& c : cases) {
        Task task;
        task.status = c.status;
        task.resume_token = c.token;
        EXPECT_EQ(task.is_resumable(), c.resumable) << to_text(c.status).toStdString();
    }
}

TEST(SavingsRule, OnlyCompressionAndDuplicateDeletionCount)
{
    // For these types the byte count passes through unchanged: 4096 in, 4096 out.
    for (TaskType type : {TaskType::IMAGE_COMPRESS, TaskType::VIDEO_COMPRESS, TaskType::DUPLICATE_FILES})
        EXPECT_EQ(savings_bytes(type, 4096), 4096);
    // DUPLICATE_IMAGES gives 0 although DUPLICATE_FILES counts, so the rule goes by the exact type
    // and not by the idea of duplicates.
    for (TaskType type : {TaskType::IMAGE_ORGANIZE, TaskType::DUPLICATE_IMAGES, TaskType::SYSTEM_CLEAN,
                          TaskType::DOWNLOAD, TaskType::SMALL_IMAGES})
        EXPECT_EQ(savings_bytes(type, 4096), 0);
}

TEST(SettingsCodec, PreferredEncoderFollowsCodecAndHardware)
{
    struct Case {
        VideoCodec codec;
        VideoEncoder encoder;
        const char* expected;
    };
    // Two codecs by four encoders make the eight rows, so neither setting can be ignored without a
    // row failing.
    const Case cases[] = {
        {VideoCodec::H265, VideoEncoder::NVIDIA, "hevc_nvenc"}, {VideoCodec::H265, VideoEncoder::AMD, "hevc_amf"},
        {VideoCodec::H265, VideoEncoder::INTEL, "hevc_qsv"},    {VideoCodec::H265, VideoEncoder::CPU, "libx265"},
        {VideoCodec::H264, VideoEncoder::NVIDIA, "h264_nvenc"}, {VideoCodec::H264, VideoEncoder::AMD, "h264_amf"},
        {VideoCodec::H264, VideoEncoder::INTEL, "h264_qsv"},    {VideoCodec::H264, VideoEncoder::CPU, ""},
    };
    for (const Case& c : cases) {
        // A fresh object per row keeps one row's choice out of the next. The name is worked out
        // from the two fields when asked for, so setting them is enough.
        AppSettings settings;
        settings.video_codec = c.codec;
        settings.video_encoder = c.encoder;
        EXPECT_EQ(settings.ffmpeg_codec(), QLatin1String(c.expected));
    }
}

} // namespace
} // namespace korvane
