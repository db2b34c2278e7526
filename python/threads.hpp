// Work over many files on threads of the module's own, inside one call, while the caller has
// released the interpreter's lock: nothing done on them may touch a Python object.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace trcx_python {

// How many threads `jobs` asks for: None (0 here) is one a core.
inline unsigned thread_count(unsigned jobs, std::size_t items)
{
    if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>(jobs, std::max<std::size_t>(items, 1)));
}

// Calls work(i) for every i below `count`, each exactly once, on up to `threads` threads, the
// calling one among them; the first exception a call throws is thrown again once every thread
// has ended. Where the system starts fewer threads (a limit on a container's tasks), the work
// is done by those it started: the interpreter is never ended for it.
template <typename Work> void for_each_index(std::size_t count, unsigned threads, Work work)
{
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failure_lock;
    auto run = [&] {
        try {
            for (std::size_t i; (i = next.fetch_add(1)) < count;)
                work(i);
        } catch (...) {
            const std::lock_guard held(failure_lock);
            if (!failure) failure = std::current_exception();
            next = count;
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads);
    try {
        for (unsigned t = 1; t < threads; ++t)
            pool.emplace_back(run);
    } catch (const std::system_error&) {
    }
    run();
    for (std::thread& t : pool)
        t.join();
    if (failure) std::rethrow_exception(failure);
}

} // namespace trcx_python
