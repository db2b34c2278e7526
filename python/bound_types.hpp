// The module's two classes over a loaded file, Measurement and Segment, and what the other parts
// of the module make them from.
#pragma once

#include "arrays.hpp"
#include "errors.hpp"
#include "measurement_data.hpp"
#include "trcx/code_page.hpp"
#include "trcx/noise_figures.hpp"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <pybind11/pybind11.h>
#include <string>
#include <string_view>
#include <vector>

namespace trcx_python {

namespace py = pybind11;

// A file's rows, made the first time with the interpreter's lock released: threads that ask
// for the points of their own files make them at once.
inline const std::vector<point_row>& rows_of(const measurement_data& data)
{
    if (data.rows_made()) return data.rows();
    py::gil_scoped_release unlocked;
    return data.rows();
}

struct segment {
    std::shared_ptr<const measurement_data> data;
    std::size_t position; // in data->segments

    const trcx::segment_judgement& judgement() const { return data->segments[position]; }
    bool printed() const { return judgement().state == trcx::segment_state::printed; }
    const point_row* first_row() const { return rows_of(*data).data() + data->first_row[position]; }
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
    trcx::text_encoding encoding = trcx::text_encoding::cp437; // of the title and device names
    py::object segments;                                       // the list, made when first asked
    std::shared_ptr<const trcx::noise_curve> curve;            // made when first asked

    const trcx::MEASUREMENT& record() const { return data->record(); }

    py::array points(py::handle self) const
    {
        require_translatable(*data, filename);
        const std::vector<point_row>& rows = rows_of(*data);
        return read_only(py::array(point_dtype(), {static_cast<py::ssize_t>(rows.size())}, {},
                                   rows.empty() ? nullptr : rows.data(), self));
    }

    const trcx::noise_curve& noise_curve()
    {
        if (!curve)
            curve = std::make_shared<trcx::noise_curve>(
                trcx::build_noise_curve(data->record(), data->plan()));
        return *curve;
    }
};

using measurement_class = py::class_<measurement, std::shared_ptr<measurement>>;

// How many threads a jobs argument asks for: 0 for None (one a core); ValueError below 1.
unsigned jobs_argument(const py::object& jobs);

// The encoding a title_encoding argument names; ValueError for a name that names none.
trcx::text_encoding encoding_argument(const std::string& name);

// Stored text for people: control characters as \xNN.
py::str shown(std::string_view bytes, trcx::text_encoding encoding);

// The title as the translation's header prints it, decoded and shown.
py::str title_text(const trcx::MEASUREMENT& record, trcx::text_encoding encoding);

// A start or stop time: a datetime.datetime, or a TimeDate when the fields make none.
py::object date_time(const trcx::TIMEDATE& t);

// A collections.namedtuple trcx.NAME, added to the module; kept for the life of the process.
py::handle new_named_tuple(py::module_& m, const char* name,
                           std::initializer_list<const char*> fields, const char* doc);

// pandas, or ImportError saying that `what` needs it and how to install it, then `hint`.
py::module_ pandas_for(const std::string& what, const std::string& hint = "");

// Reads the file at `path` with the GIL released, and its points when `points` is set.
std::shared_ptr<measurement_data> read_path(const path_argument& path, bool points);

// The Measurement of a file that loaded; raises what keeps it from loading otherwise.
std::shared_ptr<measurement> measurement_of(std::shared_ptr<measurement_data> data,
                                            py::object filename, trcx::text_encoding encoding);

// Makes `cls.__new__` raise TypeError: an object of the class is only ever made whole, by
// `makers` (named in the message), so that none exists without the file it stands for.
void refuse_new(py::handle cls, const char* makers);
void bind_segment(py::module_& m);
// Measurement, and the named tuples its fields are given as.
void bind_measurement(py::module_& m);
// Measurement's phase-noise figures, and FigureRefused.
void add_noise_figures(py::module_& m, measurement_class& cls);
// load, loads, load_many and find.
void bind_loading(py::module_& m);
// A frequency in Hz as Python gives one: a number (bool aside) or a text with an SI prefix as
// resdump reads one ("12k", "20M"); TypeError or ValueError otherwise, `what` (or null) before
// the message.
double frequency_of(const py::handle& value, const char* what);
// A limit line as CSV text, a file of it, or (offset_hz, dbc) pairs; ValueError or OSError
// for what is none.
std::vector<trcx::curve_point> limit_line_argument(const py::object& mask);
// to_dataframe and catalog.
void bind_archives(py::module_& m);
void bind_population(py::module_& m);
// translate, translate_file and check.
void bind_translation(py::module_& m);
// to_hdf.
void bind_hdf5(py::module_& m);

} // namespace trcx_python
