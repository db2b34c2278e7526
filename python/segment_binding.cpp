/*
 * Exposes one segment to Python as a read-only class whose getters read the C++ object anew at
 * each access. Kind, index, state and reason come straight from the judgement, while bin numbers
 * and frequencies pass through if_printed, which leaves None for a segment that is not printed.
 * The point arrays are made by column() under the same condition; the raw words are taken from the
 * record itself and so ignore the state.
 */
#include "bound_types.hpp"
#include "trcx/segments.hpp"

#include <string>

namespace trcx_python {

void bind_segment(py::module_& m)
{
    py::class_<segment>(m, "Segment",
                        R"(One segment the file's ranges name, judged as the translation judges it.

state is 'printed' (it prints at least one line), 'unused' (its first-bin tag is 1e300 or
more), 'empty' (its first bin lies above its last) or 'refused' (it cannot be printed
faithfully: reason says why). A segment is judged on its own: a printed segment of a file that
another segment makes the translation refuse still has its points.)")
        .def_property_readonly(
            "kind", [](const segment& s) { return trcx::kind_name(s.judgement().kind); },
            "'FFT' or 'HF'.")
        .def_property_readonly(
            "index", [](const segment& s) { return s.judgement().index; },
            "The segment's index in its kind's table (FFT 0..14, HF 0..9).")
        .def_property_readonly(
            "state", [](const segment& s) { return trcx::segment_state_name(s.judgement().state); },
            "'printed', 'unused', 'empty' or 'refused'.")
        .def_property_readonly(
            "reason",
            [](const segment& s) -> py::object {
                // The return type is spelled out because the two branches give different Python
                // types, None and str, which a lambda could not deduce. The state is tested first,
                // so describe() is asked only about a segment that really was refused.
                const trcx::segment_judgement& j = s.judgement();
                if (j.state != trcx::segment_state::refused) return py::none();
                return py::str(trcx::describe(j.reason, j.kind));
            },
            "Why a refused segment cannot be printed, e.g. 'its bin tags are not numbers';\n"
            "None otherwise.")
        .def_property_readonly(
            "first_bin",
            [](const segment& s) { return s.if_printed(s.judgement().printed.first_bin); },
            "The first bin printed (its first-bin tag truncated); None unless printed.")
        .def_property_readonly(
            "last_bin",
            [](const segment& s) { return s.if_printed(s.judgement().printed.last_bin); },
            "The last bin printed (its last-bin tag truncated); None unless printed.")
        .def_property_readonly(
            "start_hz", [](const segment& s) { return s.if_printed(s.judgement().printed.startf); },
            "The frequency of bin 0; None unless printed.")
        .def_property_readonly(
            "step_hz", [](const segment& s) { return s.if_printed(s.judgement().printed.resol); },
            "The frequency step from bin to bin; None unless printed.")
        .def_property_readonly(
            "frequency_hz",
            [](py::object self) {
                // This getter takes the Python object instead of the C++ segment because column()
                // needs both: the segment to read from and the object itself, handed on with the
                // array. The member pointer picks which field of the point rows the array shows;
                // amplitude and spur differ from this only there.
                return self.cast<const segment&>().column(&point_row::frequency_hz, self);
            },
            "The frequency of each printed bin, float64, first_bin to last_bin: the doubles the\n"
            "translation prints. Empty unless printed. Read-only; .copy() for a writable array.")
        .def_property_readonly(
            "amplitude",
            [](py::object self) {
                return self.cast<const segment&>().column(&point_row::amplitude, self);
            },
            "The amplitude of each printed bin, float64, as the translation prints it.\n"
            "Empty unless printed. Read-only.")
        .def_property_readonly(
            "spur",
            [](py::object self) {
                return self.cast<const segment&>().column(&point_row::spur, self);
            },
            "True for each printed bin the file marks as a spur. Empty unless printed. "
            "Read-only.")
        .def_property_readonly(
            "words",
            [](py::object self) {
                const segment& s = self.cast<const segment&>();
                const trcx::segment_judgement& j = s.judgement();
                // The length depends on the kind alone, not on first_bin and last_bin, so an
                // unused, empty or refused segment still gives its full row.
                return view(trcx::trace_row(s.data->record(), j.kind, j.index),
                            trcx::bin_count(j.kind), self);
            },
            "The segment's whole row of raw amplitude words as stored, int16 (401 FFT, 1001 HF),\n"
            "whatever its state. Read-only.")
        .def("__repr__", [](const segment& s) {
            const trcx::segment_judgement& j = s.judgement();
            // Gives for example "<trcx.Segment FFT 3 printed bins 5..400>", "<trcx.Segment HF 2
            // refused: its bin tags are not numbers>" or, with neither suffix, "<trcx.Segment FFT
            // 4 unused>". A segment has one state, so at most one of the two suffixes is added.
            std::string text = std::string("<trcx.Segment ") + trcx::kind_name(j.kind) + " " +
                               std::to_string(j.index) + " " + trcx::segment_state_name(j.state);
            if (j.state == trcx::segment_state::printed)
                text += " bins " + std::to_string(j.printed.first_bin) + ".." +
                        std::to_string(j.printed.last_bin);
            if (j.state == trcx::segment_state::refused)
                text += ": " + trcx::describe(j.reason, j.kind);
            return text + ">";
        });
    // Must follow the class definition above: the attribute is looked up in the module, and the
    // lookup throws while Segment is not yet registered.
    refuse_new(m.attr("Segment"), "Measurement.segments");
}

} // namespace trcx_python
