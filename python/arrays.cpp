/*
 * Turns C++ memory into read-only NumPy arrays and holds the one structured dtype for point_row.
 * add_point_dtype fills a shared handle during module setup, and point_dtype hands out references
 * to it afterwards, so setup must come first.
 */
#include "arrays.hpp"

#include "measurement_data.hpp"

#include <cstddef>
#include <stdexcept>

namespace trcx_python {

using namespace pybind11::literals;

namespace {

py::handle point_dtype_object; // made once at import, kept for the life of the process

} // namespace

py::array read_only(py::array a)
{
    // Clears the flag on the array object itself; passing by value copies the reference, not the
    // elements.
    py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return a;
}

void add_point_dtype(py::module_& m)
{
    py::list fields;
    for (const auto& [name, format] : {std::pair{"kind", "<U3"},
                                       {"segment", "<i4"},
                                       {"bin", "<i4"},
                                       {"frequency_hz", "<f8"},
                                       {"amplitude", "<f8"},
                                       {"spur", "?"}})
        fields.append(py::make_tuple(name, format));
    // Aligned layout pads like a C struct: with 8-byte doubles, kind takes 0-11, segment 12, bin
    // 16, frequency_hz 24 after padding.
    py::object dtype = py::module_::import("numpy").attr("dtype")(fields, "align"_a = true);
    const py::dict offsets = dtype.attr("fields");
    const std::pair<const char*, std::size_t> expected[] = {
        {"kind", offsetof(point_row, kind)},
        {"segment", offsetof(point_row, segment)},
        {"bin", offsetof(point_row, bin)},
        {"frequency_hz", offsetof(point_row, frequency_hz)},
        {"amplitude", offsetof(point_row, amplitude)},
        {"spur", offsetof(point_row, spur)}};
    bool same = dtype.attr("itemsize").cast<std::size_t>() == sizeof(point_row);
    for (const auto& [name, offset] : expected)
        same = same && offsets[name].cast<py::tuple>()[1].cast<std::size_t>() == offset;
    if (!same) throw std::runtime_error("trcx: the point rows are not laid out as NumPy aligns");
    // release() keeps the reference alive without an owner, so no destructor touches Python at
    // exit.
    point_dtype_object = dtype.release();
    m.attr("POINT_DTYPE") = point_dtype_object;
}

py::dtype point_dtype()
{
    return py::reinterpret_borrow<py::dtype>(point_dtype_object);
}

} // namespace trcx_python
