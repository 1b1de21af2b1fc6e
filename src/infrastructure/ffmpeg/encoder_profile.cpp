/*
 * Holds a fixed table of FFmpeg video encoders and builds the arguments each one needs. Small
 * factory functions cover encoders that share an option style, and the rest are written out in the
 * table. Each profile carries a function that takes quality, preset and bitrate and uses only
 * those its encoder is driven by. A separate ranked list gives the order of preference, and its
 * names are the keys of the table.
 */
#include "infrastructure/ffmpeg/encoder_profile.h"

#include <QHash>

#include <algorithm>

namespace korvane {
namespace {

QString number(int value) { return QString::number(value); }

// The lambda captures the name by value because it lives on in the table after this call. Quality
// 28 with preset "slow" gives -c:v hevc_nvenc -preset p6 -rc vbr -cq 28 for that encoder.
EncoderProfile nvenc(const QString& name, const QString& label)
{
    return {name, label, QStringLiteral("cuda"), [name](int q, const QString& p, const QString&) {
                return QStringList{QStringLiteral("-c:v"),    name,
                                   QStringLiteral("-preset"), nvenc_preset(p),
                                   QStringLiteral("-rc"),     QStringLiteral("vbr"),
                                   QStringLiteral("-cq"),     number(q)};
            }};
}

// The preset is passed on unchanged, so it must be a name the encoder itself knows. Quality 23
// with "medium" gives -crf 23 -preset medium.
EncoderProfile crf_preset(const QString& name, const QString& label)
{
    return {name, label, QString(), [name](int q, const QString& p, const QString&) {
                return QStringList{QStringLiteral("-c:v"),    name, QStringLiteral("-crf"), number(q),
                                   QStringLiteral("-preset"), p};
            }};
}

// Only the quality number has an effect here; preset and bitrate are ignored.
EncoderProfile qsv(const QString& name, const QString& label)
{
    return {name, label, QStringLiteral("qsv"), [name](int q, const QString&, const QString&) {
                return QStringList{QStringLiteral("-c:v"), name, QStringLiteral("-global_quality"), number(q)};
            }};
}

EncoderProfile amf(const QString& name, const QString& label)
{
    return {name, label, QString(), [name](int q, const QString&, const QString&) {
                return QStringList{QStringLiteral("-c:v"),     name,
                                   QStringLiteral("-quality"), QStringLiteral("quality"),
                                   QStringLiteral("-rc"),      QStringLiteral("cqp"),
                                   QStringLiteral("-usage"),   QStringLiteral("transcoding"),
                                   QStringLiteral("-qp_i"),    number(q),
                                   QStringLiteral("-qp_p"),    number(q)};
            }};
}

// Built on the first call and only read afterwards. C++ runs the initialisation of a local static
// once, even when several threads arrive together.
const QHash<QString, EncoderProfile>& profiles()
{
    static const QHash<QString, EncoderProfile> table = [] {
        QHash<QString, EncoderProfile> built;
        // The key is taken from the profile itself, so a lookup name and the name in the arguments
        // cannot differ.
        const auto add = [&built](const EncoderProfile& profile) { built.insert(profile.name, profile); };
        add(nvenc(QStringLiteral("hevc_nvenc"), QStringLiteral("NVENC HEVC (preset+cq)")));
        add(nvenc(QStringLiteral("h264_nvenc"), QStringLiteral("NVENC H.264 (preset+cq)")));
        add(crf_preset(QStringLiteral("libx265"), QStringLiteral("x265 (crf+preset)")));
        add(crf_preset(QStringLiteral("libx264"), QStringLiteral("x264 (crf+preset)")));
        // The quality is limited to 0 to 51 before it is used, so 60 is passed as 51. The other
        // builders pass the number as given.
        add({QStringLiteral("libkvazaar"), QStringLiteral("Kvazaar (qp)"), QString(),
             [](int q, const QString&, const QString&) {
                 return QStringList{QStringLiteral("-c:v"), QStringLiteral("libkvazaar"), QStringLiteral("-qp"),
                                    number(std::clamp(q, 0, 51))};
             }});
        add(qsv(QStringLiteral("hevc_qsv"), QStringLiteral("QSV HEVC (global_quality)")));
        add(qsv(QStringLiteral("h264_qsv"), QStringLiteral("QSV H.264 (global_quality)")));
        add(amf(QStringLiteral("hevc_amf"), QStringLiteral("AMF HEVC (quality+usage+cqp)")));
        add(amf(QStringLiteral("h264_amf"), QStringLiteral("AMF H.264 (quality+usage+cqp)")));
        // The one builder that uses the bitrate: quality and preset have no effect, so the caller
        // must supply a usable bitrate text.
        add({QStringLiteral("libopenh264"), QStringLiteral("OpenH264 (bitrate)"), QString(),
             [](int, const QString&, const QString& b) {
                 return QStringList{QStringLiteral("-c:v"), QStringLiteral("libopenh264"), QStringLiteral("-b:v"), b};
             }});
        // Here -quality takes the number, unlike the AMF profiles, where the same option takes a
        // word.
        add({QStringLiteral("h264_mf"), QStringLiteral("Media Foundation H.264 (quality)"), QString(),
             [](int q, const QString&, const QString&) {
                 return QStringList{QStringLiteral("-c:v"),          QStringLiteral("h264_mf"),
                                    QStringLiteral("-rate_control"), QStringLiteral("quality"),
                                    QStringLiteral("-quality"),      number(q)};
             }});
        return built;
    }();
    return table;
}

} // namespace

// A name added here also needs a profile in the table; otherwise it could be selected and then
// have no arguments to build. The position alone decides the rank, so software libx265 comes
// before hevc_qsv.
const QStringList& encoder_priority()
{
    static const QStringList priority{
        QStringLiteral("hevc_nvenc"), QStringLiteral("libx265"),     QStringLiteral("libkvazaar"),
        QStringLiteral("hevc_qsv"),   QStringLiteral("hevc_amf"),    QStringLiteral("h264_nvenc"),
        QStringLiteral("libx264"),    QStringLiteral("libopenh264"), QStringLiteral("h264_qsv"),
        QStringLiteral("h264_amf"),   QStringLiteral("h264_mf"),
    };
    return priority;
}

// The name must match exactly, including case. The caller gets its own copy of the profile.
std::optional<EncoderProfile> get_encoder_profile(const QString& name)
{
    const auto found = profiles().constFind(name);
    if (found == profiles().constEnd())
        return std::nullopt;
    return *found;
}

QString get_profile_label(const QString& name)
{
    const auto profile = get_encoder_profile(name);
    return profile ? profile->profile_label : QStringLiteral("unknown");
}

// Case does not matter, so "Slow" gives p6. A name outside the table, such as "faster", gets p5,
// the same as "medium"; p2 and p4 are never returned.
QString nvenc_preset(const QString& preset)
{
    static const QHash<QString, QString> mapping{
        {QStringLiteral("ultrafast"), QStringLiteral("p1")}, {QStringLiteral("fast"), QStringLiteral("p3")},
        {QStringLiteral("medium"), QStringLiteral("p5")},    {QStringLiteral("slow"), QStringLiteral("p6")},
        {QStringLiteral("veryslow"), QStringLiteral("p7")},
    };
    return mapping.value(preset.toLower(), QStringLiteral("p5"));
}

} // namespace korvane
