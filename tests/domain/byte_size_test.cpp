/*
 * Checks the text made from byte counts: one decimal, a unit, and steps of 1024 up to a chosen top
 * unit. A table of cases drives format_byte_size directly, and a last test goes through
 * JobProgress to show which top unit its getters use.
 */
#include "domain/byte_size.h"
#include "domain/entities/job_progress.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korvane {
namespace {

struct ByteSizeCase {
    // A double, because cases such as 5.35 * 1024^3 are not whole numbers of bytes.
    double bytes;
    ByteSizeTopUnit top;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ByteSizeCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const ByteSizeCase& c, std::ostream* out) { *out << c.bytes << " bytes"; }

class ByteSizeFormat : public ::testing::TestWithParam<ByteSizeCase> {};

TEST_P(ByteSizeFormat, FormatsWithOneDecimalAndUnit)
{
    const ByteSizeCase& c = GetParam();
    EXPECT_EQ(format_byte_size(c.bytes, c.top), QString::fromLatin1(c.expected));
}

// The rows sit on the edges. 1023 is still bytes while 1024 becomes 1.0 KB. 5.25 is exact in
// binary, so it is a true tie and goes to the even digit, 5.2; 5.35 is stored slightly below its
// decimal value and gives 5.3, not 5.4.
INSTANTIATE_TEST_SUITE_P(Units, ByteSizeFormat,
                         ::testing::Values(ByteSizeCase{0, ByteSizeTopUnit::PB, "0.0 B"},
                                           ByteSizeCase{1023, ByteSizeTopUnit::PB, "1023.0 B"},
                                           ByteSizeCase{1024, ByteSizeTopUnit::PB, "1.0 KB"},
                                           ByteSizeCase{1536, ByteSizeTopUnit::TB, "1.5 KB"},
                                           ByteSizeCase{1024.0 * 1024, ByteSizeTopUnit::TB, "1.0 MB"},
                                           ByteSizeCase{5.25 * 1024 * 1024 * 1024, ByteSizeTopUnit::PB, "5.2 GB"},
                                           ByteSizeCase{5.35 * 1024 * 1024 * 1024, ByteSizeTopUnit::PB, "5.3 GB"},
                                           // In the top unit the value is no longer divided.
                                           ByteSizeCase{2048 * std::pow(1024.0, 4), ByteSizeTopUnit::TB, "2048.0 TB"},
                                           ByteSizeCase{2048 * std::pow(1024.0, 4), ByteSizeTopUnit::PB, "2.0 PB"},
                                           ByteSizeCase{3 * std::pow(1024.0, 6), ByteSizeTopUnit::PB, "3072.0 PB"}),
                         [](const ::testing::TestParamInfo<ByteSizeCase>& info) {
                             // Text such as "1.0 KB" holds characters a test name may not have, so
                             // it passes through case_name first. Names must also be unique within
                             // the suite.
                             return test::case_name(std::string(info.param.expected)
                                                    + (info.param.top == ByteSizeTopUnit::TB ? "_TB" : "_PB"));
                         });

TEST(JobProgressText, HumanSizesUsePetabyteVariant)
{
    JobProgress progress;
    progress.saved_size = 1536;
    // 2048 * 1024^4 is 2^51, which a double holds exactly, so the cast loses nothing. With TB as
    // the top unit this would read "2048.0 TB"; "2.0 PB" shows the getter goes one unit higher.
    progress.total_saved = static_cast<std::int64_t>(2048 * std::pow(1024.0, 4));
    EXPECT_EQ(progress.saved_size_human(), QStringLiteral("1.5 KB"));
    EXPECT_EQ(progress.total_saved_human(), QStringLiteral("2.0 PB"));
}

} // namespace
} // namespace korvane
