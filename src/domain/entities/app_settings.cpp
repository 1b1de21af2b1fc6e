/*
 * Maps the chosen codec and encoder hardware to an FFmpeg encoder name; for example, H265 with AMD
 * gives "hevc_amf".
 */
#include "domain/entities/app_settings.h"

namespace korvane {

QString AppSettings::ffmpeg_codec() const
{
    const bool hevc = video_codec == VideoCodec::H265;
    switch (video_encoder) {
    case VideoEncoder::NVIDIA:
        return hevc ? QStringLiteral("hevc_nvenc") : QStringLiteral("h264_nvenc");
    case VideoEncoder::AMD:
        return hevc ? QStringLiteral("hevc_amf") : QStringLiteral("h264_amf");
    case VideoEncoder::INTEL:
        return hevc ? QStringLiteral("hevc_qsv") : QStringLiteral("h264_qsv");
    case VideoEncoder::CPU:
        break;
    }
    // Reached for CPU encoding: H265 must be named explicitly, any other codec yields the empty
    // string.
    return hevc ? QStringLiteral("libx265") : QString();
}

} // namespace korvane
