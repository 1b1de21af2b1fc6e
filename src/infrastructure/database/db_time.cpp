#include "infrastructure/database/db_time.h"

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

namespace {

// The value of `count` ASCII digits starting at `at`, or -1 when any of them is not one.
int digits_at(const QString& text, int at, int count)
{
    int value = 0;
    for (int i = at; i < at + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

// Read by hand rather than by a pattern: a playlist of thousands of entries reads one stamp
// per row, and this reader is an order of magnitude cheaper than a regular expression.
std::optional<QDateTime> parse_db_time(const QString& text)
{
    constexpr int WHOLE_SECONDS_LENGTH = 19; // YYYY-MM-DDTHH:MM:SS
    constexpr int MAX_FRACTION_DIGITS = 6;
    const int length = static_cast<int>(text.size());
    if (length < WHOLE_SECONDS_LENGTH)
        return std::nullopt;
    const auto is = [&text](int at, char16_t c) { return text.at(at).unicode() == c; };
    if (!is(4, u'-') || !is(7, u'-') || !is(10, u'T') || !is(13, u':') || !is(16, u':'))
        return std::nullopt;
    const int year = digits_at(text, 0, 4);
    const int month = digits_at(text, 5, 2);
    const int day = digits_at(text, 8, 2);
    const int hour = digits_at(text, 11, 2);
    const int minute = digits_at(text, 14, 2);
    const int second = digits_at(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    int microseconds = 0;
    if (length > WHOLE_SECONDS_LENGTH) {
        const int fraction_digits = length - WHOLE_SECONDS_LENGTH - 1;
        if (!is(WHOLE_SECONDS_LENGTH, u'.') || fraction_digits < 1 || fraction_digits > MAX_FRACTION_DIGITS)
            return std::nullopt;
        microseconds = digits_at(text, WHOLE_SECONDS_LENGTH + 1, fraction_digits);
        if (microseconds < 0)
            return std::nullopt;
        // A fraction of fewer than six digits is a decimal fraction: ".5" is 500000 µs.
        for (int i = fraction_digits; i < MAX_FRACTION_DIGITS; ++i)
            microseconds *= 10;
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, microseconds / 1000);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::LocalTime);
}

QString db_now() { return to_db_time(QDateTime::currentDateTime()); }

} // namespace korvane
