/*
 * Checks that ProgressCoalescer thins out a flood of progress records while keeping the newest one
 * and the order between records of different shape. Records go in through push, possibly from
 * another thread, and reach the callback when the receiving event loop runs or when flush is
 * called.
 */
#include "application/runtime/progress_coalescer.h"
#include "fixtures/event_loop.h"

#include <gtest/gtest.h>

#include <thread>

namespace korvane {
namespace {

using test::wait_until;

TEST(ProgressCoalescer, FloodOfSameShapedRecordsEndsOnTheLastOne)
{
    // Has no lock, which relies on the callback running on this thread and not on the producer's.
    std::vector<ProgressRecord> delivered;
    ProgressCoalescer coalescer([&delivered](const ProgressRecord& r) { delivered.push_back(r); });
    static constexpr int COUNT = 100000;
    std::thread producer([&coalescer] {
        for (int i = 1; i <= COUNT; ++i)
            coalescer.push(ProgressRecord{{"current", i}, {"total", COUNT}, {"name", "f" + std::to_string(i)}});
    });
    producer.join();
    // Earlier records may be dropped, but the last push, number 100000, must arrive.
    ASSERT_TRUE(wait_until([&] { return !delivered.empty() && delivered.back()["current"] == COUNT; }));
    EXPECT_LT(delivered.size(), 1000U) << "the receiving thread must not see every record";
    EXPECT_EQ(delivered.back()["name"], "f100000");
}

// A record replaces the one waiting before it only if both have the same keys in the same order.
// So 1 gives way to 2, but 3 cannot replace 2 because files_found stands between them.
TEST(ProgressCoalescer, RecordsOfOtherShapesKeepTheirPlace)
{
    std::vector<ProgressRecord> delivered;
    ProgressCoalescer coalescer([&delivered](const ProgressRecord& r) { delivered.push_back(r); });
    coalescer.push(ProgressRecord{{"current", 1}, {"total", 10}});
    coalescer.push(ProgressRecord{{"current", 2}, {"total", 10}});
    coalescer.push(ProgressRecord{{"files_found", 5}});
    coalescer.push(ProgressRecord{{"current", 3}, {"total", 10}});
    // The same keys in another order are another shape: member order is part of a record.
    coalescer.push(ProgressRecord{{"total", 10}, {"current", 4}});
    // Delivers on the spot, so the result can be compared without running the event loop.
    coalescer.flush();
    const std::vector<ProgressRecord> expected{
        ProgressRecord{{"current", 2}, {"total", 10}},
        ProgressRecord{{"files_found", 5}},
        ProgressRecord{{"current", 3}, {"total", 10}},
        ProgressRecord{{"total", 10}, {"current", 4}},
    };
    EXPECT_EQ(delivered, expected);
    // A delivery that was already on its way finds nothing more to send.
    wait_until([] { return false; }, 50);
    EXPECT_EQ(delivered.size(), expected.size());
}

} // namespace
} // namespace korvane
