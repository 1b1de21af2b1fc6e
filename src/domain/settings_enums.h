/*
 * Declares the settings enums and their conversions to and from text. Writing is one overloaded
 * name, but the readers all take a QString and C++ cannot overload on return type, so each reader
 * has its own name.
 */
#pragma once

#include <QString>

namespace korvane {

enum class StartupBehaviour { NORMAL, MINIMIZED, MAXIMIZED };
enum class Theme { DARK, LIGHT };
enum class Language { EN, AR };
enum class VideoCodec { H264, H265 };
enum class VideoEncoder { CPU, NVIDIA, AMD, INTEL };

QString to_text(StartupBehaviour value);
QString to_text(Theme value);
QString to_text(Language value);
QString to_text(VideoCodec value);
QString to_text(VideoEncoder value);

StartupBehaviour startup_behaviour_from_text(const QString& text);
Theme theme_from_text(const QString& text);
Language language_from_text(const QString& text);
VideoCodec video_codec_from_text(const QString& text);
VideoEncoder video_encoder_from_text(const QString& text);

} // namespace korvane
