// Work on many items in processes forked from this one, for work done through a library that
// keeps its state for the whole process (PLplot draws one image at a time in a process). Forked
// once the threads of a run have ended, the processes see the run's memory as it is then.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace resdump {

// What in_processes did: how many items it answered, and, where items went unanswered for
// another reason than a stop, why.
struct processes_outcome {
    std::size_t answered = 0;
    std::string lost; // "a process working on them ended by signal 9"
};

// work(i) runs for each i below count, each in one of up to `jobs` forked processes taking the
// next item when done with one; done(i, answer) runs here, in this process, as each answer
// comes, with the line work returned (cut at its first line end, and to a length one write to a
// pipe keeps whole). Where jobs is 1, fork is not there (Windows) or no process can be started,
// the work is done here, in order. Once a stop is asked (stopping()), no item is started; the
// processes are asked to stop too, and what they finished is answered.
processes_outcome in_processes(std::size_t count, unsigned jobs,
                               const std::function<std::string(std::size_t)>& work,
                               const std::function<void(std::size_t, const std::string&)>& done);

} // namespace resdump
