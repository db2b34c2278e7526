// resdump analyze: the phase-noise figures of each file, its amplitudes read as single-sideband
// phase noise L(f) in dBc/Hz: spot noise, integrated noise, RMS phase and jitter, residual FM,
// spurs, and a limit line's verdict; for people, as CSV or as JSON.

#include "commands.hpp"
#include "console.hpp"
#include "file_figures.hpp"
#include "in_order.hpp"
#include "json_writer.hpp"
#include "option_declarations.hpp"
#include "record_export.hpp"
#include "record_text.hpp"
#include "run.hpp"
#include "trcx/file_name.hpp"
#include "trcx/noise_figures.hpp"
#include "writing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace resdump {

namespace {

// Computes the figures of each input once and renders them in one of three forms. Parsing fills
// the options; run_analyze then reads a file, has figures_of work out one file_figures, and hands
// it to text_of, csv_of or json_of, which calculate nothing themselves but the width of a gap.
// Each file's rendering is a string of its own, and a single callback adds these strings to the
// one shared output. A figure stays a value or a refusal until it is rendered, so that a reason
// can stand where there is no number.
constexpr const char* reading = "L(f), single-sideband phase noise in dBc/Hz";

enum class analysis_format { text, csv, json };

struct analyze_options {
    common_options common;
    std::string output; // empty or -: standard output
    bool overwrite = false;
    figure_options figures;
    analysis_format format = analysis_format::text;
    // Any negative value means compact; run_analyze also takes its sign to choose the depth at
    // which each object starts.
    int indent = -1; // json: spaces per level, or compact
};

// Four significant digits, with an exponent where %g picks one: 0.000123456 gives 0.0001235 and
// 1234567 gives 1.235e+06.
std::string general(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.4g", v);
    return text;
}

// The caller builds the shown text before the call, so value() runs on a refused figure too and
// its text is then dropped. value() must therefore stay callable on a refusal.
std::string or_refusal(const trcx::figure& f, const std::string& shown)
{
    return f.ok() ? shown : "refused (" + trcx::describe(f) + ")";
}

// "25 kHz to 1 MHz, 2 MHz to 3 MHz"
std::string stretches(const std::vector<trcx::curve_gap>& list)
{
    std::string t;
    // The last stretch is joined with "and", the ones before it with commas: two give "A and B",
    // three give "A, B and C". An empty list gives an empty string, so callers test for that
    // before they write words around it.
    for (std::size_t i = 0; i < list.size(); ++i)
        t += (i == 0                 ? ""
              : i + 1 == list.size() ? " and "
                                     : ", ") +
             band_name(list[i].from_hz, list[i].to_hz);
    return t;
}

// A refused integral stands for the whole band. Past that test the RMS phase is read unchecked,
// which relies on it being present whenever the integral is; jitter and residual FM can still be
// refused on their own.
std::string band_text(const trcx::band_noise& b)
{
    if (!b.integrated_dbc.ok()) return "refused (" + trcx::describe(b.integrated_dbc) + ")";
    std::string t = with_decimals(b.integrated_dbc.value(), 2) + " dBc, " +
                    general(b.rms_phase_rad.value()) + " rad (" + general(b.rms_phase_deg.value()) +
                    " deg) RMS, jitter " +
                    or_refusal(b.rms_jitter_s, readable_seconds(b.rms_jitter_s.value()));
    // The total is added only where spurs fall in the band and it has a value. A refused total is
    // passed over here, while CSV and JSON give its reason.
    if (b.spurs_in_band > 0 && b.total_jitter_s.ok())
        t += " (" + readable_seconds(b.total_jitter_s.value()) + " with " +
             std::to_string(b.spurs_in_band) + (b.spurs_in_band == 1 ? " spur)" : " spurs)");
    t += ", residual FM " + or_refusal(b.residual_fm_hz, general(b.residual_fm_hz.value()) + " Hz");
    return t;
}

std::string text_of(const std::string& name, double carrier, const file_figures& a)
{
    std::string t = name + ": " + reading + ", carrier " + readable_frequency(carrier) + "\n";
    const trcx::noise_curve& c = a.curve;
    // front() and back() below need at least one point, so an empty curve gets a line of its own.
    // The spots, bands and mask still follow it.
    if (c.points.empty()) {
        t += "  curve:  no points\n";
    } else {
        // Without spans the extent falls back to the first and last point, which relies on the
        // points being in order of frequency.
        const std::vector<trcx::curve_gap> spans = trcx::curve_spans(c);
        t += "  curve:  " + std::to_string(c.points.size()) + " points from " +
             (spans.empty() ? band_name(c.points.front().freq, c.points.back().freq)
                            : stretches(spans)) +
             ", " + std::to_string(c.spurs.size()) + (c.spurs.size() == 1 ? " spur" : " spurs") +
             (c.gaps.empty() ? ""
                             : (c.gaps.size() == 1 ? "; gap " : "; gaps ") + stretches(c.gaps)) +
             "\n";
    }
    for (const auto& [offset, level] : a.spots)
        t += "  spot " + readable_frequency(offset) + ": " +
             or_refusal(level, with_decimals(level.value(), 2) + " dBc/Hz") + "\n";
    for (const auto& [label, b] : a.bands)
        t += "  band " + label +
             (b.bridged.empty() ? "" : " (bridging " + stretches(b.bridged) + ")") + ": " +
             band_text(b) + "\n";
    for (const trcx::spur_entry& s : a.spurs)
        t += "  spur " + readable_frequency(s.spur.freq) + ": " + with_decimals(s.spur.dbc, 2) +
             " dBc (" + trcx::kind_name(s.spur.kind) + " " + std::to_string(s.spur.index) +
             " bin " + std::to_string(s.spur.bin) + "), jitter " +
             or_refusal(s.jitter_s, readable_seconds(s.jitter_s.value())) + "\n";
    // mask_line is dereferenced whenever mask is set, here and in json_of, so whoever fills
    // file_figures must set the two together.
    if (a.mask) {
        const trcx::mask_check& m = *a.mask;
        t += "  mask " + shown(trcx::path_from_name(a.mask_line->name)) + ": ";
        // With a refusal the verdict, range and margins are not read; only the reason is shown.
        if (m.refusal != trcx::figure_refusal::none) {
            t += "refused (" + trcx::describe(m.refusal) + ")\n";
        } else {
            // The curve and the spurs get separate verdicts, so a line can read "pass" and still
            // end in "spurs FAIL". An empty spur list is worded apart, because spurs_pass alone
            // would not tell that none were compared.
            t += std::string(m.pass ? "pass" : "FAIL") + " over " + band_name(m.from_hz, m.to_hz) +
                 ", worst margin " + with_decimals(m.worst_margin_db, 2) + " dB at " +
                 readable_frequency(m.worst_offset_hz) + "; " +
                 (m.spurs.empty() ? "no spurs in its range"
                                  : std::string(m.spurs_pass ? "spurs pass" : "spurs FAIL")) +
                 "\n";
        }
    }
    return t;
}

// A figure as JSON: its value, or {"refused": why}.
void write_figure(json_writer& w, const char* key, const trcx::figure& f)
{
    // The key is written either way, so a reader of the JSON must expect a number or an object
    // under it, never a missing member.
    w.key(key);
    if (f.ok())
        w.value(f.value());
    else
        w.begin_object().member("refused", trcx::describe(f)).end_object();
}

// An empty list still writes an empty array. That is how "gaps" is present for a curve without
// gaps, while the caller leaves out "bridged" altogether.
void write_stretches(json_writer& w, const char* key, const std::vector<trcx::curve_gap>& list)
{
    w.key(key).begin_array();
    for (const trcx::curve_gap& g : list)
        w.begin_object().member("from_hz", g.from_hz).member("to_hz", g.to_hz).end_object();
    w.end_array();
}

// Writes one complete object, which the caller places in the array. Each begin_object and
// begin_array here needs its end on every path, the refused mask included, or what follows would
// nest inside it.
void json_of(json_writer& w, const std::string& name, double carrier, const file_figures& a)
{
    w.begin_object().file_member(name).member("reading", reading).member("carrier_hz", carrier);
    w.key("curve").begin_object().member("points", static_cast<long long>(a.curve.points.size()));
    // An empty curve has no first or last point to read, so both members are left out and "points"
    // is 0.
    if (!a.curve.points.empty())
        w.member("from_hz", a.curve.points.front().freq)
            .member("to_hz", a.curve.points.back().freq);
    w.member("at_or_below_0_hz", a.curve.at_or_below_zero);
    write_stretches(w, "gaps", a.curve.gaps);
    w.end_object();
    w.key("spot").begin_array();
    for (const auto& [offset, level] : a.spots) {
        w.begin_object().member("offset_hz", offset);
        write_figure(w, "dbc_hz", level);
        w.end_object();
    }
    w.end_array().key("bands").begin_array();
    for (const auto& [label, b] : a.bands) {
        w.begin_object()
            .member("name", label)
            .member("from_hz", b.from_hz)
            .member("to_hz", b.to_hz);
        write_figure(w, "integrated_dbc", b.integrated_dbc);
        write_figure(w, "rms_phase_rad", b.rms_phase_rad);
        write_figure(w, "rms_phase_deg", b.rms_phase_deg);
        write_figure(w, "rms_jitter_s", b.rms_jitter_s);
        write_figure(w, "residual_fm_hz", b.residual_fm_hz);
        w.member("spurs", b.spurs_in_band);
        write_figure(w, "total_jitter_s", b.total_jitter_s);
        if (!b.bridged.empty()) write_stretches(w, "bridged", b.bridged);
        w.end_object();
    }
    w.end_array().key("spurs").begin_array();
    for (const trcx::spur_entry& s : a.spurs) {
        w.begin_object()
            .member("frequency_hz", s.spur.freq)
            .member("dbc", s.spur.dbc)
            .member("kind", trcx::kind_name(s.spur.kind))
            .member("segment", s.spur.index)
            .member("bin", s.spur.bin);
        write_figure(w, "jitter_s", s.jitter_s);
        w.end_object();
    }
    w.end_array();
    if (a.mask) {
        const trcx::mask_check& m = *a.mask;
        w.key("mask").begin_object().member("limit_line", a.mask_line->name);
        // A refused mask holds just the limit line's name and the reason, so "pass" is absent
        // rather than false.
        if (m.refusal != trcx::figure_refusal::none) {
            w.member("refused", trcx::describe(m.refusal));
        } else {
            w.member("pass", m.pass)
                .member("from_hz", m.from_hz)
                .member("to_hz", m.to_hz)
                .member("worst_margin_db", m.worst_margin_db)
                .member("worst_offset_hz", m.worst_offset_hz)
                .member("spurs_pass", m.spurs_pass)
                .key("spurs")
                .begin_array();
            for (const trcx::spur_margin& s : m.spurs)
                w.begin_object()
                    .member("frequency_hz", s.spur.freq)
                    .member("margin_db", s.margin_db)
                    .member("pass", s.pass)
                    .end_object();
            w.end_array();
        }
        w.end_object();
    }
    w.end_object();
}

// One row a figure: file,figure,offset_hz,from_hz,to_hz,value,unit,refusal.
class csv_rows {
  public:
    // Keeps a reference to the caller's string, which must outlive this object. The name is quoted
    // for CSV once here, as it starts each row.
    csv_rows(std::string& out, const std::string& name) : out_(out), name_(csv_field(name)) {}

    // Writes all eight cells whatever is missing, so the columns stay aligned. A spot at 1 kHz
    // fills offset_hz and leaves from_hz and to_hz empty; value is empty for a refused figure,
    // refusal for one that is ok.
    void add(const char* figure, double offset, double from, double to, const trcx::figure& f,
             const char* unit)
    {
        out_ += name_ + "," + figure + "," + number(offset) + "," + number(from) + "," +
                number(to) + "," + (f.ok() ? shortest(f.value()) : "") + "," + unit + "," +
                (f.ok() ? "" : csv_field(trcx::describe(f))) + "\n";
    }

  private:
    // NaN is the mark for a cell that does not apply; a real offset of 0 is still written.
    static std::string number(double v) { return std::isnan(v) ? "" : shortest(v); }

    std::string& out_;
    std::string name_;
};

std::string csv_of(const std::string& name, const file_figures& a)
{
    std::string out;
    csv_rows rows(out, name);
    // Stands in the offset and range columns a row does not use; they come out empty because
    // number() drops NaN.
    const double none = trcx::no_value;
    // The value is the gap's width: from 25 kHz to 1 MHz it is 975000 Hz.
    for (const trcx::curve_gap& g : a.curve.gaps)
        rows.add("gap", none, g.from_hz, g.to_hz, trcx::figure::of(g.to_hz - g.from_hz), "Hz");
    for (const auto& [offset, level] : a.spots)
        rows.add("spot_noise", offset, none, none, level, "dBc/Hz");
    for (const auto& [label, b] : a.bands) {
        rows.add("integrated", none, b.from_hz, b.to_hz, b.integrated_dbc, "dBc");
        // Two rows share the name rms_phase and differ only in value and unit, so a reader must
        // select by unit as well.
        rows.add("rms_phase", none, b.from_hz, b.to_hz, b.rms_phase_rad, "rad");
        rows.add("rms_phase", none, b.from_hz, b.to_hz, b.rms_phase_deg, "deg");
        rows.add("rms_jitter", none, b.from_hz, b.to_hz, b.rms_jitter_s, "s");
        rows.add("total_jitter", none, b.from_hz, b.to_hz, b.total_jitter_s, "s");
        rows.add("residual_fm", none, b.from_hz, b.to_hz, b.residual_fm_hz, "Hz");
        // After the band's figures, each gap they were integrated across (--bridge-gaps).
        for (const trcx::curve_gap& g : b.bridged)
            rows.add("bridged", none, g.from_hz, g.to_hz, trcx::figure::of(g.to_hz - g.from_hz),
                     "Hz");
    }
    for (const trcx::spur_entry& s : a.spurs) {
        rows.add("spur", s.spur.freq, none, none, trcx::figure::of(s.spur.dbc), "dBc");
        rows.add("spur_jitter", s.spur.freq, none, none, s.jitter_s, "s");
    }
    // A refused mask leaves one row, mask_pass with an empty value and the reason, so a query for
    // mask_pass finds a row whenever a mask was checked.
    if (a.mask && a.mask->refusal != trcx::figure_refusal::none) {
        rows.add("mask_pass", none, none, none, trcx::figure::refused(a.mask->refusal), "");
    } else if (a.mask) {
        const trcx::mask_check& m = *a.mask;
        rows.add("mask_worst_margin", m.worst_offset_hz, m.from_hz, m.to_hz,
                 trcx::figure::of(m.worst_margin_db), "dB");
        // Verdicts are written as the numbers 1 and 0, with no unit.
        rows.add("mask_pass", none, m.from_hz, m.to_hz, trcx::figure::of(m.pass ? 1 : 0), "");
        for (const trcx::spur_margin& sm : m.spurs)
            rows.add("mask_spur_margin", sm.spur.freq, none, none, trcx::figure::of(sm.margin_db),
                     "dB");
        // With no spurs compared there is no row, where JSON still writes spurs_pass beside an
        // empty array.
        if (!m.spurs.empty())
            rows.add("mask_spurs_pass", none, m.from_hz, m.to_hz,
                     trcx::figure::of(m.spurs_pass ? 1 : 0), "");
    }
    return out;
}

int run_analyze(const analyze_options& opt)
{
    // 0 unless an input gives trouble: find_inputs is handed it, and a file without figures sets
    // it to 1 while the run goes on.
    int status = 0;
    const input_list in = find_inputs(opt.common, status);
    const std::vector<input_file>& files = in.files;
    progress_bar bar = bar_for(opt.common, files.size());
    const bool json = opt.format == analysis_format::json;
    const bool csv = opt.format == analysis_format::csv;
    // text goes to the output and failure to the messages. CSV and JSON fill both for a file that
    // has no figures; plain text then fills only failure.
    struct answer {
        std::string text;
        std::string failure;
    };
    // Reads the options and the file list but changes nothing outside its own answer; status,
    // messages and output are left to the callback given to for_each_input.
    auto work = [&](std::size_t i) {
        const trcx::read_result r = trcx::read_result_file(files[i].path);
        // Must be tested before the record is dereferenced below: the early return keeps files
        // that could not be translated away from figures_of.
        answer a{"", translation_obstacle(r)};
        const std::string name = trcx::name_of(files[i].path);
        // A file without figures keeps its place in a table or an array, with why.
        if (!a.failure.empty()) {
            if (json) {
                // The last argument is 1 for indented output, since the object is an element of
                // the surrounding array, and 0 for compact output, where depth does not show.
                json_writer w(a.text, opt.indent, opt.indent < 0 ? 0 : 1);
                w.begin_object().file_member(name).member("error", a.failure);
                w.end_object();
            } else if (csv) {
                // Five empty cells follow "file", from offset_hz to unit, which puts the reason in
                // the eighth column, refusal.
                a.text = csv_field(name) + ",file,,,,,," + csv_field(a.failure) + "\n";
            }
            return a;
        }
        const file_figures figures = figures_of(*r.file.record, r.file.plan, opt.figures,
                                                band_choice::whole_common_and_asked);
        if (json) {
            json_writer w(a.text, opt.indent, opt.indent < 0 ? 0 : 1);
            json_of(w, name, r.file.record->Carrier, figures);
        } else if (csv) {
            a.text = csv_of(name, figures);
        } else {
            a.text = text_of(shown(files[i].path), r.file.record->Carrier, figures);
        }
        return a;
    };
    // The destination is settled before any input is read, so an unusable -o fails at once: 2 for
    // a folder, 1 where prepare_one declines.
    const destination dest = destination_for(opt.output);
    if (dest.kind == destination_kind::folder) {
        std::fprintf(stderr,
                     "resdump analyze: %s is a folder; -o names the one file the "
                     "figures go to\n",
                     shown(dest.path).c_str());
        return 2;
    }
    if (dest.kind == destination_kind::file) {
        if (std::string why; !prepare_one(files, dest.path, why)) {
            if (!why.empty()) std::fprintf(stderr, "resdump: %s\n", why.c_str());
            return 1;
        }
    }
    shared_output out(dest, opt.overwrite);
    bool contributed = false; // a file's figures, or why it has none, went to the output
    json_sequence array(out, opt.indent, false);
    // The header does not count as a contribution, so a run in which no file adds a row leaves no
    // file holding just the header.
    if (csv) out.write("file,figure,offset_hz,from_hz,to_hz,value,unit,refusal\n");
    const std::size_t done =
        for_each_input(files, opt.common, bar, work, [&](std::size_t i, const answer& a) {
            // A failure is reported in every format, but only plain text stops here, having
            // nothing to write. A CSV or JSON run whose files all fail therefore still writes its
            // output, and returns 1.
            if (!a.failure.empty()) {
                bar.message(shown(files[i].path) + ": " + a.failure);
                status = 1;
                if (a.text.empty()) return;
            }
            // On standard output the figures may share the terminal with the progress bar, so the
            // bar is cleared first and the text flushed straight after, before the bar is drawn
            // again.
            if (!out.to_file()) bar.erase();
            contributed = true;
            if (json)
                array.add(a.text);
            else
                out.write(a.text);
            if (!out.to_file()) flush_output();
        });
    // Comes before the early returns, so that a run stopped part way also ends its array on
    // standard output.
    if (json) array.finish();
    if (done < files.size()) return status;
    // A run stopped part way leaves no file, nor one to which no file contributed.
    if (!contributed) return status;
    // A failure to write returns 1 whatever status holds; otherwise status is returned, which can
    // be 1 although the output was written.
    if (const written_file w = out.finish(); !w.error.empty()) {
        bar.message("resdump: " + w.error);
        return 1;
    }
    return status;
}

} // namespace

declared_run declare_analyze(CLI::App& app)
{
    // Shared, because parsing and the run come after this function has returned: the flag
    // callbacks and the returned runner each hold a copy, which keeps alive the fields the options
    // are bound to.
    auto opt = std::make_shared<analyze_options>();
    declare_common(app, opt->common);
    app.add_option("-o,--output", opt->output,
                   "the file the figures go to, written whole or not at all; - or none: "
                   "standard output")
        ->type_name("OUT");
    declare_overwrite(app, opt->overwrite);
    declare_figures(app, opt->figures,
                    "a band to integrate over, FROM:TO in Hz (--band 12k:20M); the whole curve and "
                    "the common bands it covers are always given",
                    "an offset in Hz for spot noise, besides each decade inside the curve");
    CLI::Option* csv = app.add_flag_callback(
        "--csv", [opt] { opt->format = analysis_format::csv; }, "one CSV row per figure");
    // Giving both --csv and --json is a parse error, so at most one callback sets the format and
    // their order cannot matter; with neither it stays text.
    CLI::Option* json =
        app.add_flag_callback(
               "--json", [opt] { opt->format = analysis_format::json; }, "JSON, an object per file")
            ->excludes(csv);
    // Needs the --json option declared above, so --indent without --json is refused at parsing
    // instead of being ignored.
    declare_indent(app, opt->indent, "with --json: spaces per level, for people")->needs(json);
    return [opt] { return run_analyze(*opt); };
}

} // namespace resdump
