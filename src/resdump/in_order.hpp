// Work on many files at once, answers in order: work(i) runs for every i below count on `jobs`
// threads, and deliver(i, result) runs for each i in ascending order, one at a time, as soon as
// that result and all before it are in. The worker that finishes the next result to deliver
// delivers it, and those after it that are in, so that no thread waits to be woken for it. No
// work starts more than twice `jobs` places ahead of what was delivered, so that the results
// waiting hold a bounded amount of memory however many files there are. Once stop() says so, no
// more work is started; what was finished is still delivered, in order, up to the first gap. A
// worker's exception reaches the caller when its result would have been delivered.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace resdump {

// Returns how many results were delivered: `count` unless stop() ended the run early.
template <class Work, class Deliver, class Stop>
std::size_t run_in_order(std::size_t count, unsigned jobs, Work work, Deliver deliver, Stop stop)
{
    using result = decltype(work(std::size_t{0}));
    if (jobs <= 1 || count <= 1) {
        // One job, or one file, needs no thread: each result is delivered as soon as it is made.
        std::size_t i = 0;
        for (; i < count && !stop(); ++i) {
            auto r = work(i);
            deliver(i, r);
        }
        return i;
    }
    struct slot {
        std::optional<result> value;
        std::exception_ptr failure;
        bool done = false;
    };
    const std::size_t workers = std::min<std::size_t>(jobs, count);
    const std::size_t window = 2 * workers;
    std::vector<slot> slots(count);
    std::mutex m;
    std::condition_variable room;
    std::atomic<std::size_t> next{0};
    // Under m:
    std::size_t delivered = 0; // results delivered, or given up on
    bool delivering = false;   // a worker is delivering
    bool closing = false;      // a failure ended the run: no more work, no more results
    std::size_t waiting = 0;   // workers waiting for room
    std::exception_ptr first_failure;

    // With m held in `lock`: delivers every result that is in, in order.
    auto deliver_ready = [&](std::unique_lock<std::mutex>& lock) {
        delivering = true;
        while (!closing && delivered < count && slots[delivered].done) {
            const std::size_t i = delivered;
            slot s = std::move(slots[i]);
            slots[i] = {};
            if (s.failure) {
                first_failure = s.failure;
                closing = true;
                break;
            }
            lock.unlock();
            deliver(i, *s.value);
            lock.lock();
            delivered = i + 1;
            if (waiting > 0) room.notify_all();
        }
        if (closing) room.notify_all();
        delivering = false;
    };

    auto worker = [&] {
        for (std::size_t i; !stop() && (i = next++) < count;) {
            {
                std::unique_lock lock(m);
                ++waiting;
                room.wait(lock, [&] { return i < delivered + window || closing; });
                --waiting;
                if (closing) break;
            }
            slot s;
            try {
                s.value.emplace(work(i));
            } catch (...) {
                s.failure = std::current_exception();
            }
            s.done = true;
            std::unique_lock lock(m);
            slots[i] = std::move(s);
            if (!delivering && i == delivered) deliver_ready(lock);
        }
    };
    {
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < workers; ++t)
            threads.emplace_back(worker);
    }
    if (first_failure) std::rethrow_exception(first_failure);
    return delivered;
}

} // namespace resdump
