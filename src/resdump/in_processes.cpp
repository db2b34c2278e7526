/*
 * Spreads numbered items over forked processes and hands each answer to a callback in the calling
 * process. The children draw indices from one counter in shared memory and write each answer,
 * index first, as a line to one pipe. The parent reads until the last child's end is closed, then
 * collects exit statuses to tell whether anything was lost. Counter and pipe must exist before the
 * forks, and the waiting must follow the reading, since a child blocked on a full pipe would never
 * end.
 */
#include "in_processes.hpp"

#include "run.hpp"
#include "stop.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>

#ifndef _WIN32
#include <atomic>
#include <csignal>
#include <new>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#endif

namespace resdump {

namespace {

#ifdef PIPE_BUF
constexpr std::size_t whole_write = PIPE_BUF;
#else
constexpr std::size_t whole_write = 512; // the least POSIX allows
#endif
// An answer with its index and line end, in one write that the pipe keeps whole however many
// processes write to it.
constexpr std::size_t longest_answer = whole_write - 24;

// The line end has to go because the parent splits the stream there. The 24 bytes held back cover
// a 64-bit index of up to 20 digits, the space and the line end; a whole_write of 512 leaves 488
// for the answer.
std::string one_line(std::string s)
{
    if (const std::size_t end = s.find('\n'); end != std::string::npos) s.resize(end);
    if (s.size() > longest_answer) {
        std::size_t n = longest_answer;
        // s[n] is the first byte cut off. If it continues a UTF-8 character, n moves back to the
        // lead byte and the character goes whole: with C3 A9 cut at A9, n ends on C3.
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
            --n; // not inside a character
        s.resize(n);
    }
    return s;
}

processes_outcome here(std::size_t count, const std::function<std::string(std::size_t)>& work,
                       const std::function<void(std::size_t, const std::string&)>& done)
{
    processes_outcome o;
    // The count of answers doubles as the next index. Answers are cut here too, so that done sees
    // the same whichever way the work ran.
    for (; o.answered < count && !stopping(); ++o.answered)
        done(o.answered, one_line(work(o.answered)));
    return o;
}

#ifndef _WIN32
static_assert(std::atomic<std::size_t>::is_always_lock_free,
              "the next item is counted in memory the processes share");

bool write_all(int fd, const std::string& s)
{
    for (std::size_t at = 0; at < s.size();) {
        const ssize_t n = write(fd, s.data() + at, s.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

// A forked process's life: items until none is left or a stop is asked, then out, with none of
// the parent's exit handlers or destructors (they would remove what the parent is building).
[[noreturn]] void work_here_forked(int answers, pid_t parent, std::atomic<std::size_t>& next,
                                   std::size_t count,
                                   const std::function<std::string(std::size_t)>& work)
{
#ifdef __linux__
    // A parent killed outright leaves no process working for nobody.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    // The signal requested above covers only a parent that dies later. One that died between the
    // fork and that request shows in the changed parent id, so this test must come second.
    if (getppid() != parent) _exit(1);
    try {
        while (stop_requested() == 0) {
            // Gives each index to one process only. The counter may run past count, by one for
            // each process that finds nothing left.
            const std::size_t i = next.fetch_add(1);
            if (i >= count) break;
            if (!write_all(answers, std::to_string(i) + ' ' + one_line(work(i)) + '\n')) _exit(1);
        }
    } catch (...) {
        // No exception may travel further, as the stack above is a copy of the parent's. The
        // status tells the parent.
        _exit(1);
    }
    _exit(0);
}
#endif

} // namespace

processes_outcome in_processes(std::size_t count, unsigned jobs,
                               const std::function<std::string(std::size_t)>& work,
                               const std::function<void(std::size_t, const std::string&)>& done)
{
#ifdef _WIN32
    (void)jobs;
    return here(count, work, done);
#else
    if (jobs <= 1 || count <= 1) return here(count, work, done);
    // Shared, so that the children advance one number; in ordinary memory each would have its own
    // copy after the fork and start from 0.
    void* shared = mmap(nullptr, sizeof(std::atomic<std::size_t>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return here(count, work, done);
    auto* next = new (shared) std::atomic<std::size_t>(0);
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        munmap(shared, sizeof *next);
        return here(count, work, done);
    }
    const pid_t parent = getpid();
    std::vector<pid_t> children;
    for (std::size_t k = 0; k < std::min<std::size_t>(jobs, count); ++k) {
        const pid_t pid = fork();
        if (pid == 0) {
            close(pipe_ends[0]);
            work_here_forked(pipe_ends[1], parent, *next, count, work);
        }
        if (pid < 0) break; // a limit on processes: going on with those there are
        children.push_back(pid);
    }
    // read reports the end only when no process holds a write end, so the parent gives up its own,
    // after the loop because the children inherit theirs from it.
    close(pipe_ends[1]);
    if (children.empty()) {
        close(pipe_ends[0]);
        munmap(shared, sizeof *next);
        return here(count, work, done);
    }

    processes_outcome o;
    bool asked_to_stop = false;
    std::string said;
    for (;;) {
        if (!asked_to_stop && stopping()) {
            for (const pid_t pid : children)
                kill(pid, SIGTERM);
            asked_to_stop = true;
        }
        pollfd answers = {pipe_ends[0], POLLIN, 0};
        if (poll(&answers, 1, 200) <= 0) continue; // a signal, or time to look for a stop
        char piece[8192];
        const ssize_t n = read(pipe_ends[0], piece, sizeof piece);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        said.append(piece, static_cast<std::size_t>(n));
        // A read may end inside a line. From "0 a.png\n1 b.p" this answers item 0 with "a.png" and
        // keeps "1 b.p" for the next piece. Only the first space separates, so an answer may
        // contain more.
        std::size_t start = 0;
        for (std::size_t end; (end = said.find('\n', start)) != std::string::npos;
             start = end + 1) {
            const std::size_t space = said.find(' ', start);
            done(std::stoul(said.substr(start, space - start)),
                 said.substr(space + 1, end - space - 1));
            ++o.answered;
        }
        said.erase(0, start);
    }
    close(pipe_ends[0]);
    for (const pid_t pid : children) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Ending by SIGTERM is expected once the stop was passed on, and is no loss.
        if (WIFSIGNALED(status) && !(asked_to_stop && WTERMSIG(status) == SIGTERM))
            o.lost =
                "a process working on them ended by signal " + std::to_string(WTERMSIG(status));
        else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
            o.lost = "a process working on them failed";
    }
    // Children that saw a stop this process did not see leave with status 0 and items still open.
    if (o.answered < count && o.lost.empty() && !stopping())
        o.lost = "the processes working on them ended before them";
    munmap(shared, sizeof *next);
    return o;
#endif
}

} // namespace resdump
