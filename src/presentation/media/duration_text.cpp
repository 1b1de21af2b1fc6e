/*
 * Turns a number of seconds into clock text, with an hours field from one hour up.
 */
#include "presentation/media/duration_text.h"

namespace korvane {

QString format_duration(double seconds)
{
    // Written as a negation so that NaN, which fails each comparison, also gives "0:00".
    if (!(seconds > 0))
        return QStringLiteral("0:00");
    const auto total = static_cast<std::int64_t>(seconds);
    const std::int64_t hours = total / 3600;
    const std::int64_t minutes = (total % 3600) / 60;
    const std::int64_t secs = total % 60;
    if (hours > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(hours)
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(secs, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(minutes).arg(secs, 2, 10, QLatin1Char('0'));
}

} // namespace korvane
