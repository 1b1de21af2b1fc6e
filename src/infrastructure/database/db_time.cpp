#include "infrastructure/database/db_time.h"

#include <QRegularExpression>

namespace korvane {

QString to_db_time(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    QString text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const int milliseconds = local.time().msec();
    // Qt keeps milliseconds; the stored form has microseconds.
    if (milliseconds != 0)
        text += QLatin1Char('.') + QStringLiteral("%1").arg(milliseconds * 1000, 6, 10, QLatin1Char('0'));
    return text;
}

std::optional<QDateTime> parse_db_time(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,6}))?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // A fraction of fewer than six digits is a decimal fraction: ".5" is 500000 µs.
    const int microseconds = match.captured(7).leftJustified(6, QLatin1Char('0')).toInt();
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(),
                     microseconds / 1000);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::LocalTime);
}

QString db_now() { return to_db_time(QDateTime::currentDateTime()); }

} // namespace korvane
