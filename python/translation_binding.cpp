/*
 * Gives Python three functions over one path: the file is read, its plan is consulted, and the
 * translation is returned as bytes, written to another file, or only judged. Failures become
 * Python exceptions, except that check() returns load failures and refusals as text. Long work
 * runs with the interpreter lock released, on C++ values alone; Python objects and exceptions are
 * made only after the lock is held again.
 */
#include "bound_types.hpp"
#include "trcx/file_identity.hpp"
#include "trcx/file_name.hpp"
#include "trcx/output_file.hpp"
#include "trcx/translation.hpp"

#include <cerrno>
#include <optional>
#include <string>

namespace trcx_python {

using namespace pybind11::literals;

namespace {

std::string translation_text(const measurement_data& data)
{
    trcx::memory_sink text; // without a capacity it takes every byte, so the write cannot fail
    trcx::write_translation(data.record(), data.plan(), text);
    return text.text();
}

// The order of the checks decides which error the caller sees: a load failure first, then output
// being the input file, then a refused segment. All of them come before the output file object is
// created, so a call that fails here leaves the output as it was.
py::str translate_file(const py::object& result, const py::object& output, bool crlf,
                       bool overwrite)
{
    const path_argument in = path_of(result);
    const path_argument out = path_of(output);
    const std::shared_ptr<measurement_data> data = read_path(in, false);
    require_loaded(*data, in.given);
    const std::filesystem::path out_path = trcx::path_from_name(out.bytes);
    std::optional<trcx::file_identity> input_file, output_file;
    {
        // Only the byte strings and paths are used inside this block, never the Python objects
        // held in the `given` members, since the lock is not held.
        py::gil_scoped_release unlocked;
        input_file = trcx::identity_of(trcx::path_from_name(in.bytes));
        output_file = trcx::identity_of(out_path);
    }
    // Two empty optionals compare equal, so without the first test a pair of files that both lack
    // an identity would be taken for the same file.
    if (input_file && input_file == output_file)
        raise_with(PyExc_ValueError,
                   "output file " + display_name(out.given) + " is the input file", {});
    require_translatable(*data, in.given);
    trcx::output_outcome outcome{};
    int error = 0;
    bool not_regular = false;
    {
        // The results are copied to the locals declared above because `file` ends with this block,
        // while the errors they lead to can be raised only once the lock is back.
        py::gil_scoped_release unlocked;
        trcx::output_file file(out_path, {overwrite, false, {}});
        trcx::crlf_sink dos(file);
        // The two sinks have different types, so one arm is cast to the common base to let the
        // conditional yield a reference to either. The CR LF sink writes through to `file`, which
        // is therefore the one to commit in both cases.
        trcx::byte_sink& sink = crlf ? static_cast<trcx::byte_sink&>(dos) : file;
        // Nothing is written to an output that did not open, but commit() is still called, and the
        // error number is read after it.
        if (file.ok()) trcx::write_translation(data->record(), data->plan(), sink);
        outcome = file.commit();
        error = file.error_number();
        not_regular = file.not_regular();
    }
    // Tested ahead of the outcome, so that a device or pipe gives this ValueError whatever
    // commit() returned.
    if (not_regular)
        raise_with(PyExc_ValueError,
                   "output file " + display_name(out.given) +
                       " is not a regular file; translate() gives the text",
                   {{"filename", out.given}});
    if (outcome == trcx::output_outcome::kept) raise_kept(out.given);
    if (outcome == trcx::output_outcome::failed) raise_os_error(error, out.given);
    return trcx::outcome_word(outcome);
}

} // namespace

void bind_translation(py::module_& m)
{
    m.def(
        "translate",
        [](py::object path) {
            const path_argument p = path_of(path);
            const std::shared_ptr<measurement_data> data = read_path(p, false);
            require_translatable(*data, p.given);
            std::string text;
            {
                py::gil_scoped_release unlocked;
                text = translation_text(*data);
            }
            // Built explicitly as bytes, because pybind11 would decode a returned std::string as
            // UTF-8 and give a str. That is also why the text is made first and wrapped after the
            // lock is taken again.
            return py::bytes(text);
        },
        "path"_a, R"(translate(path: str | bytes | os.PathLike) -> bytes

The ASCII translation of the result file at path, byte for byte the text trcxlate writes
(LF line ends).

Raises OSError, LoadError as load() does, SegmentRefused when the translation refuses the file.)");
    m.def(
        "translate_file", &translate_file, "result"_a, "output"_a, "crlf"_a = false,
        "overwrite"_a = false,
        R"(translate_file(result: str | bytes | os.PathLike, output: str | bytes | os.PathLike, crlf: bool = False, overwrite: bool = False) -> str

Writes the translation of result to output, as trcxlate does; with crlf=True every line ends
in CR LF, as DOS text files do. The file is written whole or not at all: output never holds
part of a translation, and a file that was there is never replaced by an unfinished one.
Returns what became of output: 'written' (there was no file), 'unchanged' (the same bytes
were there, and were left untouched) or 'replaced' (other bytes were, and overwrite=True).

Raises OSError, LoadError and SegmentRefused as translate() does (before output is touched);
FileExistsError when output holds other bytes and overwrite is False (they are kept);
ValueError when output is the input file itself (another name for it or a hard link
included) or no regular file (a device, a pipe: translate() gives the bytes for those);
OSError with the output's name when it cannot be written.)");
    m.def(
        "check",
        [](py::object path) {
            const path_argument p = path_of(path);
            const std::shared_ptr<measurement_data> data = read_path(p, false);
            // An error of opening or reading is raised, not returned; the steps below describe
            // only files that could be read. An empty load_failure means the file loaded, and only
            // then is the plan asked for a refusal.
            if (data->read.error != 0) raise_os_error(data->read.error, p.given);
            if (const std::string failure = trcx::load_failure(data->read); !failure.empty())
                return failure;
            if (data->plan().refused) return trcx::refused_by_trcxlate(data->plan().refusal);
            // Wrapped in std::string so that every return of the lambda has the same type, as its
            // deduced return type requires.
            return std::string("ok");
        },
        "path"_a, R"(check(path: str | bytes | os.PathLike) -> str

What resdump check says of the file: 'ok', or in one line why the translation cannot be made
('Fft_tags cut short at byte 2915: 480 bytes needed, 50 there', 'trcxlate refuses FFT segment
0: its bin tags are not numbers', ...).

Raises OSError when the file cannot be opened or read. A FIFO or a device is not opened.)");
}

} // namespace trcx_python
