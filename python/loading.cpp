/*
 * Reads result files into Measurements, singly on the calling thread or many at once on workers,
 * and finds such files in folders. For many, the workers claim indices of the path list in order
 * and put what they loaded into a map under a mutex; the Python thread takes it out by index, so
 * the order of the paths holds whichever file finishes first. Workers handle plain data and no
 * Python objects: the Measurement or the exception is made by the taking thread, under the GIL.
 * The list form simply runs the iterator to its end.
 */
#include "bound_types.hpp"
#include "threads.hpp"
#include "trcx/file_name.hpp"
#include "trcx/folder_walk.hpp"
#include "trcx/text.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace trcx_python {

namespace fs = std::filesystem;
using namespace pybind11::literals;

namespace {
// A bytes-like object's memory as one block, which the object may not move or resize while
// this holds it (a bytearray cannot grow meanwhile).
class held_bytes {
  public:
    // PyBUF_SIMPLE asks for one contiguous run of bytes, and an object that cannot give it raises.
    // The destructor does not run after a throwing constructor, so a view that was not obtained is
    // not released.
    explicit held_bytes(const py::object& object)
    {
        if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0)
            throw py::error_already_set();
    }
    // Releasing the view needs the GIL, so an instance has to be declared outside a block that
    // gives the GIL up, not within it.
    ~held_bytes() { PyBuffer_Release(&view_); }
    // A copy would release the same view a second time.
    held_bytes(const held_bytes&) = delete;
    held_bytes& operator=(const held_bytes&) = delete;

    const unsigned char* data() const { return static_cast<const unsigned char*>(view_.buf); }
    std::size_t size() const { return static_cast<std::size_t>(view_.len); }

  private:
    Py_buffer view_;
};

py::handle found_type; // made once at import, kept for the life of the process

// The files of a list of paths loaded ahead on threads of their own, handed out in the order
// given: no more than a few files a thread are loaded and not yet taken, so that an archive of
// any size costs the memory of those alone. Waiting for the next one, the interpreter's lock is
// released and Ctrl-C is heard within a tenth of a second.
class loader {
  public:
    loader(std::vector<path_argument> paths, unsigned threads, bool raise,
           trcx::text_encoding encoding)
        : paths_(std::move(paths)), raise_(raise), encoding_(encoding),
          window_(2 * static_cast<std::size_t>(threads))
    {
        workers_.reserve(threads);
        try {
            // A worker may run before the constructor has returned. It finds its state ready
            // because the members it uses are declared before workers_ and so are already
            // initialised.
            for (unsigned t = 0; t < threads; ++t)
                workers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Fewer threads than asked: those there are do the work; none, and it is done here.
        }
    }
    ~loader() { close(); }
    loader(const loader&) = delete;
    loader& operator=(const loader&) = delete;

    // The next file's Measurement, or the exception loading it gives (raised instead with
    // errors='raise'); StopIteration after the last.
    py::object next()
    {
        // Looked at on each call, because wait_for() returns without a signal check when the file
        // is already there: a caller taking files that are all ready would otherwise not be
        // interrupted here.
        if (PyErr_CheckSignals() != 0) {
            close();
            throw py::error_already_set();
        }
        if (taken_ >= paths_.size()) throw py::stop_iteration();
        std::shared_ptr<measurement_data> data;
        if (workers_.empty()) {
            py::gil_scoped_release unlocked;
            data = load(taken_);
        } else {
            data = wait_for(taken_);
        }
        const path_argument& path = paths_[taken_];
        {
            // The mutex is needed because waiting workers read taken_ in their condition. The
            // count goes up before the error is looked at, so a file that failed is used up and a
            // later call goes on with the one after it.
            const std::lock_guard held(m_);
            ++taken_;
        }
        changed_.notify_all(); // room for one more ahead
        py::object error = loading_error(*data, path.given);
        if (error.is_none())
            return py::cast(measurement_of(std::move(data), path.given, encoding_));
        if (raise_) {
            close();
            raise_error(error);
        }
        return error;
    }

    // Stops the threads; what they were loading is dropped.
    void close()
    {
        {
            // Set under the mutex, so that a worker which has just tested its condition and is
            // about to sleep cannot miss the change and the notification after it.
            const std::lock_guard held(m_);
            closing_ = true;
        }
        changed_.notify_all();
        if (workers_.empty()) return;
        // Clearing the vector joins the threads, and a worker in the middle of a file finishes
        // that file first. Other Python threads can run during that wait.
        py::gil_scoped_release unlocked;
        workers_.clear();
    }

  private:
    // Runs without the GIL, on a worker or from next(), so it uses the bytes of the name and
    // leaves the Python object `given` alone. A file that did not load is still returned:
    // loading_error() later makes the exception from its data.
    std::shared_ptr<measurement_data> load(std::size_t i) const
    {
        auto data = std::make_shared<measurement_data>();
        read_file(paths_[i].bytes, *data);
        if (data->loaded()) collect_points(*data);
        return data;
    }

    void work()
    {
        for (;;) {
            std::size_t i = 0;
            {
                std::unique_lock lock(m_);
                // With 2 threads window_ is 4: indices 0 to 3 can be claimed at once, and index 4
                // waits until next() has taken file 0. The file next() wants is inside the window,
                // so a full window cannot leave both sides waiting for each other.
                changed_.wait(lock, [&] {
                    return closing_ || next_ >= paths_.size() || next_ < taken_ + window_;
                });
                if (closing_ || next_ >= paths_.size()) return;
                // Claimed under the mutex, so no two workers get the same file; the loading itself
                // runs outside it, or the threads would take turns.
                i = next_++;
            }
            std::shared_ptr<measurement_data> data = load(i);
            {
                const std::lock_guard held(m_);
                ready_.emplace(i, std::move(data));
            }
            // Workers and the taking thread wait on the same condition variable. Waking just one
            // could pick a worker that still has no room and leave next() asleep until its time
            // runs out.
            changed_.notify_all();
        }
    }

    std::shared_ptr<measurement_data> wait_for(std::size_t i)
    {
        for (;;) {
            {
                // The order of these two declarations matters. They are destroyed in reverse, so
                // the mutex is free before the GIL is taken back; the other way round, this thread
                // could hold the mutex while waiting for the GIL, and a thread in close() hold the
                // GIL while waiting for the mutex.
                py::gil_scoped_release unlocked;
                std::unique_lock lock(m_);
                if (changed_.wait_for(lock, std::chrono::milliseconds(100),
                                      [&] { return ready_.count(i) != 0; })) {
                    auto at = ready_.find(i);
                    std::shared_ptr<measurement_data> data = std::move(at->second);
                    ready_.erase(at);
                    return data;
                }
            }
            // Python runs its signal handlers under the GIL and on the main thread, so the wait is
            // cut into slices and the signals are looked at between them. The mutex is not held
            // here, which close() relies on.
            if (PyErr_CheckSignals() != 0) {
                close();
                throw py::error_already_set();
            }
        }
    }

    const std::vector<path_argument> paths_;
    const bool raise_;
    const trcx::text_encoding encoding_;
    const std::size_t window_;
    std::mutex m_;
    std::condition_variable changed_;
    // Under m_:
    std::size_t next_ = 0;  // the next file to load
    std::size_t taken_ = 0; // files handed out
    bool closing_ = false;
    // Files loaded and not yet taken, by index, since they can finish out of order. The claim rule
    // in work() keeps it to window_ entries at most.
    std::map<std::size_t, std::shared_ptr<measurement_data>> ready_;
    std::vector<std::jthread> workers_; // last: they stop before what they use goes
};

std::unique_ptr<loader> loader_of(const py::object& paths, const py::object& jobs,
                                  const std::string& errors, const std::string& title_encoding,
                                  const char* name)
{
    // A str is itself a sequence, of characters, so a single path is turned away before
    // path_list() could take it apart.
    if (is_one_path(paths))
        throw py::type_error(std::string(name) + "() takes a sequence of paths (load() takes one)");
    if (errors != "return" && errors != "raise")
        throw py::value_error("errors: 'return' or 'raise', not '" + errors + "'");
    const trcx::text_encoding encoding = encoding_argument(title_encoding);
    const unsigned threads_asked = jobs_argument(jobs);
    std::vector<path_argument> given = path_list(paths);
    if (given.empty()) {
        const std::string said =
            std::string(name) + "(): no paths given (did find() find nothing?)";
        // The result is not zero when the warning filters turn the warning into an exception,
        // which is then set and has to be passed on.
        if (PyErr_WarnEx(PyExc_RuntimeWarning, said.c_str(), 2) != 0) throw py::error_already_set();
    }
    // Worked out in a statement of its own, before `given` is moved from: its size could not be
    // relied on after that.
    const unsigned threads = thread_count(threads_asked, given.size());
    return std::make_unique<loader>(std::move(given), threads, errors == "raise", encoding);
}

} // namespace

unsigned jobs_argument(const py::object& jobs)
{
    if (jobs.is_none()) return 0;
    const long n = jobs.cast<long>();
    if (n < 1) throw py::value_error("jobs: 1 or more threads, or None for one a core");
    // Capped before it is narrowed: 5000 gives 1024, and a long too big for unsigned cannot wrap
    // round to a small number. The 0 returned for None cannot come from here, as numbers below 1
    // raise.
    return static_cast<unsigned>(std::min<long>(n, 1024));
}

void bind_loading(py::module_& m)
{
    m.def(
        "load",
        [](py::object path, const std::string& title_encoding) {
            // Checked first, so that an unknown encoding raises ValueError without the file being
            // opened.
            const trcx::text_encoding encoding = encoding_argument(title_encoding);
            const path_argument p = path_of(path);
            return measurement_of(read_path(p, true), p.given, encoding);
        },
        "path"_a, py::kw_only(), "title_encoding"_a = "cp437",
        R"(load(path: str | bytes | os.PathLike, *, title_encoding: str = 'cp437') -> Measurement

Loads the result file at path (the name is used as given: no '.RES' is appended).
title_encoding is how the title and the device names are decoded: 'cp437' (the DOS code
page, the default) or 'latin-1' ('437', 'ibm437', 'latin1', 'iso-8859-1' too).

Raises OSError (FileNotFoundError, IsADirectoryError, ...) with errno and filename when the
file cannot be opened or read, LoadError when it is cut short or its ranges do not fit
(NotAResultFile, a LoadError, when it is another kind of file: an image, a translation...),
ValueError for an encoding it does not know.)");
    m.def(
        "loads",
        [](py::buffer data, py::object filename, const std::string& title_encoding) {
            const trcx::text_encoding encoding = encoding_argument(title_encoding);
            // Lives until the function returns, past the block without the GIL, so another Python
            // thread cannot resize a bytearray while it is being read.
            const held_bytes bytes(data);
            auto loaded = std::make_shared<measurement_data>();
            {
                py::gil_scoped_release unlocked;
                read_bytes(bytes.data(), bytes.size(), *loaded);
                if (loaded->loaded()) collect_points(*loaded);
            }
            return measurement_of(std::move(loaded), std::move(filename), encoding);
        },
        "data"_a, "filename"_a = py::none(), "title_encoding"_a = "cp437",
        R"(loads(data: bytes, filename: str | os.PathLike | None = None, title_encoding: str = 'cp437') -> Measurement

Loads a result file's bytes (bytes, bytearray, memoryview or any contiguous buffer).
filename, when given, is what the Measurement and its errors name it by (where the bytes
came from); title_encoding as for load(). Unpickling a Measurement calls this.

Raises LoadError when they are cut short or their ranges do not fit.)");
    py::class_<loader>(
        m, "Loading",
        R"(The Measurements iload() is loading, in the order of its paths: an iterator.

close() stops the loading of what was not handed out yet (leaving the iterator, or deleting it,
does too).)")
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", &loader::next)
        .def("close", &loader::close);
    refuse_new(m.attr("Loading"), "trcx.iload()");
    m.def(
        "iload",
        [](const py::object& paths, const py::object& jobs, const std::string& errors,
           const std::string& title_encoding) {
            return loader_of(paths, jobs, errors, title_encoding, "iload");
        },
        "paths"_a, "jobs"_a = py::none(), py::kw_only(), "errors"_a = "return",
        "title_encoding"_a = "cp437",
        R"(iload(paths: Iterable[str | bytes | os.PathLike], jobs: int | None = None, *, errors: str = 'return', title_encoding: str = 'cp437') -> Iterator[Measurement | Exception]

The files of paths (find() gives an archive's) loaded on jobs threads (None: one a core) and
handed out one at a time, in the order given: a few files a thread ahead of what was taken, so
that an archive of any size costs the memory of those few and of what the caller keeps.
Ctrl-C while it waits for a file raises KeyboardInterrupt within a tenth of a second and
stops the threads.

A file that cannot be loaded is handed out as the exception load() would raise for it
(OSError, LoadError or ValueError, its filename attribute the path); errors='raise' raises it
instead. A RuntimeWarning says when no paths are given.)");
    m.def(
        "load_many",
        [](const py::object& paths, const py::object& jobs, const std::string& errors,
           const std::string& title_encoding) {
            // When next() throws, the loader is destroyed as the exception passes, which stops the
            // threads; the list so far is dropped.
            const std::unique_ptr<loader> loading =
                loader_of(paths, jobs, errors, title_encoding, "load_many");
            py::list out;
            for (;;) {
                try {
                    out.append(loading->next());
                } catch (const py::stop_iteration&) {
                    return out;
                }
            }
        },
        "paths"_a, "jobs"_a = py::none(), py::kw_only(), "errors"_a = "return",
        "title_encoding"_a = "cp437",
        R"(load_many(paths: Iterable[str | bytes | os.PathLike], jobs: int | None = None, *, errors: str = 'return', title_encoding: str = 'cp437') -> list[Measurement | Exception]

Loads every file of paths (find() gives an archive's) on jobs threads (None: one a core),
with the GIL released, and returns them in the order given: list(iload(...)), which holds
every file at once; iload() hands them out one at a time. Ctrl-C is heard within a tenth of a
second.

A file that cannot be loaded keeps its place in the list as the exception load() would raise
for it (OSError, LoadError or ValueError, its filename attribute the path), so that one
damaged file costs the archive nothing; errors='raise' raises the first of them instead.
title_encoding as for load(). A RuntimeWarning says when no paths are given.)");

    // Made by calling Python's type(). With __slots__ an instance has no dict, so no attributes
    // beyond the three named can be set on it. release() hands the reference to the plain handle,
    // so no C++ destructor drops it after the interpreter has shut down.
    found_type =
        py::module_::import("builtins")
            .attr("type")(
                "Found", py::make_tuple(py::module_::import("builtins").attr("list")),
                py::dict(
                    "__module__"_a = "trcx",
                    "__slots__"_a = py::make_tuple("skipped", "problems", "complete"),
                    "__doc__"_a =
                        R"(The result files find() found: a list of their paths (str), in the walk's order.

skipped: the lines resdump prints for what its walk passed over, one str each, in the same
    words (names with control characters shown as \xNN): folders that could not be read,
    links back to a folder above, the same folder met again, entries that are no regular
    file or lead nowhere.
problems: a line for each path given that names nothing ("archve: no such file or folder"),
    left out of the list.
complete: False when something passed over may have hidden a result file (a folder that
    could not be read, a link that leads nowhere), or a path given names nothing: resdump
    exits with status 1 then.)"))
            .release();
    m.add_object("Found", found_type);
    m.def(
        "find",
        [](const py::object& paths) {
            std::vector<path_argument> given;
            if (is_one_path(paths))
                given.push_back(path_of(paths));
            else
                given = path_list(paths);
            // A path that names nothing is no file to load but a mistyped name: said, not kept.
            std::vector<std::string> names;
            py::list problems;
            for (const path_argument& p : given) {
                std::error_code ec;
                // Does not follow a link, so a link that leads nowhere is passed on to the walk
                // and not reported as a missing name. An error other than "not found", such as a
                // folder that may not be searched, leaves the path in as well.
                const fs::file_status status =
                    fs::symlink_status(trcx::path_from_name(p.bytes), ec);
                if (status.type() == fs::file_type::not_found)
                    problems.append(py::str(trcx::shown_name(display_name(p.given)) +
                                            ": no such file or folder"));
                else
                    names.push_back(p.bytes);
            }
            trcx::found_files found;
            {
                py::gil_scoped_release unlocked;
                found = trcx::find_result_files(names);
            }
            // On POSIX, fsdecode() keeps bytes that are not valid in the file system's encoding as
            // surrogate escapes, so that such a str still leads back to the same file when it is
            // given to load().
            const py::object fsdecode = py::module_::import("os").attr("fsdecode");
            py::list files;
            for (const trcx::found_file& f : found.files)
                files.append(fsdecode(py::bytes(trcx::name_of(f.path))));
            py::object out = found_type(files);
            py::list skipped;
            for (const std::string& line : found.skipped)
                skipped.append(py::str(line));
            out.attr("skipped") = skipped;
            out.attr("problems") = problems;
            // The walk was not given the names that lead to nothing, so it cannot count them; they
            // are added to its verdict here.
            out.attr("complete") = py::bool_(found.complete && problems.empty());
            return out;
        },
        "paths"_a,
        R"(find(paths: str | bytes | os.PathLike | Iterable[str | bytes | os.PathLike]) -> Found

The result files that paths name, found exactly as resdump finds its inputs: a path that is
a folder is walked, depth first, each folder's entries in byte order of their names, taking
the files whose names end in '.res' in any letter case; a folder in the folders named is
walked where it is, never through a link to it, and a link to a folder that holds a folder
named is not followed; other links to folders are followed, each folder walked once; a path
that is no folder is taken as it is, whatever its name.

Returns a Found: a list of the paths (str, as os.fsdecode gives them), with .skipped, the
lines for what the walk passed over, .problems, a line for each path that names nothing
(left out), and .complete. Nothing is raised for a folder that cannot be read: it is one of
the skipped lines.)");
}

} // namespace trcx_python
