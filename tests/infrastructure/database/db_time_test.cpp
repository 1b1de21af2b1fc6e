/*
 * Pins the text form of time stamps in the database. to_db_time writes local time, with a
 * six-digit fraction only when the milliseconds are not zero; parse_db_time reads such text or
 * returns no value. Expected times come from local(), in the zone of the machine that runs the
 * tests. The last test ties db_now() to the same form by comparing the texts themselves.
 */
#include "infrastructure/database/db_time.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

QDateTime local(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

TEST(DbTime, WritesSixDigitFractionOnlyWhenNonZero)
{
    struct Case {
        QDateTime time;
        const char* stored;
    };
    // QDateTime holds whole milliseconds, so the last three digits are zeros: 1 ms is written as
    // .001000.
    const Case cases[] = {
        {local(2025, 3, 1, 14, 5, 9, 120), "2025-03-01T14:05:09.120000"},
        {local(2025, 3, 1, 14, 5, 9, 0), "2025-03-01T14:05:09"},
        {local(1999, 12, 31, 23, 59, 59, 1), "1999-12-31T23:59:59.001000"},
        {local(2024, 2, 29, 0, 0, 0, 999), "2024-02-29T00:00:00.999000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(to_db_time(c.time), QLatin1String(c.stored));
}

TEST(DbTime, WritesLocalTimeWhateverTheInputZone)
{
    const QDateTime time = local(2025, 7, 4, 9, 30, 0, 250);
    EXPECT_EQ(to_db_time(time.toUTC()), to_db_time(time));
    // Both conversions keep the instant and change only how it is expressed; 5 * 3600 + 1800 =
    // 19800 seconds is an offset of +05:30.
    EXPECT_EQ(to_db_time(time.toOffsetFromUtc(5 * 3600 + 1800)), to_db_time(time));
}

TEST(DbTime, ReadsBothFormsAndShortFractions)
{
    struct Case {
        const char* stored;
        QDateTime expected;
    };
    // The digits are a decimal fraction, so .5 means 500 ms, not 5. Anything below a millisecond
    // is cut, not rounded: .000900 is 0.9 ms and reads as 0.
    const Case cases[] = {
        {"2025-03-01T14:05:09.120000", local(2025, 3, 1, 14, 5, 9, 120)},
        {"2025-03-01T14:05:09", local(2025, 3, 1, 14, 5, 9, 0)},
        {"2025-03-01T14:05:09.123", local(2025, 3, 1, 14, 5, 9, 123)},
        {"2025-03-01T14:05:09.5", local(2025, 3, 1, 14, 5, 9, 500)},
        {"2025-03-01T14:05:09.123456", local(2025, 3, 1, 14, 5, 9, 123)},
        {"2025-03-01T14:05:09.000900", local(2025, 3, 1, 14, 5, 9, 0)},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_db_time(QLatin1String(c.stored));
        ASSERT_TRUE(parsed.has_value()) << c.stored;
        EXPECT_EQ(*parsed, c.expected) << c.stored;
        // QDateTime compares instants, so a result in UTC would pass the check above; this one
        // catches it.
        EXPECT_EQ(parsed->timeSpec(), Qt::LocalTime) << c.stored;
    }
}

TEST(DbTime, RejectsTextThatIsNotAStoredTimeStamp)
{
    // "-025" has the length of a year but a sign where a digit belongs, so neither a length check
    // nor a lenient number conversion is enough to turn it down.
    for (const char* text :
         {"", "yesterday", "2025-03-01", "2025-03-01T14:05", "2025-13-01T00:00:00", "2025-02-30T00:00:00",
          "2025-03-01T24:00:00", "2025-03-01T14:05:09.", "2025-03-01T14:05:09.1234567", "2025-03-01T14:05:09+02:00",
          "2025-03-01 14:05:09", "2025-03-01T14:05:0x", " 2025-03-01T14:05:09", "2025-03-01T14:05:09.12a",
          "2025/03/01T14:05:09", "-025-03-01T14:05:09"}) {
        EXPECT_FALSE(parse_db_time(QLatin1String(text)).has_value()) << text;
    }
}

TEST(DbTime, RoundTripsTheCurrentTimeToTheMillisecond)
{
    const QDateTime now = QDateTime::currentDateTime();
    const auto parsed = parse_db_time(to_db_time(now));
    ASSERT_TRUE(parsed.has_value());
    // The clock value has nothing finer than milliseconds, so the stored form loses nothing and
    // exact equality can be asked.
    EXPECT_EQ(*parsed, now);
}

// Leaving out a zero fraction keeps the order intact: 14:05:09 is a prefix of 14:05:09.120000 and
// sorts before it.
TEST(DbTime, NowSortsAfterAnEarlierStamp)
{
    // Stores order by these texts, so text order must follow time order.
    EXPECT_GT(db_now(), to_db_time(QDateTime::currentDateTime().addSecs(-1)));
}

} // namespace
} // namespace korvane
