// The module's errors: its exception types, and each reason a file gives none of what was asked,
// as the exception a Python user expects. Made as objects first, so that a call over many files
// can hand them back as values instead of raising the first.
#pragma once

#include "measurement_data.hpp"

#include <initializer_list>
#include <pybind11/pybind11.h>
#include <string>
#include <utility>
#include <vector>

namespace trcx_python {

namespace py = pybind11;

// A path argument as open() takes it: str, bytes or os.PathLike; the object itself is kept for
// the exceptions, as open() keeps it.
struct path_argument {
    py::object given;
    std::string bytes;
};

path_argument path_of(const py::object& path);

// Whether an argument that may be one path or many is one: str, bytes or os.PathLike.
bool is_one_path(const py::handle& paths);
// Each path of an iterable of them.
std::vector<path_argument> path_list(const py::handle& paths);

// The path as text for a message.
std::string display_name(const py::object& path);

// "NAME: what" for a file, "what" for bytes (a filename of None).
std::string about(const py::object& filename, const std::string& what);

// LoadError, its subclass NotAResultFile and SegmentRefused, added to the module.
void add_exception_types(py::module_& m);

// A subclass trcx.NAME of `base` (ValueError when none is given) whose attributes default to
// None, added to the module.
py::handle new_exception_type(py::module_& m, const char* name, const char* doc,
                              std::initializer_list<const char*> attributes,
                              py::handle base = py::handle());

py::object os_error(int error, const py::object& filename);
py::object error_with(py::handle type, const std::string& message,
                      std::initializer_list<std::pair<const char*, py::object>> attributes);
py::object refusal_error(const trcx::segment_refusal& refusal, const py::object& filename);

// What keeps the file from loading, or None.
py::object loading_error(const measurement_data& data, const py::object& filename);

[[noreturn]] void raise_error(const py::object& error);
[[noreturn]] void raise_os_error(int error, const py::object& filename);
// FileExistsError for an output kept because it differs and overwrite was not given.
[[noreturn]] void raise_kept(const py::object& filename);
[[noreturn]] void
raise_with(py::handle type, const std::string& message,
           std::initializer_list<std::pair<const char*, py::object>> attributes = {});

// Raises what keeps the file from loading.
void require_loaded(const measurement_data& data, const py::object& filename);
// Raises what keeps the file from being translated.
void require_translatable(const measurement_data& data, const py::object& filename);

} // namespace trcx_python
