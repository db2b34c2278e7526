// Work on many files at once, answers in order: work(i) runs for every i below count on `jobs`
// threads, and deliver(i, result) runs on the calling thread for each i in ascending order, as
// soon as that result and all before it are in. No work starts more than twice `jobs` places
// ahead of what was delivered, so that the results waiting hold a bounded amount of memory
// however many files there are. Once stop() says so, no more work is started; what was finished
// is still delivered, in order, up to the first gap. A worker's exception reaches the caller
// when its result would have been delivered.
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
    if (jobs <= 1) {
        // One job needs no thread: each result is delivered as soon as it is made.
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
    std::condition_variable ready, room;
    std::atomic<std::size_t> next{0};
    std::size_t delivered = 0;        // under m
    std::size_t finished_workers = 0; // under m
    bool closing = false;             // under m: the caller has stopped taking results
    std::size_t waiting = 0;          // under m: workers waiting for room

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
            const std::lock_guard lock(m);
            slots[i] = std::move(s);
            if (i == delivered) ready.notify_one();
        }
        const std::lock_guard lock(m);
        ++finished_workers;
        ready.notify_one();
    };
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < workers; ++t)
        threads.emplace_back(worker);

    std::exception_ptr first_failure;
    std::size_t i = 0;
    for (; i < count; ++i) {
        slot s;
        {
            std::unique_lock lock(m);
            ready.wait(lock, [&] { return slots[i].done || finished_workers == workers; });
            if (!slots[i].done) break; // stopped before it was started
            s = std::move(slots[i]);
            slots[i] = {};
        }
        if (s.failure) {
            first_failure = s.failure;
            break;
        }
        deliver(i, *s.value);
        bool wake = false;
        {
            const std::lock_guard lock(m);
            delivered = i + 1;
            wake = waiting > 0;
        }
        if (wake) room.notify_all();
    }
    {
        const std::lock_guard lock(m);
        closing = true;
    }
    next = count;
    room.notify_all();
    threads.clear();
    if (first_failure) std::rethrow_exception(first_failure);
    return i;
}

} // namespace resdump
