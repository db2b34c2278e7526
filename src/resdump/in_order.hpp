// Work on many files at once, answers in order: work(i) runs for every i below count on `jobs`
// threads, the calling thread one of them, and deliver(i, result) runs for each i in ascending
// order, one at a time, as soon as that result and all before it are in. The worker that
// finishes the next result to deliver delivers it, and those after it that are in, so that no
// thread waits to be woken for it. No work starts more than twice `jobs` places ahead of what was
// delivered, so that the results waiting hold a bounded amount of memory however many files
// there are. Once stop() says so, no more work is started; what was finished is still delivered,
// in order, up to the first gap. An exception of work or deliver reaches the caller when its
// result would have been delivered. Where the system cannot start a thread (a limit on its
// tasks), the run goes on with those it has, and says so once, before any result.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace resdump {

// How a run gets its threads: start(body) runs body on a thread of its own, or throws
// std::system_error where the system cannot start one; short_of(line) says that some could not
// be started.
struct system_threads {
    template <class Body> std::jthread start(Body body) const
    {
        return std::jthread(std::move(body));
    }
    void short_of(const std::string& line) const { std::fprintf(stderr, "%s\n", line.c_str()); }
};

// "resdump: 3 of 8 threads could not be started (Resource temporarily unavailable); going on
// with 5"
inline std::string threads_short_line(std::size_t wanted, std::size_t running,
                                      const std::error_code& why)
{
    return "resdump: " + std::to_string(wanted - running) + " of " + std::to_string(wanted) +
           " threads could not be started (" + why.message() + "); going on with " +
           std::to_string(running);
}

// Returns how many results were delivered: `count` unless stop() ended the run early.
template <class Work, class Deliver, class Stop, class Threads = system_threads>
std::size_t run_in_order(std::size_t count, unsigned jobs, Work work, Deliver deliver, Stop stop,
                         Threads threads = {})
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
            if (!s.failure) {
                lock.unlock();
                try {
                    deliver(i, *s.value);
                } catch (...) {
                    s.failure = std::current_exception();
                }
                lock.lock();
            }
            if (s.failure) {
                first_failure = s.failure;
                closing = true;
                break;
            }
            delivered = i + 1;
            if (waiting > 0) room.notify_all();
        }
        if (closing) room.notify_all();
        delivering = false;
    };

    auto worker = [&] {
        // Asked only while there is work to start: a stop after the last stops nothing.
        for (std::size_t i; (i = next++) < count && !stop();) {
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
        std::vector<std::jthread> helpers;
        helpers.reserve(workers - 1);
        {
            // Every worker takes m before its first work: what is said about threads that could
            // not be started comes before any result, and before a progress bar is drawn.
            const std::lock_guard starting(m);
            try {
                while (helpers.size() < workers - 1)
                    helpers.push_back(threads.start(worker));
            } catch (const std::system_error& e) {
                threads.short_of(threads_short_line(workers, helpers.size() + 1, e.code()));
            }
        }
        worker();
    }
    if (first_failure) std::rethrow_exception(first_failure);
    return delivered;
}

} // namespace resdump
