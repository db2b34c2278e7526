// One result file as the HDF5 and MAT exports hold it, made once for both and for the module:
// its place in the export, its translated points column by column (the points csv writes, from
// the same loop), the header's fields as `resdump info --json` gives them with the record's
// other fields, and the figures of its row in the catalogue. The writers only lay these out.
#pragma once

#include "trcx/catalog_entry.hpp"
#include "trcx/code_page.hpp"
#include "trcx/file_reading.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace trcx {

// A field's value: a text, a list of texts, or numbers laid out in `shape` (row by row); an
// integer is a number whose type is a 64-bit integer, for the fields that count.
struct exported_value {
    enum class kind { text, texts, reals, integers, bytes } type = kind::text;
    std::vector<std::string> texts;  // text: one
    std::vector<double> reals;       // reals
    std::vector<long long> integers; // integers
    std::vector<std::uint8_t> bytes; // bytes: raw, as stored
    std::vector<std::size_t> shape;  // of the numbers; empty: a single one
};

struct exported_field {
    std::string name;
    exported_value value;
};

// A field of one text: what made an export, for its root.
exported_field text_field(std::string name, std::string value);

struct exported_file {
    std::string place; // the path below the export's root: "a/X.RES"
    // A row per point, in the translation's order.
    std::vector<double> frequency_hz, amplitude;
    std::vector<std::uint8_t> spur; // 1 for a spur
    std::vector<std::uint8_t> kind; // 0 FFT, 1 HF
    std::vector<std::int32_t> segment, bin;
    // The header's fields, then the catalogue's figures it does not already name; a figure the
    // catalogue leaves empty (NULL) is not among them.
    std::vector<exported_field> fields;
};

// The file `read` as an export holds it, `read` loaded and accepted by the translation;
// `path`: the file as the catalogue names it; `request` as catalog's (its encoding decodes the
// title and the device names).
exported_file exported_file_of(const std::string& place, const std::string& path,
                               const read_result& read, const catalog_request& request);

// "FFT" and "HF": the names kind's codes stand for.
inline constexpr const char* exported_kind_names[] = {"FFT", "HF"};

} // namespace trcx
