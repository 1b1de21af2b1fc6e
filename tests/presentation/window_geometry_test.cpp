#include "presentation/window_geometry.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(WindowGeometry, FollowsTheAvailableArea)
{
    struct Case {
        QRect area;
        QRect expected;
    };
    const Case cases[] = {
        {QRect(0, 0, 1920, 1040), QRect(144, 34, 1632, 990)},
        // An offset screen keeps the offsets.
        {QRect(1920, 20, 1920, 1040), QRect(1920 + 144, 54, 1632, 990)},
        // Narrower than 900: 900 wide, sticking out to the left (floor of a negative half).
        {QRect(0, 0, 801, 700), QRect(-50, 34, 900, 650)},
        {QRect(0, 0, 1000, 700), QRect(50, 34, 900, 650)},
        {QRect(0, 0, 1366, 728), QRect(102, 34, 1161, 678)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(initial_window_geometry(c.area), c.expected);
    EXPECT_EQ(initial_window_geometry(std::nullopt).size(), QSize(1400, 900));
}

} // namespace
} // namespace korvane
