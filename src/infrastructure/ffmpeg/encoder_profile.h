#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace korvane {

// How one FFmpeg video encoder is driven: its name, a label for the log, and the
// encoder-specific arguments for a quality number, an x264-style preset and a bitrate.
struct EncoderProfile {
    using ArgumentBuilder = std::function<QStringList(int quality, const QString& preset, const QString& bitrate)>;

    QString name;
    QString profile_label;
    QString hwaccel;
    ArgumentBuilder build_video_args;

    QStringList video_args(int quality, const QString& preset, const QString& bitrate) const
    {
        return build_video_args ? build_video_args(quality, preset, bitrate) : QStringList{};
    }
};

// Highest first; every HEVC encoder ranks above every H.264 encoder.
const QStringList& encoder_priority();

std::optional<EncoderProfile> get_encoder_profile(const QString& name);
QString get_profile_label(const QString& name);

// x264 preset names mapped onto NVENC's p1..p7 scale.
QString nvenc_preset(const QString& preset);

} // namespace korvane
