// The module's plots on matplotlib Axes, Measurement.plot and plot_envelope: written in Python
// (plotting.py, which the build puts into the module as text) and run in the module's namespace
// when it is imported.
#pragma once

#include <pybind11/pybind11.h>

namespace trcx_python {

namespace py = pybind11;

// After Measurement is bound.
void add_plotting(py::module_& m);

} // namespace trcx_python
