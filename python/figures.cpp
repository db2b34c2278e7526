// Measurement's phase-noise figures, each computed by the library's noise_figures: its ordinary
// points read as single-sideband phase noise L(f) in dBc/Hz, its spurs as tones in dBc. A figure
// the library refuses as a whole is raised as FigureRefused with the library's reason; a band
// whose noise could be integrated but one of whose other figures could not (jitter without a
// usable carrier) gives None for that figure and says why in its refused mapping.

#include "bound_types.hpp"
#include "trcx/file_name.hpp"
#include "trcx/file_reading.hpp"
#include "trcx/frequency_text.hpp"
#include "trcx/limit_line_file.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trcx_python {

using namespace pybind11::literals;

namespace {

// Made once at import and kept for the life of the process.
py::handle figure_refused_type;
// These handles are called like the classes they hold, with positional values in the field order
// listed in add_noise_figures(), and are null until that function has run.
py::handle band_noise_type;
py::handle mask_check_type;
py::handle spur_margin_type;

// The message carries the filename and the figure's name, while the attribute `reason` keeps the
// library's words alone. It does not return, so code after a call may take the figure as given.
[[noreturn]] void raise_refused(const measurement& m, const std::string& figure,
                                const trcx::figure& refused)
{
    const std::string reason = trcx::describe(refused);
    raise_with(figure_refused_type, about(m.filename, figure + ": " + reason),
               {{"reason", py::str(reason)}, {"filename", m.filename}});
}

[[noreturn]] void raise_refused(const measurement& m, const std::string& figure,
                                trcx::figure_refusal reason)
{
    raise_refused(m, figure, trcx::figure::refused(reason));
}

// The offset in Python's 'g' format, six significant digits without trailing zeros: 1000.0 gives
// "1000 Hz", 1234567.0 gives "1.23457e+06 Hz". It calls into Python, so the GIL must be held.
std::string offset_text(double hz)
{
    return py::str(py::float_(hz).attr("__format__")("g")).cast<std::string>() + " Hz";
}

// The level at `offset`; NaN for one that cannot be given when `coerce`, else FigureRefused.
double spot(measurement& m, double offset, bool coerce)
{
    const trcx::figure f = trcx::spot_noise(m.noise_curve(), offset);
    if (!f.ok() && !coerce) raise_refused(m, "spot noise at " + offset_text(offset), f);
    return f.value();
}

bool coerces(const std::string& errors)
{
    if (errors != "raise" && errors != "coerce")
        throw py::value_error("errors: 'raise' or 'coerce', not '" + errors + "'");
    return errors == "coerce";
}

py::list gap_list(const std::vector<trcx::curve_gap>& gaps)
{
    py::list out;
    for (const trcx::curve_gap& g : gaps)
        out.append(py::make_tuple(g.from_hz, g.to_hz));
    return out;
}

// A lone number or text returns a float at once; a sequence or None fills `asked`, which the loop
// at the end turns into a dict. In each form the level or the refusal comes from spot().
py::object spot_noise(measurement& m, const py::object& offsets, const std::string& errors)
{
    const bool coerce = coerces(errors);
    const trcx::noise_curve& curve = m.noise_curve();
    // A str is iterable in Python, so without the second test '12k' would be walked as the offsets
    // '1', '2' and 'k'. What is not iterable is left to frequency_of() to convert or reject.
    if (!offsets.is_none() &&
        (!py::isinstance<py::iterable>(offsets) || py::isinstance<py::str>(offsets)))
        return py::float_(spot(m, frequency_of(offsets, nullptr), coerce));
    std::vector<double> asked;
    // A curve from 5 Hz to 2 kHz without gaps asks for 10, 100 and 1000 Hz. When no decade is
    // left, the curve is probed at its first point, or at 1 Hz when it has no points, just to let
    // a refusal raise: a usable curve from 20 to 80 Hz passes the probe and gives an empty dict.
    // With 'coerce' there is no probe.
    if (offsets.is_none()) {
        // The decades where the curve was measured: one in a gap is not asked for.
        for (const double offset : trcx::decade_offsets(curve))
            if (trcx::spot_noise(curve, offset).refusal() != trcx::figure_refusal::in_gap)
                asked.push_back(offset);
        // A curve without decades is one the library refuses (or one between two powers of ten).
        if (asked.empty() && !coerce)
            spot(m, curve.points.empty() ? 1.0 : curve.points.front().freq, false);
    } else {
        for (const py::handle item : offsets)
            asked.push_back(frequency_of(item, nullptr));
    }
    // The keys are floats in Hz in the order asked, so '1k' and 1000 share the key 1000.0 and
    // appear once. Without 'coerce' the first refused offset raises, and the levels already read
    // are dropped.
    py::dict out;
    for (const double offset : asked)
        out[py::float_(offset)] = spot(m, offset, coerce);
    return out;
}

py::object value_or_none(const trcx::figure& f)
{
    return f.ok() ? py::object(py::float_(f.value())) : py::object(py::none());
}

py::object integrated(measurement& m, const py::object& f1, const py::object& f2, bool bridge_gaps)
{
    const trcx::noise_curve& curve = m.noise_curve();
    // An edge given as None is taken from here. The edges are neither compared nor clipped in this
    // function: integrate_band() gets them as asked, and its refusal is what reports a reversed or
    // too wide band.
    const trcx::band_edges whole = trcx::whole_curve(curve);
    const trcx::band_noise band =
        trcx::integrate_band(curve, f1.is_none() ? whole.from_hz : frequency_of(f1, nullptr),
                             f2.is_none() ? whole.to_hz : frequency_of(f2, nullptr),
                             bridge_gaps ? trcx::gap_rule::bridge : trcx::gap_rule::refuse);
    // With a NaN edge the message names no band, as "from nan Hz" would tell the reader nothing.
    // Past this check integrated_dbc has a value, so it is passed on below without
    // value_or_none().
    if (!band.integrated_dbc.ok())
        raise_refused(m,
                      std::isnan(band.from_hz) || std::isnan(band.to_hz)
                          ? std::string("integrated noise")
                          : "integrated noise from " + offset_text(band.from_hz) + " to " +
                                offset_text(band.to_hz),
                      band.integrated_dbc);
    // The keys are spelt as the BandNoise fields, so refused['jitter_s'] explains a None in
    // jitter_s. An empty dict means that none of the five figures checked here is None.
    py::dict refused;
    for (const auto& [name, f] :
         {std::pair<const char*, const trcx::figure*>{"radians", &band.rms_phase_rad},
          {"degrees", &band.rms_phase_deg},
          {"jitter_s", &band.rms_jitter_s},
          {"residual_fm_hz", &band.residual_fm_hz},
          {"total_jitter_s", &band.total_jitter_s}})
        if (!f->ok()) refused[name] = trcx::describe(f->refusal());
    // The values are positional: a field moved or added in band_noise_type has to be moved or
    // added here too, or they land under the wrong names.
    return band_noise_type(band.from_hz, band.to_hz, band.integrated_dbc.value(),
                           value_or_none(band.rms_phase_rad), value_or_none(band.rms_phase_deg),
                           value_or_none(band.rms_jitter_s), value_or_none(band.residual_fm_hz),
                           band.spurs_in_band, value_or_none(band.total_jitter_s), refused,
                           gap_list(band.bridged));
}

py::object spurs(measurement& m)
{
    const py::module_ pandas = pandas_for("Measurement.spurs()");
    const trcx::noise_curve& curve = m.noise_curve();
    // spur_table() returns a plain list with no place for a refusal. Without this check a refused
    // file would look the same as one that has no spurs.
    if (curve.plan_refused) raise_refused(m, "spurs", trcx::figure_refusal::translation_refused);
    const std::vector<trcx::spur_entry> table = trcx::spur_table(curve);
    const auto n = static_cast<py::ssize_t>(table.size());
    py::array_t<double> frequency(n), dbc(n), jitter(n);
    py::array_t<std::int8_t> kind(n);
    py::array_t<std::int32_t> segment(n), bin(n);
    for (py::ssize_t i = 0; i < n; ++i) {
        const trcx::spur_entry& e = table[static_cast<std::size_t>(i)];
        frequency.mutable_at(i) = e.spur.freq;
        dbc.mutable_at(i) = e.spur.dbc;
        // The codes are positions in the categories given to from_codes() below, 0 for "FFT" and 1
        // for "HF"; changing the order in one place alone would swap the labels.
        kind.mutable_at(i) = e.spur.kind == trcx::segment_kind::fft ? 0 : 1;
        segment.mutable_at(i) = e.spur.index;
        bin.mutable_at(i) = e.spur.bin;
        // A jitter that was refused is no error here: value() puts NaN in the column and the spur
        // keeps its row.
        jitter.mutable_at(i) = e.jitter_s.value();
    }
    py::dict columns;
    columns["frequency_hz"] = frequency;
    columns["dbc"] = dbc;
    // Both categories are declared even when one kind does not occur, so the frames of several
    // files share one categorical type and keep it when they are concatenated.
    columns["kind"] = pandas.attr("Categorical")
                          .attr("from_codes")(kind, "categories"_a = py::make_tuple("FFT", "HF"));
    columns["segment"] = segment;
    columns["bin"] = bin;
    columns["jitter_s"] = jitter;
    return pandas.attr("DataFrame")(columns);
}

py::object mask_check(measurement& m, const py::object& mask)
{
    const std::vector<trcx::curve_point> line = limit_line_argument(mask);
    const trcx::mask_check check = trcx::check_mask(m.noise_curve(), line);
    if (check.refusal != trcx::figure_refusal::none) raise_refused(m, "mask check", check.refusal);
    py::list spurs;
    for (const trcx::spur_margin& s : check.spurs)
        spurs.append(spur_margin_type(s.spur.freq, s.spur.dbc, trcx::kind_name(s.spur.kind),
                                      s.spur.index, s.spur.bin, s.margin_db, s.pass));
    // The verdicts on the curve and on the spurs are passed on apart, so `passed` can be True
    // while `spurs_passed` is False; a caller who wants both has to test both.
    return mask_check_type(check.pass, check.from_hz, check.to_hz, check.worst_margin_db,
                           check.worst_offset_hz, spurs, check.spurs_pass);
}

} // namespace

static std::vector<trcx::curve_point> parsed_limit_line(std::string_view text)
{
    const trcx::limit_line_parse parse = trcx::parse_limit_line(text);
    if (!parse.ok()) throw py::value_error("limit line: " + trcx::describe(parse));
    return parse.points;
}

// The forms are tried in a fixed order: CSV text, then the name of a file, then an iterable of
// pairs. The order matters because str and bytes are iterable too and would otherwise reach the
// loop over pairs.
std::vector<trcx::curve_point> limit_line_argument(const py::object& mask)
{
    if (py::isinstance<py::str>(mask)) {
        const std::string text = mask.cast<std::string>();
        // One comma or line feed decides: "10,-80" is text, "mask.csv" a file. A file whose name
        // holds a comma can be given as a pathlib.Path or as bytes, which skip this test.
        if (text.find_first_of(",\n") != std::string::npos) return parsed_limit_line(text);
    }
    if (py::isinstance<py::str>(mask) || py::isinstance<py::bytes>(mask) ||
        py::hasattr(mask, "__fspath__")) {
        const path_argument p = path_of(mask);
        trcx::limit_line_file line;
        {
            // While the GIL is released, only the name's bytes and the local `line` are used;
            // p.given is a Python object and has to wait until the lock is held again.
            py::gil_scoped_release unlocked;
            line = trcx::read_limit_line(trcx::path_from_name(p.bytes));
        }
        if (line.error != 0) raise_os_error(line.error, p.given);
        if (!line.problem.empty())
            raise_with(PyExc_ValueError, about(p.given, line.problem), {{"filename", p.given}});
        return line.points;
    }
    std::vector<trcx::curve_point> points;
    for (const py::handle pair : mask) {
        // The borrow checks nothing by itself. A list [1000, -80] does as well as a tuple, while a
        // bare number fails in py::len() with TypeError.
        const py::sequence xy = py::reinterpret_borrow<py::sequence>(pair);
        if (py::len(xy) != 2)
            throw py::value_error("mask: each point is one (offset_hz, dbc) pair");
        // The sign and order of the offsets are not tested here. For pairs, a line that cannot be
        // used shows up as check_mask()'s refusal, so as FigureRefused and not ValueError.
        points.push_back({xy[0].cast<double>(), xy[1].cast<double>()});
    }
    return points;
}

// Converts a number or a text such as '12k' (12000.0) into Hz. `what`, when not null, leads the
// error messages to name the argument at fault. Zero, negative and non-finite numbers are passed
// on as they are.
double frequency_of(const py::handle& value, const char* what)
{
    const std::string about = what != nullptr ? std::string(what) + ": " : std::string();
    if (py::isinstance<py::str>(value)) {
        const std::string text = value.cast<std::string>();
        if (const std::optional<double> hz = trcx::parse_frequency(text)) return *hz;
        throw py::value_error(about + "'" + text +
                              "' is no frequency (12e3, '12k', '20M' and '1.5G' are)");
    }
    // bool is a subclass of int in Python, so without the second test True would be read as 1 Hz.
    // A complex number passes PyNumber_Check() but raises TypeError in the conversion to float
    // below.
    if (!PyNumber_Check(value.ptr()) || PyBool_Check(value.ptr()))
        throw py::type_error(about + "frequencies are numbers in Hz or texts such as '12k', not " +
                             py::repr(value).cast<std::string>());
    return py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>();
}

// Has to run at import, before a figure can be asked for: the functions above raise and return
// through the type handles set here.
void add_noise_figures(py::module_& m, measurement_class& cls)
{
    figure_refused_type = new_exception_type(
        m, "FigureRefused",
        "A phase-noise figure the file cannot give: its translation is refused (it has no\n"
        "points), its noise curve has fewer than two points, an offset or band lies outside\n"
        "the curve or is not a finite number, a limit line shares no offsets with it...\n\n"
        "reason: why, in the words of the library, e.g. 'the offset or band reaches beyond the\n"
        "    noise curve's first or last point'\n"
        "filename: the Measurement's filename",
        {"reason", "filename"});

    auto named_tuple = [&](const char* name, std::initializer_list<const char*> fields,
                           const char* doc) { return new_named_tuple(m, name, fields, doc); };
    band_noise_type = named_tuple(
        "BandNoise",
        {"from_hz", "to_hz", "dbc", "radians", "degrees", "jitter_s", "residual_fm_hz",
         "spurs_in_band", "total_jitter_s", "refused", "bridged"},
        "The noise integrated over a band of offsets, from_hz to to_hz, of L(f) read as\n"
        "single-sideband phase noise in dBc/Hz, power law between the points:\n\n"
        "dbc: 10 log10 of the integral of 10^(L/10)\n"
        "radians, degrees: the RMS phase, the square root of twice that integral\n"
        "jitter_s: the RMS jitter of the noise alone, radians / (2 pi carrier)\n"
        "residual_fm_hz: the square root of twice the integral of f^2 10^(L/10)\n"
        "spurs_in_band: the spurs from from_hz to to_hz, both included\n"
        "total_jitter_s: the noise's jitter and each spur's, root-sum-square\n"
        "refused: for each figure that is None, why (a carrier of 0 Hz gives no jitter)\n"
        "bridged: the gaps of the curve integrated across, as (from_hz, to_hz), when asked");
    // The library's member is `pass`, but that is a Python keyword and cannot be a field name,
    // hence `passed` here and in MaskCheck.
    spur_margin_type = named_tuple(
        "SpurMargin", {"frequency_hz", "dbc", "kind", "segment", "bin", "margin_db", "passed"},
        "A spur against a limit line: margin_db is the line minus the spur's level in dBc;\n"
        "passed when it is 0 or more.");
    mask_check_type = named_tuple(
        "MaskCheck",
        {"passed", "from_hz", "to_hz", "worst_margin_db", "worst_offset_hz", "spurs",
         "spurs_passed"},
        "The noise curve against a limit line, power law between the line's points, over\n"
        "the offsets both cover (from_hz to to_hz): worst_margin_db is the least of the line\n"
        "minus the curve (below 0 fails), at worst_offset_hz; passed when it is 0 or more.\n"
        "spurs: a SpurMargin for each spur within the line's offsets, judged apart;\n"
        "spurs_passed when every one passes.");

    // A new list is built at each access, so a caller who changes it leaves the curve and its
    // figures as they are.
    cls.def_property_readonly(
           "gaps", [](measurement& self) { return gap_list(self.noise_curve().gaps); },
           R"(The stretches of offsets no printed segment measured, as (from_hz, to_hz) pairs
of the printed points either side, ascending; empty where the segments join up. A gap lies
between two neighbouring points of different segments, that no segment's range holds both
of, and is wider than the step on either side. No figure is read across one unless asked.)")
        .def(
            "spot_noise",
            [](measurement& self, const py::object& offsets, const std::string& errors) {
                return spot_noise(self, offsets, errors);
            },
            "offsets"_a = py::none(), py::kw_only(), "errors"_a = "raise",
            R"(spot_noise(self, offsets: float | Iterable[float] | None = None, *, errors: str = 'raise') -> float | dict[float, float]

The single-sideband phase noise L(f) in dBc/Hz at each offset in Hz, the file's ordinary
points read as L(f) (spurs left out), straight between two points on log-f and dB axes.
A number gives a float; a sequence a dict from each offset to its level; None (the default)
the dict for the decades 10^k Hz the curve covers (1 Hz, 10 Hz, ...), those in a gap left out.

The curve: the points the translation prints above 0 Hz, where segments overlap the one
that starts lower owns the overlap. Raises FigureRefused for an offset outside the curve,
in a gap of it (naming the gap) or not a number, and when the curve has fewer than two
points or the translation refuses the file; errors='coerce' gives NaN for each such offset
instead.)")
        .def(
            "integrated",
            [](measurement& self, const py::object& f1, const py::object& f2, bool bridge_gaps) {
                return integrated(self, f1, f2, bridge_gaps);
            },
            "f1"_a = py::none(), "f2"_a = py::none(), py::kw_only(), "bridge_gaps"_a = false,
            R"(integrated(self, f1: float | None = None, f2: float | None = None, *, bridge_gaps: bool = False) -> BandNoise

The phase noise integrated from offset f1 to f2 in Hz (None: the curve's first, last
point), L(f) read as single-sideband phase noise in dBc/Hz and integrated exactly as a
power law between the points: dBc, RMS phase in radians and degrees, RMS jitter in
seconds, residual FM in Hz, and the spurs in the band with the total jitter they add.

Raises FigureRefused when the band cannot be integrated (outside the curve, across a gap
of it, f1 not below f2, a curve of fewer than two points, a refused translation); its
reason names the gap. bridge_gaps=True integrates across a gap as the power law between
the points either side and lists the gaps bridged in .bridged. A figure that alone cannot
be given is None, with its reason in .refused: jitter and the phase figures that need it
are None when the carrier is not a finite number above 0 Hz.)")
        .def(
            "spurs", [](measurement& self) { return spurs(self); },
            R"(spurs(self) -> pandas.DataFrame

The spurs of the noise curve (the spur points the translation prints, each read as a
discrete tone in dBc, where the ordinary points are single-sideband phase noise L(f) in
dBc/Hz), ascending in frequency: columns frequency_hz, dbc, kind (categorical
'FFT', 'HF'), segment, bin and jitter_s (the tone's RMS jitter, NaN when the carrier is not
a finite number above 0 Hz). A spur inside the part of the curve another segment owns is
not listed.

Raises FigureRefused when the translation refuses the file.)")
        .def(
            "mask_check",
            [](measurement& self, const py::object& mask) { return mask_check(self, mask); },
            "mask"_a,
            R"(mask_check(self, mask: str | os.PathLike | Iterable[tuple[float, float]]) -> MaskCheck

The noise curve (L(f), dBc/Hz) against a limit line: mask is the line's points as
(offset_hz, dbc) pairs, or CSV text of one offset_hz,dbc pair a line (a header line, blank
lines and CR LF allowed), or the path of such a file. A str holding a comma or a line feed
is the text, any other str a path. Offsets must be above 0 and ascending, two points or
more.

Raises ValueError for CSV text that is no limit line (naming the line), OSError for a file
that cannot be read, FigureRefused when the line is unusable, shares no offsets with the
curve, or the translation refuses the file.)");
}

} // namespace trcx_python
