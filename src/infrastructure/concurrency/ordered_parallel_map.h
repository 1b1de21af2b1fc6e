#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace korvane {

// Maps the positions [first, count) on helper threads and hands the results to the calling
// thread strictly in position order. Helpers run at most `window` positions ahead of the
// last result handed on, so a stop ends the run close to what was reported and finished
// results never pile up behind a slow one.
//
// - `map(index)` runs on a helper thread; an exception it throws is rethrown by run() on
//   the calling thread when that position's turn comes, after every helper has ended.
// - `deliver(index, result)` runs on the calling thread, in order; an exception it throws
//   stops the helpers and leaves run() once they have ended.
// - `should_stop()` is asked by a helper before it takes each position; once it answers
//   true no further position is taken, what was taken is still delivered, and run()
//   returns. It may block (a pause) and is called from several helpers at once.
// - `on_thread_end()` runs on each helper thread as it ends (per-thread clean-up).
//
// Returns the number of results delivered.
template <typename Result>
class OrderedParallelMap final {
public:
    struct Options {
        int threads = 1;
        int window = 1;
    };

    using MapFn = std::function<Result(int index)>;
    using DeliverFn = std::function<void(int index, Result&& result)>;
    using StopFn = std::function<bool()>;
    using ThreadEndFn = std::function<void()>;

    static int run(int first, int count, Options options, const MapFn& map, const DeliverFn& deliver,
                   const StopFn& should_stop = {}, const ThreadEndFn& on_thread_end = {})
    {
        first = std::max(first, 0);
        if (first >= count)
            return 0;
        OrderedParallelMap state(first, count, options);
        return state.execute(map, deliver, should_stop, on_thread_end);
    }

private:
    struct Slot {
        bool started = false;
        bool done = false;
        std::optional<Result> result;
        std::exception_ptr error;
    };

    OrderedParallelMap(int first, int count, Options options)
        : _slots(static_cast<std::size_t>(count - first))
        , _first(first)
        , _count(count)
        , _next(first)
        , _reported(first)
        , _threads(std::clamp(options.threads, 1, count - first))
        , _window(std::max(options.window, 1))
    {
    }

    Slot& slot(int index) { return _slots[static_cast<std::size_t>(index - _first)]; }

    void helper(const MapFn& map, const StopFn& should_stop)
    {
        for (;;) {
            // Asked outside the lock: it may wait out a pause.
            const bool stop = should_stop && should_stop();
            int index = 0;
            {
                std::unique_lock<std::mutex> lock(_mutex);
                if (stop)
                    _stopping = true;
                _changed.wait(lock, [&] { return _stopping || _next < _reported + _window; });
                if (_stopping || _next >= _count) {
                    _changed.notify_all();
                    return;
                }
                index = _next++;
                slot(index).started = true;
            }
            std::optional<Result> result;
            std::exception_ptr error;
            try {
                result.emplace(map(index));
            } catch (...) {
                error = std::current_exception();
            }
            {
                const std::lock_guard<std::mutex> lock(_mutex);
                Slot& taken = slot(index);
                taken.result = std::move(result);
                taken.error = error;
                taken.done = true;
                // A failed position ends the run: nothing after it will be delivered.
                if (error)
                    _stopping = true;
            }
            _changed.notify_all();
        }
    }

    void stop_helpers()
    {
        {
            const std::lock_guard<std::mutex> lock(_mutex);
            _stopping = true;
        }
        _changed.notify_all();
    }

    int execute(const MapFn& map, const DeliverFn& deliver, const StopFn& should_stop, const ThreadEndFn& on_thread_end)
    {
        std::vector<std::thread> helpers;
        helpers.reserve(static_cast<std::size_t>(_threads));
        for (int i = 0; i < _threads; ++i) {
            helpers.emplace_back([this, &map, &should_stop, &on_thread_end] {
                helper(map, should_stop);
                if (on_thread_end)
                    on_thread_end();
            });
        }
        const auto join_all = [&helpers] {
            for (std::thread& thread : helpers)
                thread.join();
        };

        int delivered = 0;
        std::exception_ptr failure;
        try {
            for (int index = _first; index < _count; ++index) {
                std::optional<Result> result;
                {
                    std::unique_lock<std::mutex> lock(_mutex);
                    Slot& current = slot(index);
                    _changed.wait(lock, [&] { return current.done || (_stopping && !current.started); });
                    if (!current.done)
                        break;
                    if (current.error) {
                        failure = current.error;
                        break;
                    }
                    result = std::move(current.result);
                    _reported = index + 1;
                }
                _changed.notify_all();
                deliver(index, std::move(*result));
                ++delivered;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        stop_helpers();
        join_all();
        if (failure)
            std::rethrow_exception(failure);
        return delivered;
    }

    std::vector<Slot> _slots;
    const int _first;
    const int _count;
    std::mutex _mutex;
    std::condition_variable _changed;
    // Guarded by _mutex: the next position to take, the first not yet handed on, and
    // whether taking has ended.
    int _next;
    int _reported;
    bool _stopping = false;
    const int _threads;
    const int _window;
};

} // namespace korvane
