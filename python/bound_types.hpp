// The module's two classes over a loaded file, Measurement and Segment, and what the other parts
// of the module make them from.
#pragma once

#include "arrays.hpp"
#include "errors.hpp"
#include "measurement_data.hpp"

#include <cstddef>
#include <memory>
#include <pybind11/pybind11.h>

namespace trcx_python {

namespace py = pybind11;

struct segment {
    std::shared_ptr<const measurement_data> data;
    std::size_t position; // in data->segments

    const trcx::segment_judgement& judgement() const { return data->segments[position]; }
    bool printed() const { return judgement().state == trcx::segment_state::printed; }
    const point_row* first_row() const { return data->rows.data() + data->first_row[position]; }
    py::ssize_t points() const
    {
        return static_cast<py::ssize_t>(data->first_row[position + 1] - data->first_row[position]);
    }
    template <typename T> py::array column(T point_row::*field, py::handle owner) const
    {
        if (points() == 0) return view<T>(nullptr, 0, owner);
        return view(&(first_row()->*field), {points()},
                    {static_cast<py::ssize_t>(sizeof(point_row))}, owner);
    }
    template <typename T> py::object if_printed(T value) const
    {
        return printed() ? py::cast(value) : py::none();
    }
};

struct measurement {
    std::shared_ptr<const measurement_data> data;
    py::object filename;
    py::object segments; // the list, made when first asked for

    const trcx::MEASUREMENT& record() const { return data->record(); }

    py::array points(py::handle self) const
    {
        require_translatable(*data, filename);
        return read_only(py::array(point_dtype(), {static_cast<py::ssize_t>(data->rows.size())}, {},
                                   data->rows.empty() ? nullptr : data->rows.data(), self));
    }
};

// Reads the file at `path` with the GIL released, and its points when `points` is set.
std::shared_ptr<measurement_data> read_path(const path_argument& path, bool points);

// The Measurement of a file that loaded; raises what keeps it from loading otherwise.
std::shared_ptr<measurement> measurement_of(std::shared_ptr<measurement_data> data,
                                            py::object filename);

void bind_segment(py::module_& m);
// Measurement, and the named tuples its fields are given as.
void bind_measurement(py::module_& m);
// load and loads.
void bind_loading(py::module_& m);
// translate, translate_file and check.
void bind_translation(py::module_& m);

} // namespace trcx_python
