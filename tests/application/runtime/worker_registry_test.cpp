/*
 * Starts workers directly, without a manager, and checks how WorkerRegistry counts, cancels and
 * waits for them. The workers live on the stack, so each must have ended before its test returns.
 */
#include "application/runtime/test_worker.h"
#include "application/runtime/worker_registry.h"
#include "fixtures/event_loop.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace korvane {
namespace {

using test::TestWorker;

// A worker that does not look at its cancel flag for a while.
class StubbornWorker final : public BaseWorker {
protected:
    QVariant execute() override
    {
        // Far longer than the 50 ms bound used below, so the wait is sure to run out first.
        QThread::msleep(800);
        return {};
    }
};

TEST(WorkerRegistry, CancelsEveryRunningWorkerAndWaitsWithABound)
{
    TestWorker cooperative;
    cooperative.hold = true;
    TestWorker paused;
    paused.hold_start = true;
    paused.records = {ProgressRecord{{"percent", 1}}};
    cooperative.start();
    paused.start();
    ASSERT_TRUE(test::wait_until([&] { return cooperative.body_started && paused.body_started; }));
    // Paused before hold_start is cleared, so this worker is held by the pause when the cancel
    // comes.
    paused.pause();
    paused.hold_start = false;
    EXPECT_EQ(WorkerRegistry::instance().running_count(), 2);

    QElapsedTimer timer;
    timer.start();
    // Returns how many workers are still running when the time is up.
    EXPECT_EQ(WorkerRegistry::instance().cancel_all_and_wait(std::chrono::seconds(5)), 0);
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_TRUE(cooperative.isFinished());
    EXPECT_TRUE(paused.isFinished());
    EXPECT_EQ(WorkerRegistry::instance().running_count(), 0);
}

TEST(WorkerRegistry, AWorkerPastTheBoundIsReportedNotKilled)
{
    StubbornWorker stubborn;
    stubborn.start();
    EXPECT_EQ(WorkerRegistry::instance().cancel_all_and_wait(std::chrono::milliseconds(50)), 1);
    EXPECT_TRUE(stubborn.isRunning());
    // Destroying a QThread that is still running aborts the program, so the test waits for the end
    // here.
    EXPECT_TRUE(stubborn.wait_for_end(QDeadlineTimer(5000)));
}

} // namespace
} // namespace korvane
