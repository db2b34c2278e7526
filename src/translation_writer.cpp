#include "translation_writer.hpp"

#include "extended_precision.hpp"
#include "fixed_format.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace trcx {

int unscale_trace_data(double i_ampl, double* dbc)
{
    if (i_ampl >= 0) {
        *dbc = (i_ampl - 15001) / 50;
        return 1;
    }
    *dbc = (i_ampl + 15001) / 50;
    return 0;
}

char* format_amplitude(char* out, std::int16_t word)
{
    // The amplitude is k / 50 for the whole number k below, which is the two-decimal number
    // 2k / 100; the double nearest it lies far closer to it than to any tie of the second
    // decimal, so the field is 2k with two decimals, and no division of a double is needed.
    const int k = word >= 0 ? word - 15001 : word + 15001;
    // 2|k| is at most 35534: up to three digits before the point, always one.
    const auto hundredths = static_cast<unsigned>(2 * std::abs(k));
    const unsigned whole = hundredths / 100;
    const int whole_digits = whole >= 100 ? 3 : whole >= 10 ? 2 : 1;
    const int length = (k < 0 ? 1 : 0) + whole_digits + 3;
    char* p = out;
    if (length < 5) *p++ = ' ';
    if (k < 0) *p++ = '-';
    if (whole_digits == 3) {
        *p++ = static_cast<char>('0' + whole / 100);
        fixed_kernel::write_pair(p, whole % 100);
        p += 2;
    } else if (whole_digits == 2) {
        fixed_kernel::write_pair(p, whole);
        p += 2;
    } else {
        *p++ = static_cast<char>('0' + whole);
    }
    *p++ = '.';
    fixed_kernel::write_pair(p, hundredths % 100);
    return p + 2;
}

namespace {

struct segment_table {
    segment_kind kind;
    int segments;
    int bins;
};

constexpr segment_table fft_table{segment_kind::fft, fft_segments, fft_bins};
constexpr segment_table hf_table{segment_kind::hf, hf_segments, hf_bins};

const double* tag_row(const MEASUREMENT& record, segment_kind kind, int seg)
{
    return kind == segment_kind::fft ? record.Fft_tags[seg] : record.Hf_tags[seg];
}

// Adds the printed segments of one kind to the plan; false when one is refused.
bool plan_segments(const MEASUREMENT& record, const segment_table& table, int first, int last,
                   translation_plan& plan)
{
    const int divisor = table.kind == segment_kind::fft ? fft_bins - 1 : record.Rfa_bins_used;
    for (int seg = first; seg <= last; ++seg) {
        if (seg < 0) continue;
        auto refuse = [&](refusal_reason reason) {
            plan.refused = true;
            plan.refusal = {table.kind, seg, reason};
            return false;
        };
        if (seg >= table.segments) return refuse(refusal_reason::no_such_segment);
        const double* tags = tag_row(record, table.kind, seg);
        if (tags[0] >= unused_segment) continue;
        if (std::isnan(tags[0]) || std::isnan(tags[1]))
            return refuse(refusal_reason::bin_tags_not_numbers);
        // Bin numbers are the tags truncated toward zero.
        const double first_bin = std::trunc(tags[0]);
        const double last_bin = std::trunc(tags[1]);
        if (first_bin > last_bin) continue;
        if (first_bin < 0 || last_bin > table.bins - 1)
            return refuse(refusal_reason::bins_outside_row);
        const printed_segment s{table.kind,
                                seg,
                                static_cast<int>(first_bin),
                                static_cast<int>(last_bin),
                                tags[2],
                                extended_step(tags[2], tags[3], divisor)};
        if (!std::isfinite(s.resol)) return refuse(refusal_reason::step_not_finite);
        // Rounding is monotonic, so the frequencies between stay finite when both ends are.
        if (!std::isfinite(extended_frequency(s.startf, s.resol, s.first_bin)) ||
            !std::isfinite(extended_frequency(s.startf, s.resol, s.last_bin)))
            return refuse(refusal_reason::frequency_not_finite);
        plan.segments[plan.count++] = s;
    }
    return true;
}

// Output text gathered in place and handed to the stream in large pieces, so that a line costs
// no stdio call of its own; glibc hands most of a piece larger than the stream's buffer straight
// to the system, without copying it into that buffer.
class output_buffer {
  public:
    explicit output_buffer(std::FILE* out)
        : out_(out), data_(std::make_unique_for_overwrite<char[]>(flush_size + longest_line)),
          end_(data_.get())
    {
    }

    output_buffer& text(const char* s, std::size_t n)
    {
        std::memcpy(end_, s, n);
        end_ += n;
        return *this;
    }
    // A literal's length is known here, so the copy is a few moves.
    template <std::size_t N> output_buffer& text(const char (&literal)[N])
    {
        return text(literal, N - 1);
    }
    output_buffer& integer(int v)
    {
        end_ = std::to_chars(end_, end_ + 12, v).ptr;
        return *this;
    }
    output_buffer& fixed(double v, int width, int precision)
    {
        end_ = format_fixed(end_, v, width, precision);
        return *this;
    }
    output_buffer& amplitude(std::int16_t word)
    {
        end_ = format_amplitude(end_, word);
        return *this;
    }
    // Ends a line; passes the text on once less room than a longest line is left.
    bool end_line()
    {
        *end_++ = '\n';
        return end_ < data_.get() + flush_size || flush();
    }
    bool flush()
    {
        const auto n = static_cast<std::size_t>(end_ - data_.get());
        end_ = data_.get();
        return std::fwrite(data_.get(), 1, n, out_) == n;
    }

  private:
    // Room for any line, each of its number fields given the room format_fixed asks for.
    static constexpr std::size_t longest_line = 3 * fixed_field_capacity;
    static constexpr std::size_t flush_size = 262144;

    std::FILE* out_;
    std::unique_ptr<char[]> data_;
    char* end_;
};

bool write_date_line(output_buffer& out, const char (&label)[14], const TIMEDATE& t, bool date)
{
    out.text(label);
    if (date)
        out.integer(t.mo).text("/").integer(t.day).text("/").integer(t.yr);
    else
        out.integer(t.hr).text(":").integer(t.min).text(":").integer(t.sec);
    return out.end_line();
}

bool write_header(const MEASUREMENT& record, output_buffer& out)
{
    // The title runs to its first NUL, or fills the field; trailing spaces are dropped.
    char title[gtitle_size + 1];
    std::memcpy(title, record.Gtitle, gtitle_size);
    title[gtitle_size] = '\0';
    for (int l = static_cast<int>(std::strlen(title)) - 1; l >= 0 && title[l] == ' '; --l)
        title[l] = '\0';

    return out.text("GRAPH TITLE: ").text(title, std::strlen(title)).end_line() &&
           out.text("CARRIER FREQUENCY: ").fixed(record.Carrier, 15, 3).text(" Hz.").end_line() &&
           write_date_line(out, "START DATE:  ", record.Starttime, true) &&
           write_date_line(out, "STOP  DATE:  ", record.Stoptime, true) &&
           write_date_line(out, "START TIME:  ", record.Starttime, false) &&
           write_date_line(out, "STOP  TIME:  ", record.Stoptime, false);
}

} // namespace

const char* kind_name(segment_kind kind)
{
    return kind == segment_kind::fft ? "FFT" : "HF";
}

std::string describe(refusal_reason reason, segment_kind kind)
{
    switch (reason) {
    case refusal_reason::no_such_segment:
        return "the table has no such segment";
    case refusal_reason::bin_tags_not_numbers:
        return "its bin tags are not numbers";
    case refusal_reason::bins_outside_row:
        return "it selects bins outside 0.." +
               std::to_string((kind == segment_kind::fft ? fft_bins : hf_bins) - 1);
    case refusal_reason::step_not_finite:
        return "its frequency step is not a finite number";
    case refusal_reason::frequency_not_finite:
        return "a frequency is not a finite number";
    }
    return "unknown reason";
}

std::string describe(const segment_refusal& refusal)
{
    return std::string(kind_name(refusal.kind)) + " segment " + std::to_string(refusal.index) +
           ": " + describe(refusal.reason, refusal.kind);
}

translation_plan plan_translation(const MEASUREMENT& record, const segment_ranges& ranges)
{
    translation_plan plan;
    if (plan_segments(record, fft_table, ranges.ff1, ranges.ff2, plan))
        plan_segments(record, hf_table, ranges.rf1, ranges.rf2, plan);
    return plan;
}

trace_point point_at(const MEASUREMENT& record, const printed_segment& segment, int bin)
{
    const std::int16_t word = segment.kind == segment_kind::fft
                                  ? record.Fft_plot[segment.index][bin]
                                  : record.Hf_plot[segment.index][bin];
    trace_point p{extended_frequency(segment.startf, segment.resol, bin), 0.0, false};
    p.spur = unscale_trace_data(word, &p.ampl) == 1;
    return p;
}

bool write_translation(const MEASUREMENT& record, const translation_plan& plan, std::FILE* out)
{
    output_buffer text(out);
    if (!write_header(record, text)) return false;
    for (int i = 0; i < plan.count; ++i) {
        const printed_segment& s = plan.segments[i];
        const int width = s.kind == segment_kind::fft ? 6 : 11;
        const std::int16_t* words =
            s.kind == segment_kind::fft ? record.Fft_plot[s.index] : record.Hf_plot[s.index];
        const frequency_series frequencies(s.startf, s.resol);
        for (int bin = s.first_bin; bin <= s.last_bin; ++bin) {
            text.fixed(frequencies.at(bin), width, 3).text(", ");
            text.amplitude(words[bin]);
            // Words from 0 up are spurs, as unscale_trace_data decodes them.
            if (words[bin] >= 0) text.text(", ***SPUR***");
            if (!text.end_line()) return false;
        }
    }
    return text.flush();
}

void generate_freq_ampl_pairs(std::int16_t ff1, std::int16_t ff2, std::int16_t rf1,
                              std::int16_t rf2, const char* output_file_name)
{
    const translation_plan plan = plan_translation(Measurement, {ff1, ff2, rf1, rf2});
    if (plan.refused) {
        std::fprintf(stderr, "Cannot translate %s\n", describe(plan.refusal).c_str());
        std::exit(1);
    }
    std::fputs("Opening output file ...\n", stdout);
    std::FILE* output_file = std::fopen(output_file_name, "w");
    if (output_file == nullptr) {
        std::fprintf(stderr, "UNABLE TO OPEN %s\n", output_file_name);
        std::exit(1);
    }
    std::fputs("Generating ASCII translation ...\n", stdout);
    const bool written = write_translation(Measurement, plan, output_file);
    if (std::fclose(output_file) != 0 || !written) {
        std::fputs("Error encountered in writing file\n", stderr);
        std::exit(1);
    }
}

} // namespace trcx
