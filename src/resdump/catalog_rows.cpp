/*
 * Turns the files found into catalogue rows: the list is cut to one entry per file, the figure
 * options become one request, and each file's reading is answered with rows made under that
 * request. The steps share no state, so the caller carries the request from one to the next.
 */
#include "catalog_rows.hpp"

#include "duplicates.hpp"
#include "run.hpp"
#include "trcx/content_hash.hpp"
#include "trcx/file_identity.hpp"
#include "trcx/file_name.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

namespace fs = std::filesystem;

namespace resdump {

std::vector<input_file> catalog_inputs(const std::vector<input_file>& found)
{
    std::vector<input_file> files;
    std::set<std::string> named;
    // Indices rather than pointers, as files grows while this is filled. One identity can hold
    // several rows, since hard links share it yet stay separate entries.
    std::map<trcx::file_identity, std::vector<std::size_t>> rows_of_file; // in files
    for (const input_file& f : found) {
        if (!named.insert(trcx::name_of(f.path)).second) continue;
        const std::optional<trcx::file_identity> id = trcx::identity_of(f.path);
        // Without an identity there is nothing to match by, so the file keeps a row; only a repeat
        // of its exact name was dropped above.
        if (!id) {
            files.push_back(f);
            continue;
        }
        std::vector<std::size_t>& rows = rows_of_file[*id];
        const auto row = std::find_if(rows.begin(), rows.end(), [&](std::size_t r) {
            return same_entry(files[r].path, f.path);
        });
        if (row == rows.end()) {
            rows.push_back(files.size());
            files.push_back(f);
        } else if (std::error_code ec;
                   fs::is_symlink(files[*row].path, ec) && !fs::is_symlink(f.path, ec)) {
            // Replaced in place, so the row keeps its position: with link.RES found before the
            // SCAN.RES it points to, row 0 starts as the link and ends as SCAN.RES.
            files[*row] = f;
        }
    }
    return files;
}

trcx::catalog_request catalog_request_of(const figure_options& figures,
                                         trcx::text_encoding title_encoding)
{
    trcx::catalog_request r;
    for (const auto& [from, to] : figures.bands)
        r.add_band({from, to});
    for (const double offset : figures.spots)
        r.add_spot(offset);
    r.gaps = figures.bridge_gaps ? trcx::gap_rule::bridge : trcx::gap_rule::refuse;
    r.masks = figures.masks;
    r.encoding = title_encoding;
    return r;
}

catalog_answer catalog_answer_of(const input_file& in, const trcx::read_result& r,
                                 const trcx::catalog_request& request)
{
    const std::string failure = trcx::load_failure(r);
    const trcx::catalog_entry e = trcx::catalog_entry_of(r.file, failure, request, r.foreign);
    // The size of the file that was read, not of one found under its name later.
    trcx::catalog_file file{trcx::name_of(in.path), std::nullopt, trcx::sha256_of(r)};
    // A read that failed leaves the size empty rather than giving a partial count.
    if (r.opened && r.error == 0) file.size = static_cast<long long>(r.size);
    return {trcx::catalog_rows_of(e, file, request), e.translated, is_foreign(r), file.sha256};
}

} // namespace resdump
