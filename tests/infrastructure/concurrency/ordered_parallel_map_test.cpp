#include "infrastructure/concurrency/ordered_parallel_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <numeric>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace korvane {
namespace {

using Map = OrderedParallelMap<std::string>;

struct MapCase {
    const char* name;
    int first;
    int count;
    int threads;
    int window;
    // The position whose map throws; -1 for none.
    int throw_at;
    // Stop taking positions once this many results were delivered; -1 for never.
    int stop_after;
};

void PrintTo(const MapCase& c, std::ostream* out) { *out << c.name; }

// What one run saw: every delivery in order, how far any taken position ran ahead of
// what had been delivered, and every position that was mapped at all.
struct MapRun {
    std::vector<int> delivered;
    std::vector<std::string> results;
    std::vector<int> mapped;
    int furthest_ahead = 0;
    std::atomic<int> thread_ends{0};
    bool threw = false;
    std::string error;
};

void run_case(const MapCase& c, MapRun& run)
{
    std::mutex mutex;
    std::atomic<int> delivered_count{0};
    const auto map = [&](int index) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            run.mapped.push_back(index);
            run.furthest_ahead = std::max(run.furthest_ahead, index - (c.first + delivered_count.load()));
        }
        // Early positions take longest, so later ones finish first and order must be
        // restored by the map, not by luck.
        std::this_thread::sleep_for(std::chrono::microseconds(200 * ((c.count - index) % 5)));
        if (index == c.throw_at)
            throw std::runtime_error("broken item " + std::to_string(index));
        return "item " + std::to_string(index);
    };
    const auto deliver = [&](int index, std::string&& result) {
        run.delivered.push_back(index);
        run.results.push_back(std::move(result));
        ++delivered_count;
    };
    const auto stop = [&] { return c.stop_after >= 0 && delivered_count.load() >= c.stop_after; };
    try {
        const int returned =
            Map::run(c.first, c.count, {c.threads, c.window}, map, deliver, stop, [&] { ++run.thread_ends; });
        EXPECT_EQ(returned, static_cast<int>(run.delivered.size()));
    } catch (const std::runtime_error& error) {
        run.threw = true;
        run.error = error.what();
    }
}

class OrderedParallelMapTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(OrderedParallelMapTest, DeliversInOrderWithinTheWindow)
{
    const MapCase& c = GetParam();
    MapRun run;
    run_case(c, run);

    // Whatever was delivered is a gap-free run of positions from `first`, each with its
    // own result.
    std::vector<int> expected(run.delivered.size());
    std::iota(expected.begin(), expected.end(), c.first);
    EXPECT_EQ(run.delivered, expected);
    for (std::size_t i = 0; i < run.delivered.size(); ++i)
        EXPECT_EQ(run.results[i], "item " + std::to_string(run.delivered[i]));

    // No helper ran further ahead of the deliveries than the window allows (counted from
    // the delivery under way, which is already out of the window).
    EXPECT_LE(run.furthest_ahead, c.window);
    // No position was mapped twice.
    std::vector<int> mapped = run.mapped;
    std::sort(mapped.begin(), mapped.end());
    EXPECT_EQ(std::adjacent_find(mapped.begin(), mapped.end()), mapped.end());
    if (c.first < c.count) {
        EXPECT_EQ(run.thread_ends.load(), std::clamp(c.threads, 1, c.count - c.first));
    }

    if (c.throw_at >= 0) {
        EXPECT_TRUE(run.threw);
        EXPECT_EQ(run.error, "broken item " + std::to_string(c.throw_at));
        EXPECT_EQ(static_cast<int>(run.delivered.size()), c.throw_at - c.first);
    } else if (c.stop_after >= 0) {
        EXPECT_FALSE(run.threw);
        // A stop ends the run close to the last report: what was already taken (at most a
        // window beyond it) and one position for each helper that had just asked is still
        // delivered, nothing more.
        const int bound = c.stop_after + c.window + c.threads;
        EXPECT_GE(static_cast<int>(run.delivered.size()), c.stop_after);
        EXPECT_LE(static_cast<int>(run.delivered.size()), bound);
        EXPECT_LE(static_cast<int>(run.mapped.size()), bound);
    } else {
        EXPECT_FALSE(run.threw);
        EXPECT_EQ(static_cast<int>(run.delivered.size()), std::max(c.count - c.first, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OrderedParallelMapTest,
                         ::testing::Values(MapCase{"more items than threads", 0, 60, 4, 8, -1, -1},
                                           MapCase{"a window of one", 0, 20, 3, 1, -1, -1},
                                           MapCase{"one thread", 0, 15, 1, 4, -1, -1},
                                           MapCase{"resumed part of the way", 7, 20, 2, 4, -1, -1},
                                           MapCase{"more threads than items", 0, 3, 8, 16, -1, -1},
                                           MapCase{"nothing to do", 5, 5, 4, 8, -1, -1},
                                           MapCase{"an item that throws", 0, 30, 3, 6, 11, -1},
                                           MapCase{"the first item throws", 0, 10, 2, 4, 0, -1},
                                           MapCase{"stopped after ten", 0, 200, 4, 8, -1, 10},
                                           MapCase{"stopped before the first", 0, 50, 2, 4, -1, 0}),
                         [](const ::testing::TestParamInfo<MapCase>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST(OrderedParallelMapDeliveryError, AFailedDeliveryEndsTheRunAndEveryHelper)
{
    std::atomic<int> mapped{0};
    std::atomic<int> ends{0};
    const auto run = [&] {
        Map::run(
            0, 1000, {4, 8},
            [&](int index) {
                ++mapped;
                return std::to_string(index);
            },
            [](int index, std::string&&) {
                if (index == 3)
                    throw std::logic_error("cannot show item 3");
            },
            {}, [&] { ++ends; });
    };
    EXPECT_THROW(run(), std::logic_error);
    // Every helper had ended before the error left run(), and none ran far past it.
    EXPECT_EQ(ends.load(), 4);
    EXPECT_LE(mapped.load(), 4 + 8 + 4);
}

} // namespace
} // namespace korvane
