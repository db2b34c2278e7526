// NumPy arrays over the library's own values: read-only views of memory an owner keeps alive,
// never copies, and the structured type of the translation's points.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <utility>
#include <vector>

namespace trcx_python {

namespace py = pybind11;

py::array read_only(py::array a);

// A read-only array over memory that `owner` keeps alive.
template <typename T>
py::array view(const T* first, std::vector<py::ssize_t> shape, std::vector<py::ssize_t> strides,
               py::handle owner)
{
    return read_only(
        py::array(py::dtype::of<T>(), std::move(shape), std::move(strides), first, owner));
}

template <typename T> py::array view(const T* first, py::ssize_t count, py::handle owner)
{
    return view(first, {count}, {static_cast<py::ssize_t>(sizeof(T))}, owner);
}

// POINT_DTYPE, added to the module once its layout is checked against the point rows.
void add_point_dtype(py::module_& m);
py::dtype point_dtype();

} // namespace trcx_python
