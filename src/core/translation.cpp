#include "trcx/translation.hpp"

#include "amplitude_tail.hpp"
#include "fixed_format_kernel.hpp"
#include "thousandths_field.hpp"
#include "thousandths_series.hpp"
#include "trcx/amplitude.hpp"
#include "trcx/code_page.hpp"
#include "trcx/extended_precision.hpp"
#include "trcx/fixed_format.hpp"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>

namespace trcx {

namespace {

// The frequency fields of a segment whose values carried_fields does not take.
template <int Width> struct any_fields {
    char* write(char* out, std::uint64_t value)
    {
        return line_text::write_thousandths<Width>(out, value);
    }
    bool uniform(std::uint64_t, std::uint64_t) { return false; }
    char* write_uniform(char* out, std::uint64_t value) { return write(out, value); }
};

// Output text gathered in place and handed to the sink in large pieces, so that a line costs no
// call of its own; glibc passes most of a piece larger than a stream's buffer straight to the
// system, without copying it into that buffer.
class output_buffer {
  public:
    explicit output_buffer(byte_sink& out)
        : out_(out), data_(std::make_unique_for_overwrite<char[]>(flush_size + longest_line)),
          end_(data_.get())
    {
    }

    output_buffer& text(const char* s, std::size_t n)
    {
        assert(n <= room());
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
        assert(fixed_field_capacity <= room());
        end_ = format_fixed_inline(end_, v, width, precision);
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
        assert(room() >= 1);
        *end_++ = '\n';
        return end_ < data_.get() + flush_size || flush();
    }
    // The lines of bins first_bin..last_bin of a segment that `series` covers; false at the
    // first write the sink refuses.
    template <int Width>
    bool covered_lines(const thousandths_series& series, const printed_segment& s,
                       const std::int16_t* words)
    {
        if (series.largest() <= line_text::carried_fields<Width>::largest)
            return covered_lines(series, s, words, line_text::carried_fields<Width>{});
        return covered_lines(series, s, words, any_fields<Width>{});
    }
    // The values are taken a block at a time, so that the long chains of their roundings
    // overlap before any text is written; while a whole block of lines ends before the flush
    // point, none of them is checked against it.
    template <class Fields>
    bool covered_lines(thousandths_series series, const printed_segment& s,
                       const std::int16_t* words, Fields fields)
    {
        constexpr int block = 128;
        std::uint64_t values[block];
        for (int bin = s.first_bin; bin <= s.last_bin;) {
            const int count = std::min(block, s.last_bin - bin + 1);
            series.take(values, count);
            const std::int16_t* const block_words = words + bin;
            bin += count;
            char* end = end_;
            const auto before_flush = static_cast<std::size_t>(data_.get() + flush_size - end);
            if (before_flush > static_cast<std::size_t>(count) * longest_covered_line) {
                if (series.one_sign() && fields.uniform(values[0], values[count - 1])) {
                    for (int i = 0; i < count; ++i)
                        end = line_text::write_amplitude_tail(fields.write_uniform(end, values[i]),
                                                              block_words[i]);
                } else {
                    for (int i = 0; i < count; ++i)
                        end = line_text::write_amplitude_tail(fields.write(end, values[i]),
                                                              block_words[i]);
                }
                end_ = end;
                continue;
            }
            for (int i = 0; i < count; ++i) {
                assert(room() >= longest_covered_line);
                end_ =
                    line_text::write_amplitude_tail(fields.write(end_, values[i]), block_words[i]);
                if (end_ >= data_.get() + flush_size && !flush()) return false;
            }
        }
        return true;
    }
    bool flush()
    {
        const auto n = static_cast<std::size_t>(end_ - data_.get());
        end_ = data_.get();
        return out_.write(data_.get(), n);
    }

  private:
    std::size_t room() const
    {
        return static_cast<std::size_t>(data_.get() + flush_size + longest_line - end_);
    }

    // Room for any line, each of its number fields given the room format_fixed asks for.
    static constexpr std::size_t longest_line = 3 * fixed_field_capacity;
    // A sign, 15 digits and ".ddd", then ", -355.34, ***SPUR***\n", and what their writers
    // may store beyond their ends.
    static constexpr std::size_t longest_covered_line =
        20 + line_text::field_overrun + 22 + line_text::tail_overrun;
    static_assert(longest_line >= longest_covered_line);
    static constexpr std::size_t flush_size = 262144;

    byte_sink& out_;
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
    const std::string_view title = printed_title(record);
    return out.text("GRAPH TITLE: ").text(title.data(), title.size()).end_line() &&
           out.text("CARRIER FREQUENCY: ").fixed(record.Carrier, 15, 3).text(" Hz.").end_line() &&
           write_date_line(out, "START DATE:  ", record.Starttime, true) &&
           write_date_line(out, "STOP  DATE:  ", record.Stoptime, true) &&
           write_date_line(out, "START TIME:  ", record.Starttime, false) &&
           write_date_line(out, "STOP  TIME:  ", record.Stoptime, false);
}

} // namespace

bool write_translation(const MEASUREMENT& record, const translation_plan& plan, byte_sink& out)
{
    assert(!plan.refused);
    output_buffer text(out);
    if (!write_header(record, text)) return false;
    for (int i = 0; i < plan.count; ++i) {
        const printed_segment& s = plan.segments[i];
        const int width = s.kind == segment_kind::fft ? 6 : 11;
        const std::int16_t* words = trace_row(record, s.kind, s.index);
        if (const std::optional<thousandths_series> series =
                thousandths_series::covering(s.startf, s.resol, s.first_bin, s.last_bin)) {
            const bool written = s.kind == segment_kind::fft
                                     ? text.covered_lines<6>(*series, s, words)
                                     : text.covered_lines<11>(*series, s, words);
            if (!written) return false;
            continue;
        }
        const frequency_series frequencies(s.startf, s.resol);
        for (int bin = s.first_bin; bin <= s.last_bin; ++bin) {
            text.fixed(frequencies.at(bin), width, 3).text(", ");
            text.amplitude(words[bin]);
            if (is_spur(words[bin])) text.text(", ***SPUR***");
            if (!text.end_line()) return false;
        }
    }
    return text.flush();
}

long translation_lines(const MEASUREMENT& record, const translation_plan& plan)
{
    const std::string_view title = printed_title(record);
    long lines = 6 + static_cast<long>(std::count(title.begin(), title.end(), '\n'));
    for (int i = 0; i < plan.count; ++i)
        lines += plan.segments[i].last_bin - plan.segments[i].first_bin + 1;
    return lines;
}

std::string_view printed_title(const MEASUREMENT& record)
{
    std::string_view title = stored_string(record.Gtitle, sizeof record.Gtitle);
    while (!title.empty() && title.back() == ' ')
        title.remove_suffix(1);
    return title;
}

} // namespace trcx
