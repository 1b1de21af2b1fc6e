#pragma once

#include "domain/entities/duplicate_group.h"
#include "domain/settings_enums.h"

#include <QMap>
#include <QString>

namespace korvane {

// Every user-configurable value. Fields keep the order of the settings table; the store
// writes them in this order.
struct AppSettings {
    int thread_count = 4;
    bool gpu_enabled = true;
    int concurrent_jobs = 1;
    int ram_cache_mb = 512;
    QString default_output_folder;
    StartupBehaviour startup_behaviour = StartupBehaviour::NORMAL;
    bool notifications_enabled = true;
    Theme theme = Theme::DARK;
    Language language = Language::EN;
    VideoCodec video_codec = VideoCodec::H264;
    VideoEncoder video_encoder = VideoEncoder::CPU;
    int video_crf = 23;
    QString video_preset = QStringLiteral("medium");
    QString video_audio_bitrate = QStringLiteral("128k");
    QString video_output_format = QStringLiteral("mp4");
    bool video_keep_metadata = true;
    bool video_delete_temp = true;
    bool video_overwrite = false;
    int image_quality = 85;
    int image_png_compression = 6;
    bool image_resize_enabled = false;
    int image_resize_max_width = 1920;
    int image_resize_max_height = 1080;
    bool image_convert_png_to_jpg = false;
    bool image_convert_heic = true;
    bool image_keep_metadata = true;
    bool duplicate_use_perceptual = true;
    // The keep rule of the Duplicate Files page, and whether "Select Duplicates" marks
    // look-alikes (other pictures) as well as exact copies.
    DuplicateKeepStrategy duplicate_keep_strategy = DuplicateKeepStrategy::BEST;
    bool duplicate_select_lookalikes = false;
    int small_image_max_width = 500;
    int small_image_max_height = 400;
    QString default_download_folder;
    int download_concurrent_limit = 3;
    int download_max_retries = 3;
    int download_retry_delay_seconds = 5;
    bool download_overwrite_existing = false;
    bool download_keep_original_filename = true;
    bool download_use_cookies = false;
    bool download_embed_thumbnail = true;
    bool download_embed_metadata = true;
    bool download_subtitles = false;
    QString download_subtitle_language = QStringLiteral("en");
    int download_speed_limit_kbps = 0;
    // The Media Library player's volume in percent, as the user last left it.
    int player_volume = 80;
    // Never stored: carried for callers that attach values of their own.
    QMap<QString, QString> extra;

    // The preferred FFmpeg encoder for the configured codec and hardware; empty means
    // no preference (H.264 on the CPU).
    QString ffmpeg_codec() const;
};

} // namespace korvane
