#include "plotting.hpp"

#include "plotting_source.hpp"

namespace trcx_python {

void add_plotting(py::module_& m)
{
    // Compiled under its file's name, which tracebacks then give.
    const py::module_ builtins = py::module_::import("builtins");
    const py::object code = builtins.attr("compile")(plotting_source, "trcx/plotting.py", "exec");
    builtins.attr("exec")(code, m.attr("__dict__"));
}

} // namespace trcx_python
