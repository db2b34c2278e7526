/*
 * Checks which segments the translation plan refuses, and for what reason, before anything is
 * printed from them. Most cases encode a description with chosen tags, run it through translate
 * and look at the plan; the last test hands plan_translation a record and ranges directly. A
 * refusal names the first bad segment by kind and index, and a segment that prints nothing is
 * accepted whatever its other tags hold.
 */
#include "translate_in_memory.hpp"
#include "trcx/segments.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace {

using res_builder::description;
using trcx::refusal_reason;
using trcx::segment_kind;

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// The file has to load without error and then be refused with exactly this kind, index and reason;
// what only labels a failed check.
struct refusal_case {
    const char* what;
    description file;
    segment_kind kind;
    int index;
    refusal_reason reason;
};

TEST(PlanTranslation, RefusesSegmentsThatCannotBePrintedFaithfully)
{
    // Segment 0 selects the full row 0..400 and passes, while segment 2 goes one bin too far, so
    // the plan must report index 2.
    description third_bad;
    third_bad.ff1 = 0, third_bad.ff2 = 3;
    third_bad.fft_tags[0] = {0, 1, 0, 400};
    third_bad.fft_tags[2] = {0, 401, 0, 400};
    // Bins 65536 and 65537 would turn into 0 and 1 if cut to 16 bits, so the range check must see
    // the original doubles. In the overflow case the step, 1e306 / 1, is still finite, but bin
    // 1000 would lie at 1e309, beyond the largest double.
    const refusal_case cases[] = {
        {"NaN first bin", with_fft({nan, 5, 0, 1}), segment_kind::fft, 0,
         refusal_reason::bin_tags_not_numbers},
        {"NaN last bin", with_hf({0, nan, 0, 1, 0}, 1000), segment_kind::hf, 0,
         refusal_reason::bin_tags_not_numbers},
        {"FFT bin 401", with_fft({0, 401, 0, 1}), segment_kind::fft, 0,
         refusal_reason::bins_outside_row},
        {"FFT bin -1", with_fft({-1, 5, 0, 1}), segment_kind::fft, 0,
         refusal_reason::bins_outside_row},
        {"bin past 16 bits", with_fft({65536, 65537, 0, 1}), segment_kind::fft, 0,
         refusal_reason::bins_outside_row},
        {"-INF first bin", with_fft({-inf, 5, 0, 1}), segment_kind::fft, 0,
         refusal_reason::bins_outside_row},
        {"+INF last bin", with_fft({0, inf, 0, 1}), segment_kind::fft, 0,
         refusal_reason::bins_outside_row},
        {"HF bin 1001", with_hf({0, 1001, 0, 1, 0}, 1000), segment_kind::hf, 0,
         refusal_reason::bins_outside_row},
        {"Rfa_bins_used 0", with_hf({0, 10, 1e6, 2e6, 0}, 0), segment_kind::hf, 0,
         refusal_reason::step_not_finite},
        {"equal frequencies over 0 bins", with_hf({0, 10, 1e6, 1e6, 0}, 0), segment_kind::hf, 0,
         refusal_reason::step_not_finite},
        {"NaN start", with_fft({0, 1, nan, 1}), segment_kind::fft, 0,
         refusal_reason::step_not_finite},
        {"infinite last", with_fft({0, 1, 0, inf}), segment_kind::fft, 0,
         refusal_reason::step_not_finite},
        {"frequency overflow", with_hf({0, 1000, 0, 1e306, 0}, 1), segment_kind::hf, 0,
         refusal_reason::frequency_not_finite},
        {"first refused in order", third_bad, segment_kind::fft, 2,
         refusal_reason::bins_outside_row},
    };
    for (const refusal_case& c : cases) {
        const translation t = translate(c.file);
        ASSERT_EQ(t.report.status, trcx::load_status::ok) << c.what;
        ASSERT_TRUE(t.plan.refused) << c.what;
        EXPECT_EQ(t.plan.refusal.kind, c.kind) << c.what;
        EXPECT_EQ(t.plan.refusal.index, c.index) << c.what;
        EXPECT_EQ(t.plan.refusal.reason, c.reason) << c.what;
    }
}

TEST(PlanTranslation, SegmentsThatPrintNothingAreNotRefused)
{
    // The test for an empty or unused segment has to come before the others: the first file would
    // otherwise fail on its step of 1e6 / 0, and the third on bin 500. The last file does print,
    // with a step of 1e6 / 1000 = 1000.
    const description files[] = {
        with_hf({10, 5, 1e6, 2e6, 0}, 0),        // first bin above last, no step
        with_fft({1e300, nan, nan, nan}),        // unused
        with_fft({500, 401, 0, 1}),              // empty, though past the row
        with_hf({0, 1000, 1e6, 2e6, nan}, 1000), // the fifth tag is not used
    };
    for (const description& d : files)
        EXPECT_FALSE(translate(d).plan.refused);
}

TEST(PlanTranslation, DescribesTheRefusal)
{
    EXPECT_EQ(trcx::describe({segment_kind::hf, 3, refusal_reason::bins_outside_row}),
              "HF segment 3: it selects bins outside 0..1000");
    EXPECT_EQ(trcx::describe({segment_kind::fft, 14, refusal_reason::step_not_finite}),
              "FFT segment 14: its frequency step is not a finite number");
}

TEST(PlanTranslation, IndicesBeyondTheTablesAreRefusedNotRead)
{
    const auto record = std::make_unique<trcx::MEASUREMENT>();
    // The reader would reject 0..15 itself, so the ranges are passed in directly. In a zeroed
    // record segments 0 to 14 each select bin 0 with a zero step and pass, which leaves 15 as the
    // first one refused.
    const trcx::translation_plan plan = trcx::plan_translation(*record, {0, 15, -1, -1});
    ASSERT_TRUE(plan.refused);
    EXPECT_EQ(plan.refusal.index, 15);
    EXPECT_EQ(plan.refusal.reason, refusal_reason::no_such_segment);
}

} // namespace
