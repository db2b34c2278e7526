// The Python module `trcx`: result files loaded by the quiet library, their fields and points
// given to Python as NumPy arrays over the library's own values, never decoded a second time.
// The interpreter lock is released while a file is read, judged and translated.

#include "arrays.hpp"
#include "bound_types.hpp"
#include "errors.hpp"
#include "plotting.hpp"

#include <pybind11/eval.h>
#include <pybind11/pybind11.h>
#include <string>

namespace py = pybind11;

PYBIND11_MODULE(trcx, m)
{
    py::options options;
    options.disable_function_signatures();

    m.doc() = R"(Result files (.RES) read by the library trcxlate and resdump are built on.

    m = trcx.load("examples/SCAN01.RES")
    m.title, m.carrier, m.start       # the record's fields (titles in code page 437)
    m.segments[0].frequency_hz        # one segment's points as NumPy arrays
    m.points()                        # every point the translation prints, in its order
    m.to_dataframe()                  # the same as a pandas DataFrame
    m.spot_noise(), m.integrated()    # phase-noise figures, also m.spurs(), m.mask_check()
    trcx.translate("examples/SCAN01.RES")  # the text trcxlate writes, as bytes

    found = trcx.find("archive")      # the result files resdump would find there
    trcx.to_dataframe(trcx.load_many(found))  # all their points in one DataFrame
    trcx.catalog(found)               # a row per file: fields, verdict, figures
    trcx.to_hdf(trcx.load_many(found), "archive.h5")  # the file resdump hdf5 writes

Every frequency and amplitude is the double the translation prints from, bit for bit; the
amplitudes are read as single-sideband phase noise L(f) in dBc/Hz by the figures. Loading and
translating release the GIL; load_many, to_dataframe and catalog work on threads of their own.
A Measurement pickles as its file's bytes, so it can be sent to other processes and machines
(concurrent.futures, dask.distributed).

Errors: OSError for a file that cannot be opened or read, LoadError for one that is cut
short or whose segment ranges do not fit (NotAResultFile, a LoadError, for another kind of
file: an image, an archive, a translation, text), SegmentRefused for a file the translation refuses,
FigureRefused for a figure the file cannot give. __version__ is resdump --version's.)";

    try {
        py::module_::import("numpy");
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_ImportError)) throw;
        throw py::import_error("trcx needs NumPy, which " +
                               py::module_::import("sys").attr("executable").cast<std::string>() +
                               " does not find (the module was built for " TRCX_BUILT_FOR
                               "; Debian's python3-numpy serves /usr/bin/python3)");
    }
    trcx_python::add_point_dtype(m);
    trcx_python::add_exception_types(m);
    trcx_python::bind_segment(m);
    trcx_python::bind_measurement(m);
    trcx_python::bind_loading(m);
    trcx_python::bind_archives(m);
    trcx_python::bind_population(m);
    trcx_python::bind_translation(m);
    trcx_python::bind_hdf5(m);
    trcx_python::add_plotting(m);
    m.attr("__version__") = TRCX_VERSION;

    // Each function again as a Python function over the extension's own, so that pickle finds
    // it by its name (an extension's function pickles as its capsule, which cannot be); and the
    // function a pickled Measurement is made by again.
    py::exec(R"(
def _by_name(f):
    import functools

    @functools.wraps(f)
    def call(*args, **kwargs):
        return f(*args, **kwargs)
    call.__qualname__ = f.__name__  # the extension's says PyCapsule.NAME
    return call


for _name, _f in list(globals().items()):
    if not _name.startswith("_") and type(_f).__name__ == "builtin_function_or_method":
        globals()[_name] = _by_name(_f)


def _measurement(data, filename, title_encoding):
    """A pickled Measurement: the bytes its load read from its file, loaded again."""
    return loads(data, filename, title_encoding)


del _by_name, _name, _f
)",
             m.attr("__dict__"));
}
