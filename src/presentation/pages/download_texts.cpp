#include "presentation/pages/download_texts.h"

#include "domain/entities/media_info.h"
#include "presentation/media/duration_text.h"

#include <QStringList>

namespace korvane::download_texts {

QString byte_text(std::int64_t bytes)
{
    if (bytes <= 0)
        return QStringLiteral("-");
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    auto value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1024.0 && unit < 4) {
        value /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

QString duration_text(std::int64_t seconds)
{
    // The queue shows "-" for an unknown length where the player's clock shows "0:00".
    return seconds <= 0 ? QStringLiteral("-") : format_duration(static_cast<double>(seconds));
}

QString status_text(DownloadStatus status)
{
    QString text = to_text(status);
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

QString media_text(const MediaInfo& info)
{
    return QStringList{QStringLiteral("Title: ") + info.title,
                       QStringLiteral("Duration: ") + duration_text(info.duration),
                       QStringLiteral("Channel: ") + info.channel, QStringLiteral("Platform: ") + info.platform}
        .join(QLatin1Char('\n'));
}

} // namespace korvane::download_texts
