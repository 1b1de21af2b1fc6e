/*
 * Translates five settings enums into short lower-case texts and back. Each enum has one table in
 * the unnamed namespace, and both directions read that same table, so the text written for a value
 * and the text read back for it cannot drift apart. The lookup itself is left to enum_to_text and
 * enum_from_text.
 */
#include "domain/settings_enums.h"

#include "domain/enum_text.h"

namespace korvane {
namespace {

// The number in the table type is its count of rows, so a new enumerator needs a row here and a
// higher count.
constexpr EnumTextTable<StartupBehaviour, 3> STARTUP_TEXTS{{
    {StartupBehaviour::NORMAL, "normal"},
    {StartupBehaviour::MINIMIZED, "minimized"},
    {StartupBehaviour::MAXIMIZED, "maximized"},
}};
constexpr EnumTextTable<Theme, 2> THEME_TEXTS{{{Theme::DARK, "dark"}, {Theme::LIGHT, "light"}}};
constexpr EnumTextTable<Language, 2> LANGUAGE_TEXTS{{{Language::EN, "en"}, {Language::AR, "ar"}}};
constexpr EnumTextTable<VideoCodec, 2> CODEC_TEXTS{{{VideoCodec::H264, "h264"}, {VideoCodec::H265, "h265"}}};
constexpr EnumTextTable<VideoEncoder, 4> ENCODER_TEXTS{{
    {VideoEncoder::CPU, "cpu"},
    {VideoEncoder::NVIDIA, "nvidia"},
    {VideoEncoder::AMD, "amd"},
    {VideoEncoder::INTEL, "intel"},
}};

} // namespace

// The enum type of the argument picks the overload, and with it the table, at compile time.
QString to_text(StartupBehaviour value) { return enum_to_text(STARTUP_TEXTS, value); }
QString to_text(Theme value) { return enum_to_text(THEME_TEXTS, value); }
QString to_text(Language value) { return enum_to_text(LANGUAGE_TEXTS, value); }
QString to_text(VideoCodec value) { return enum_to_text(CODEC_TEXTS, value); }
QString to_text(VideoEncoder value) { return enum_to_text(ENCODER_TEXTS, value); }

StartupBehaviour startup_behaviour_from_text(const QString& text)
{
    return enum_from_text(STARTUP_TEXTS, text, "start-up behaviour");
}
Theme theme_from_text(const QString& text) { return enum_from_text(THEME_TEXTS, text, "theme"); }
Language language_from_text(const QString& text) { return enum_from_text(LANGUAGE_TEXTS, text, "language"); }
VideoCodec video_codec_from_text(const QString& text) { return enum_from_text(CODEC_TEXTS, text, "video codec"); }
VideoEncoder video_encoder_from_text(const QString& text)
{
    return enum_from_text(ENCODER_TEXTS, text, "video encoder");
}

} // namespace korvane
