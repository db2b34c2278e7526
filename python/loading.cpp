#include "bound_types.hpp"

#include <cstddef>
#include <memory>

namespace trcx_python {

using namespace pybind11::literals;

namespace {
// A bytes-like object's memory as one block, which the object may not move or resize while
// this holds it (a bytearray cannot grow meanwhile).
class held_bytes {
  public:
    explicit held_bytes(const py::object& object)
    {
        if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0)
            throw py::error_already_set();
    }
    ~held_bytes() { PyBuffer_Release(&view_); }
    held_bytes(const held_bytes&) = delete;
    held_bytes& operator=(const held_bytes&) = delete;

    const unsigned char* data() const { return static_cast<const unsigned char*>(view_.buf); }
    std::size_t size() const { return static_cast<std::size_t>(view_.len); }

  private:
    Py_buffer view_;
};

} // namespace

void bind_loading(py::module_& m)
{
    m.def(
        "load",
        [](py::object path) {
            const path_argument p = path_of(path);
            return measurement_of(read_path(p, true), p.given);
        },
        "path"_a, R"(load(path: str | bytes | os.PathLike) -> Measurement

Loads the result file at path (the name is used as given: no '.RES' is appended).

Raises OSError (FileNotFoundError, IsADirectoryError, ...) with errno and filename when the
file cannot be opened or read, LoadError when it is cut short or its ranges do not fit.)");
    m.def(
        "loads",
        [](py::buffer data) {
            const held_bytes bytes(data);
            auto loaded = std::make_shared<measurement_data>();
            {
                py::gil_scoped_release unlocked;
                read_bytes(bytes.data(), bytes.size(), *loaded);
                if (loaded->loaded()) collect_points(*loaded);
            }
            return measurement_of(std::move(loaded), py::none());
        },
        "data"_a, R"(loads(data: bytes) -> Measurement

Loads a result file's bytes (bytes, bytearray, memoryview or any contiguous buffer).

Raises LoadError when they are cut short or their ranges do not fit.)");
}

} // namespace trcx_python
