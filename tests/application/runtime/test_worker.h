#pragma once

#include "application/runtime/base_worker.h"

#include <QVariant>

#include <atomic>
#include <functional>
#include <vector>

namespace korvane::test {

// A worker whose body the test writes: it reports the given records (honouring pause
// and cancel the way the pausable tool workers do), optionally holds until released,
// then returns the result or throws.
class TestWorker final : public BaseWorker {
public:
    std::vector<ProgressRecord> records;
    QVariant result = QVariant::fromValue(JsonMap::object());
    QString error;                       // non-empty: the body throws this text
    std::atomic<bool> hold_start{false}; // wait before the first record
    std::atomic<bool> hold{false};       // wait after the last record
    std::atomic<int> reported{0};
    std::atomic<bool> body_started{false};
    std::function<void()> on_start;

    void release() { hold = false; }

protected:
    QVariant execute() override
    {
        body_started = true;
        if (on_start)
            on_start();
        while (hold_start && !is_cancelled())
            QThread::msleep(2);
        for (const ProgressRecord& record : records) {
            if (wait_if_paused())
                return result;
            report_progress(record);
            ++reported;
        }
        while (hold && !is_cancelled())
            QThread::msleep(2);
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        return result;
    }
};

} // namespace korvane::test
