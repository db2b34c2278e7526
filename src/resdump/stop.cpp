#include "stop.hpp"

#include <atomic>
#include <csignal>

namespace resdump {

namespace {

std::atomic<int> requested{0};
std::atomic<int> seen{0}; // the request, once the run has looked for one
static_assert(std::atomic<int>::is_always_lock_free);

void note_stop(int signal)
{
    int none = 0;
    requested.compare_exchange_strong(none, signal);
}

// The first signal stops the run between two files; a second one, when it has not stopped (it
// waits on a pipe that no one reads), ends it at once, as the signal would have.
extern "C" void on_stop_signal(int signal)
{
    if (requested.load() == 0) {
        note_stop(signal);
        return;
    }
#ifdef _WIN32
    std::signal(signal, SIG_DFL);
#else
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
#endif
    std::raise(signal);
}

} // namespace

void catch_stop_signals()
{
#ifdef _WIN32
    for (const int signal : {SIGINT, SIGTERM})
        if (std::signal(signal, on_stop_signal) == SIG_IGN) std::signal(signal, SIG_IGN);
#else
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // A signal ignored from the start stays ignored: nohup, or a background job of a shell.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction was;
        if (sigaction(signal, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
    action.sa_handler = SIG_IGN;
    for (const int signal : {SIGPIPE, SIGXFSZ})
        sigaction(signal, &action, nullptr);
#endif
}

int stop_requested()
{
    const int signal = requested.load();
    if (signal != 0) seen.store(signal);
    return signal;
}

int stop_seen()
{
    return seen.load();
}

void request_stop(int signal)
{
    note_stop(signal);
    seen.store(requested.load());
}

int stopped_status(int signal)
{
#ifdef SIGPIPE
    if (signal == SIGPIPE) {
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
    }
#endif
    return 128 + signal;
}

} // namespace resdump
