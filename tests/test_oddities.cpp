/*
 * Checks what trcx says of an input beyond its data: the oddities in a file that loads, and the
 * kind of a file that is no result file. An oddity test alters a res_builder description, encodes
 * it to bytes, loads them and compares the notes of find_oddities. The helpers notes_of and notes
 * carry that path, the second for files that must load. Expected notes are compared as whole
 * strings, so a change of wording, digits or order fails here. The foreign-file tests give the
 * classifier first bytes and then check the words for each kind.
 */
#include "example_measurement.hpp"
#include "res_builder.hpp"
#include "translate_in_memory.hpp"
#include "trcx/foreign_file.hpp"
#include "trcx/oddities.hpp"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using res_builder::description;
using trcx::oddity_kind;

// Keeps the load status beside the oddities, because an empty list means little until it is known
// whether the file loaded.
struct noted {
    trcx::load_report report;
    std::vector<trcx::oddity> oddities;
};

// find_oddities runs whatever the load status is, so a test can also check what it returns for a
// file that failed to load.
noted notes_of(const std::vector<unsigned char>& bytes)
{
    const trcx::result_file f = trcx::load_result_file(bytes.data(), bytes.size());
    return {f.report, trcx::find_oddities(f)};
}

// Reduces a description to its note texts, in the order find_oddities gives them. It is meant for
// files that must load: with another status the calling test fails.
std::vector<std::string> notes(const description& d)
{
    const noted n = notes_of(res_builder::encode(d));
    // EXPECT rather than ASSERT: a fatal GoogleTest assertion returns without a value, which does
    // not compile in a function that returns a vector.
    EXPECT_EQ(n.report.status, trcx::load_status::ok);
    std::vector<std::string> texts;
    for (const trcx::oddity& o : n.oddities)
        texts.push_back(o.note);
    return texts;
}

using strings = std::vector<std::string>;

// The full example's segments leave stretches unmeasured (FFT segment 1 starts at 1234.567 Hz,
// above segment 0's 25 Hz; each HF segment ends 24.7 kHz below the next one's start): its only
// notes name them.
TEST(Oddities, TheExampleMeasurementsHaveNoneButTheFullOnesGaps)
{
    const noted scan = notes_of(res_builder::encode(example_measurement(false)));
    ASSERT_EQ(scan.report.status, trcx::load_status::ok);
    // The streamed message is evaluated only when the check fails, and then the list has a first
    // element, so front() is never called on an empty one.
    EXPECT_TRUE(scan.oddities.empty()) << scan.oddities.front().note;
    const noted full = notes_of(res_builder::encode(example_measurement(true)));
    ASSERT_EQ(full.oddities.size(), 11u);
    for (const trcx::oddity& o : full.oddities)
        EXPECT_EQ(o.kind, trcx::oddity_kind::curve_gap) << o.note;
    // The note prints six significant digits and moves to kHz: 1234.567 Hz reads 1.23457 kHz.
    EXPECT_EQ(full.oddities[0].note,
              "gap in the noise curve from 25 Hz to 1.23457 kHz: no segment measured it");
    // The other tests rest on this: a default description yields no note, so a note that appears
    // after one field is changed comes from that field.
    EXPECT_TRUE(notes(description{}).empty());
}

// The leap year rule is the Gregorian one: 2000 has a February 29, 1900 has none. A bad month
// leaves no month length to test the day against, so day 31 passes with month 13, while days 0 and
// 42 are faulted as days of no month at all. The month's fault comes before the day's.
TEST(Oddities, DatesThatAreNoCalendarDate)
{
    const struct {
        int yr, mo, day;
        // The date is shown as stored, not corrected. A month is read back as a signed byte, so
        // 200 becomes 200 - 256 = -56 and the date reads 1996--56-15. Padding to two places counts
        // the minus sign, hence 07--3 for day -3.
        std::string shown, faults; // faults empty for a calendar date
    } cases[] = {
        {1996, 3, 14, "1996-03-14", ""},
        {1996, 2, 29, "1996-02-29", ""},
        {2000, 2, 29, "2000-02-29", ""},
        {1997, 2, 29, "1997-02-29", "day 29 is no day of February 1997"},
        {1900, 2, 29, "1900-02-29", "day 29 is no day of February 1900"},
        {1996, 2, 30, "1996-02-30", "day 30 is no day of February 1996"},
        {1997, 2, 30, "1997-02-30", "day 30 is no day of February 1997"},
        {1996, 4, 31, "1996-04-31", "day 31 is no day of April 1996"},
        {1996, 1, 0, "1996-01-00", "day 0 is no day of January 1996"},
        {1996, 7, -3, "1996-07--3", "day -3 is no day of July 1996"},
        {1996, 12, 32, "1996-12-32", "day 32 is no day of December 1996"},
        {1996, 13, 5, "1996-13-05", "month 13 is no month"},
        {1996, 0, 5, "1996-00-05", "month 0 is no month"},
        {1996, 200, 15, "1996--56-15", "month -56 is no month"},
        {1996, 13, 31, "1996-13-31", "month 13 is no month"},
        {1996, 13, 42, "1996-13-42", "month 13 is no month, day 42 is no day of any month"},
        {1996, 0, 0, "1996-00-00", "month 0 is no month, day 0 is no day of any month"},
    };
    // Each row runs twice, as the start and as the stop date, with valid times of day. The other
    // date keeps its default, so exactly one note is due for a bad row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faults);
        description start;
        start.starttime = {c.yr, c.mo, c.day, 9, 27, 5};
        description stop;
        stop.stoptime = {c.yr, c.mo, c.day, 9, 41, 38};
        if (c.faults.empty()) {
            EXPECT_EQ(notes(start), strings{});
            EXPECT_EQ(notes(stop), strings{});
        } else {
            EXPECT_EQ(notes(start), strings{"start date " + c.shown + ": " + c.faults});
            EXPECT_EQ(notes(stop), strings{"stop date " + c.shown + ": " + c.faults});
        }
    }
}

// The last day of every month is a date and the day after it is none, in a leap year and not.
TEST(Oddities, EveryMonthEndsOnItsLastDay)
{
    const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                            "July",    "August",   "September", "October", "November", "December"};
    const int days_1997[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (const int year : {1997, 1996}) {
        for (int month = 1; month <= 12; ++month) {
            // Only February 1996 gains a day: 28 + 1 = 29. The other months have the same length
            // in both years.
            const int last = days_1997[month - 1] + (year == 1996 && month == 2 ? 1 : 0);
            SCOPED_TRACE(std::to_string(year) + "-" + std::to_string(month));
            description d;
            d.stoptime = {year, month, last, 23, 59, 59};
            EXPECT_EQ(notes(d), strings{});
            // Moves just the day past the end. For February 1997 that is 28 + 1 = 29, and the note
            // must read "stop date 1997-02-29: day 29 is no day of February 1997".
            d.stoptime.day = last + 1;
            char shown[48];
            std::snprintf(shown, sizeof shown, "%04d-%02d-%02d", year, month, last + 1);
            EXPECT_EQ(notes(d), strings{"stop date " + std::string(shown) + ": day " +
                                        std::to_string(last + 1) + " is no day of " +
                                        months[month - 1] + " " + std::to_string(year)});
        }
    }
}

// Hours run from 0 to 23, minutes and seconds from 0 to 59. So 24:00:00 is refused as an end of
// day, and second 60 as a leap second. Several faults share one note, in the order hour, minute,
// second.
TEST(Oddities, TimesThatAreNoTimeOfDay)
{
    const struct {
        int hr, min, sec;
        // Both strings stay empty for a valid time, since shown is read only when there are
        // faults. Second 200 comes back as the signed byte 200 - 256 = -56.
        std::string shown, faults;
    } cases[] = {
        {0, 0, 0, "", ""},
        {23, 59, 59, "", ""},
        {24, 0, 0, "24:00:00", "hour 24 is no hour"},
        {-1, 30, 30, "-1:30:30", "hour -1 is no hour"},
        {12, 60, 0, "12:60:00", "minute 60 is no minute"},
        {12, 0, 60, "12:00:60", "second 60 is no second"},
        {12, -5, 0, "12:-5:00", "minute -5 is no minute"},
        {12, 0, 200, "12:00:-56", "second -56 is no second"},
        {25, 61, 99, "25:61:99",
         "hour 25 is no hour, minute 61 is no minute, second 99 is no second"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faults);
        description start;
        // The date is a valid one, so that a note can come only from the time.
        start.starttime = {1996, 3, 14, c.hr, c.min, c.sec};
        description stop;
        stop.stoptime = {1996, 3, 14, c.hr, c.min, c.sec};
        if (c.faults.empty()) {
            EXPECT_EQ(notes(start), strings{});
            EXPECT_EQ(notes(stop), strings{});
        } else {
            EXPECT_EQ(notes(start), strings{"start time " + c.shown + ": " + c.faults});
            EXPECT_EQ(notes(stop), strings{"stop time " + c.shown + ": " + c.faults});
        }
    }
}

// The limits of double mark the edges: the smallest and the largest positive value pass without a
// note. Negative zero equals zero and is called zero, not negative. NaN compares false with every
// number, so tests for zero and below zero alone would let it through.
TEST(Oddities, CarrierThatIsZeroNegativeOrNotFinite)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double carrier;
        // A negative carrier is printed with the digits it needs: -10000000.5 stays apart from
        // -1e+07, which six significant digits would not achieve. -4.9e-324 and -5e-324 are the
        // same double, so the shorter form is shown.
        std::string note; // empty for a plausible carrier
    } cases[] = {
        {10e6, ""},
        {4.9e-324, ""},
        {1.7976931348623157e308, ""},
        {0.0, "carrier frequency is zero"},
        {-0.0, "carrier frequency is zero"},
        {-10e6, "carrier frequency is negative: -1e+07 Hz"},
        {-4.9e-324, "carrier frequency is negative: -5e-324 Hz"},
        {-10000000.5, "carrier frequency is negative: -10000000.5 Hz"},
        {std::nan(""), "carrier frequency is not a number"},
        {-std::nan(""), "carrier frequency is not a number"},
        {inf, "carrier frequency is infinite: inf Hz"},
        {-inf, "carrier frequency is infinite: -inf Hz"},
    };
    for (const auto& c : cases) {
        description d;
        d.carrier = c.carrier;
        // An empty note has to become an empty list; strings{c.note} would be a list holding one
        // empty string.
        EXPECT_EQ(notes(d), c.note.empty() ? strings{} : strings{c.note}) << c.carrier;
    }
}

// The field has 81 bytes, so 80 characters still leave room for the NUL and 81 do not. The row of
// 120 expects the same single note, so the surplus must not spill into what follows. Blanks and a
// line feed count as characters: 80 + 1 fill the field.
TEST(Oddities, TitleWithoutItsTerminatingNul)
{
    const std::string unended = "title has no terminating NUL in its 81 bytes";
    const struct {
        std::string title;
        strings expected;
    } cases[] = {
        {"", {}},
        {std::string(80, 'T'), {}},
        {std::string(81, 'T'), {unended}},
        {std::string(120, 'T'), {unended}},
        {std::string(80, ' ') + "\n", {unended}},
    };
    for (const auto& c : cases) {
        description d;
        d.title = c.title;
        EXPECT_EQ(notes(d), c.expected) << c.title.size();
    }
}

TEST(Oddities, CaltonesOnlyInPart)
{
    // Offset at which Caltones begins when a default description is encoded. The last check of
    // SeveralInTheOrderOfTheFieldsEachOfItsKind repeats the number, so both must follow a change
    // in the layout before the table.
    const std::size_t devices_end = 1445;
    const struct {
        std::size_t present; // bytes of Caltones in the file
        std::string note;    // empty for none
    } cases[] = {
        {0, ""},
        {1, "Caltones table only in part: 1 of its first double's 8 bytes"},
        {5, "Caltones table only in part: 5 of its first double's 8 bytes"},
        {7, "Caltones table only in part: 7 of its first double's 8 bytes"},
        {8, "Caltones table only in part: 1 of its 12 doubles"},
        {9, "Caltones table only in part: 1 of its 12 doubles and 1 of the next one's 8 bytes"},
        {24, "Caltones table only in part: 3 of its 12 doubles"},
        {29, "Caltones table only in part: 3 of its 12 doubles and 5 of the next one's 8 bytes"},
        {88, "Caltones table only in part: 11 of its 12 doubles"},
        {95, "Caltones table only in part: 11 of its 12 doubles and 7 of the next one's 8 bytes"},
        {96, ""},
    };
    // cut_at sets where the file ends. With 29 bytes present it ends at 1445 + 29 = 1474, and 29 =
    // 3 * 8 + 5 gives three doubles and 5 bytes of the next. Neither a missing table (0) nor a
    // whole one (12 * 8 = 96) is odd.
    for (const auto& c : cases) {
        description d;
        d.cut_at = devices_end + c.present;
        EXPECT_EQ(notes(d), c.note.empty() ? strings{} : strings{c.note}) << c.present;
    }
    description written;
    // Reaches the same state without a cut: three doubles written are 24 bytes, and the note
    // equals that of the row for 24.
    written.caltones_written = 3;
    EXPECT_EQ(notes(written), strings{"Caltones table only in part: 3 of its 12 doubles"});
}

// The wording follows the count: one byte "follows", more "follow", and large counts have no digit
// grouping. The bytes added are zeros, so padding is noted as well.
TEST(Oddities, BytesAfterTheLastTable)
{
    const struct {
        std::size_t trailing;
        std::string note;
    } cases[] = {
        {0, ""},
        {1, "1 byte follows the last table (Caltones)"},
        {2, "2 bytes follow the last table (Caltones)"},
        {5000, "5000 bytes follow the last table (Caltones)"},
        {123457, "123457 bytes follow the last table (Caltones)"},
    };
    for (const auto& c : cases) {
        description d;
        d.trailing.assign(c.trailing, 0);
        EXPECT_EQ(notes(d), c.note.empty() ? strings{} : strings{c.note}) << c.trailing;
    }
}

TEST(Oddities, SeveralInTheOrderOfTheFieldsEachOfItsKind)
{
    // Seven faults in one file. An unfinished Caltones table cannot join them, because bytes can
    // follow the last table only if it is whole; it gets a file of its own below.
    description d;
    d.starttime = {1996, 13, 14, 9, 61, 5};
    d.stoptime = {1997, 2, 29, 24, 0, 0};
    d.carrier = -1.5;
    d.title = std::string(81, 'X');
    d.trailing = {0x1a};
    const noted n = notes_of(res_builder::encode(d));
    ASSERT_EQ(n.report.status, trcx::load_status::ok);
    const struct {
        oddity_kind kind;
        const char* note;
    } expected[] = {
        {oddity_kind::start_date, "start date 1996-13-14: month 13 is no month"},
        {oddity_kind::start_time, "start time 09:61:05: minute 61 is no minute"},
        {oddity_kind::stop_date, "stop date 1997-02-29: day 29 is no day of February 1997"},
        {oddity_kind::stop_time, "stop time 24:00:00: hour 24 is no hour"},
        {oddity_kind::carrier, "carrier frequency is negative: -1.5 Hz"},
        {oddity_kind::title_unended, "title has no terminating NUL in its 81 bytes"},
        {oddity_kind::trailing_bytes, "1 byte follows the last table (Caltones)"},
    };
    // Must be fatal: the loop indexes n.oddities by the length of expected, and a shorter list
    // would be read past its end.
    ASSERT_EQ(n.oddities.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(n.oddities[i].kind, expected[i].kind) << i;
        EXPECT_EQ(n.oddities[i].note, expected[i].note) << i;
    }

    description part;
    part.cut_at = 1445 + 12;
    // Twelve bytes are one double and half of the next. at(0) throws on an empty list, which
    // GoogleTest reports as a failure, where [0] would be undefined.
    EXPECT_EQ(notes_of(res_builder::encode(part)).oddities.at(0).kind,
              oddity_kind::caltones_in_part);
}

// A file that did not load holds only a part of its record: nothing is said about it.
TEST(Oddities, NoneForAFileThatDidNotLoad)
{
    description d;
    // Month, day, time and the zero carrier below would each be noted if the file loaded, so an
    // empty list shows that the failed load suppressed them.
    d.starttime = {1996, 13, 42, 25, 61, 99};
    d.carrier = 0;
    d.cut_at = res_builder::tags_offset(d) + 100;
    const noted cut = notes_of(res_builder::encode(d));
    ASSERT_EQ(cut.report.status, trcx::load_status::cut_short);
    EXPECT_TRUE(cut.oddities.empty());
    // The cut has to go first, or the file would still end early and the status would not come
    // from ff1.
    d.cut_at.reset();
    d.ff1 = 20;
    const noted unfit = notes_of(res_builder::encode(d));
    ASSERT_EQ(unfit.report.status, trcx::load_status::range_unfit);
    EXPECT_TRUE(unfit.oddities.empty());
}

// The first bytes of a file that failed to load tell what it is instead. A result file's start
// date puts the control character 7 second (the high byte of the years 1792 to 2047), which no
// signature and no text has.
TEST(ForeignFile, TheFirstBytesTellTheKind)
{
    using kind = trcx::foreign_kind;
    const translation example = translate(example_measurement(false));
    ASSERT_FALSE(example.text.empty());
    const std::vector<unsigned char> example_file = res_builder::encode(example_measurement(false));
    // Built from iterators so that the NUL bytes inside the file are kept.
    const std::string real(example_file.begin(), example_file.end());
    const std::string text_line = "Messung 14.3.96, Oszillator 2\r\n";
    std::string long_text;
    // Fills at least foreign_prefix bytes, so a NUL appended to the whole text lies beyond what is
    // examined. The row that takes the first 100 characters puts its NUL at index 100, within
    // reach, and is no text.
    while (long_text.size() < trcx::foreign_prefix)
        long_text += text_line;
    const std::string png = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR";
    const struct {
        // Some literals are split because a hex escape takes in every hex digit after it: "\x81ft"
        // would read the f as part of the number. A row that needs bytes after a NUL passes a
        // length, as the UTF-16 rows do, since a plain literal converts only up to its first NUL.
        std::string first_bytes;
        kind expected;
    } cases[] = {
        {png, kind::png},
        {"\xff\xd8\xff\xe0\0\x10JFIF\0", kind::jpeg},
        {"\xff\xd8\xff\xe1\x12\x34"
         "Exif",
         kind::jpeg},
        {"GIF89a\x10\0\x10\0\x80\0\0", kind::gif},
        {"GIF87a\x10\0", kind::gif},
        {"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", kind::pdf},
        {"PK\x03\x04\x14\0\0\0\x08\0", kind::zip},
        {std::string("PK\x05\x06") + std::string(18, '\0'), kind::zip},
        {"\x1f\x8b\x08\0\0\0\0\0\0\x03", kind::gzip},
        {example.text, kind::translation},
        {example.text.substr(0, trcx::translation_start.size()), kind::translation},
        {"GRAPH TITLE: PHASE NOISE\r\nCARRIER FREQUENCY:", kind::translation},
        {"\xef\xbb\xbfGRAPH TITLE: PHASE NOISE\r\n", kind::translation}, // saved as UTF-8
        {std::string("\xff\xfeN\0o\0t\0e\0", 10), kind::text},           // UTF-16
        {std::string("\xfe\xff\0N\0o", 6), kind::text},
        // Text that does not start as a translation is text all the same.
        {"GRAPH TITLE", kind::text},
        {" GRAPH TITLE:", kind::text},
        {"graph title:", kind::text},
        {text_line + "Kalibriert.\r\n\x1a", kind::text},
        {"Notiz\x1a\x01\x02\0\xff", kind::text}, // DOS ended the text at ^Z
        {"Ger\x84t gepr\x81"
         "ft\r\n",
         kind::text}, // code page 437
        {"Ger\xc3\xa4t gepr\xc3\xbc"
         "ft\n",
         kind::text}, // UTF-8
        {"\tTabelle\f\n", kind::text},
        {long_text + '\0', kind::text}, // a NUL past the bytes looked at
        {long_text.substr(0, 100) + '\0', kind::none},
        {"Hinweis\x07", kind::none},
        {"\x7f", kind::none},
        {std::string(64, '\xff'), kind::none}, // erased, not text
        {"\xcc\xc4\xd0 a", kind::none},        // less than half ASCII
        {"\x1a", kind::none},
        {"", kind::none},
        {"\x89PNG\r\n\x1a", kind::text}, // not the whole signature
        {"PK\x03", kind::none},
        // A real result file, whole and by its first bytes: the start date's second byte is 7.
        {real, kind::none},
        {real.substr(0, 2), kind::none},
        {real.substr(0, 1), kind::none}, // the year's low byte, 1996's 0xCC
    };
    for (const auto& c : cases)
        EXPECT_EQ(trcx::foreign_kind_of(c.first_bytes), c.expected) << c.first_bytes.substr(0, 20);

    // The reader itself refuses a translation: its text makes ranges far beyond the tables.
    const std::vector<unsigned char> text_bytes(example.text.begin(), example.text.end());
    EXPECT_NE(notes_of(text_bytes).report.status, trcx::load_status::ok);
}

// Each kind in the words every tool prints; the translation's are those it always had.
TEST(ForeignFile, EachKindInWords)
{
    using kind = trcx::foreign_kind;
    // No kind gives empty strings rather than a phrase, so a caller can test for them. The
    // translation has a sentence of its own instead of the bracketed pattern.
    const struct {
        kind k;
        const char* name;
        std::string words;
    } cases[] = {
        {kind::none, "", ""},
        {kind::png, "png", "not a result file (a PNG image)"},
        {kind::jpeg, "jpeg", "not a result file (a JPEG image)"},
        {kind::gif, "gif", "not a result file (a GIF image)"},
        {kind::pdf, "pdf", "not a result file (a PDF document)"},
        {kind::zip, "zip", "not a result file (a ZIP archive)"},
        {kind::gzip, "gzip", "not a result file (a gzip file)"},
        {kind::translation, "translation", "this is a translation (text), not a result file"},
        {kind::text, "text", "not a result file (text)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trcx::not_a_result_file(c.k), c.words);
        // STREQ compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(trcx::foreign_name(c.k), c.name);
    }
}

} // namespace
