// What catalog and report share, so that both hold the same rows with the same figures: the
// files a command line names as rows (a file named twice is one row), the request the options
// make, and one file's rows.
#pragma once

#include "inputs.hpp"
#include "options.hpp"
#include "trcx/catalog_entry.hpp"
#include "trcx/file_reading.hpp"

#include <string>
#include <vector>

namespace resdump {

// The rows of the catalogue: a file named twice, by one name or by two spellings of it, is one
// row, its path the table's key; where one of them is a link to the file, the row is the
// other's, the file's own path. A hard link is a name of its own in the archive: a row, a
// duplicate.
std::vector<input_file> catalog_inputs(const std::vector<input_file>& found);

trcx::catalog_request catalog_request_of(const figure_options& figures,
                                         trcx::text_encoding title_encoding);

struct catalog_answer {
    trcx::catalog_rows rows;
    bool translated = false;
    bool foreign = false; // not loaded: another kind of file
    std::string sha256;
};

// The rows of `in`, read as `read`.
catalog_answer catalog_answer_of(const input_file& in, const trcx::read_result& read,
                                 const trcx::catalog_request& request);

} // namespace resdump
