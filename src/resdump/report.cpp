// resdump report: the archive as pages a browser opens from the file system, nothing fetched:
// DIR/index.html, the summary first and then every file in one table, and a page per file in
// DIR/files with its curve, its figures, its spurs and its notes. Every figure is a cell of the
// rows catalog holds, made by the same code from the same options.
//
// The folder is written whole or not at all: it is built in a hidden folder beside DIR, each of
// its files through the output layer, and given DIR's name only once complete. A report already
// there is kept unless --overwrite, and then only a folder a report made is replaced.

#include "catalog_rows.hpp"
#include "commands.hpp"
#include "console.hpp"
#include "duplicates.hpp"
#include "in_processes.hpp"
#include "json_writer.hpp"
#include "option_declarations.hpp"
#include "plot/plot.hpp"
#include "plot/plot_envelope.hpp"
#include "plot/plot_figures.hpp"
#include "population_run.hpp"
#include "record_text.hpp"
#include "report_html.hpp"
#include "run.hpp"
#include "trcx/file_name.hpp"
#include "trcx/oddities.hpp"
#include "writing.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <set>

#ifdef _WIN32
#include <process.h>
#else
#include <csignal>
#include <fcntl.h>
#include <stdio.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace resdump {

namespace {

using trcx::catalog_cell;

// Filled while the command line is parsed and only read by run_report. shown_options is derived
// last, from the parsed App, so that the summary can repeat the command.
struct report_options {
    common_options common;
    std::string output;
    bool overwrite = false;
    // One set of figures for everything: run_report makes the catalogue's request from it, and
    // takes the limit lines and the bridging of gaps for the drawn curves from it too.
    figure_options figures;
    trcx::text_encoding title_encoding = trcx::text_encoding::cp437;
    population_options population;
    std::vector<std::string> shown_options; // as the summary lists them
};

// The file in a folder that says a report made it: only such a folder --overwrite replaces.
constexpr const char* report_mark = ".resdump-report";
// What names the folder a report is built in, beside its target: ".DIR" + this + "PID-N".
constexpr const char* building = ".trcx-report-";

// Part of the build folder's name and of the name an old report is set aside under, so that two
// runs at once on one target do not share a folder. remove_abandoned_builds reads the number back
// to see whether its process still runs.
long process_number()
{
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<long>(getpid());
#endif
}

// The folders a run killed outright left where it built a report named like `target`
// (".DIR.trcx-report-PID-N", or ".trcx-report-PID-N" where the name was too long), removed:
// their process is gone. Where that cannot be told (Windows), none is.
std::vector<fs::path> remove_abandoned_builds(const fs::path& target)
{
    // Holds only what was really removed. A folder that cannot be deleted is passed over and does
    // not stop the run.
    std::vector<fs::path> removed;
#ifndef _WIN32
    // A bare name such as out has an empty parent path, which cannot be listed, so the current
    // folder stands in for it.
    const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    // For a target out this is .out.trcx-report-, and the name .out.trcx-report-4711-0 leaves
    // 4711-0 in rest. A name that begins with neither this nor the shorter start leaves rest empty
    // and is passed over.
    const std::string ours = "." + trcx::name_of(target.filename()) + building;
    std::error_code ec;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = trcx::name_of(it->path().filename());
        std::string rest;
        for (const std::string& start : {ours, std::string(building)})
            if (name.starts_with(start)) rest = name.substr(start.size());
        // PID-N, both numbers
        long pid = 0;
        unsigned n = 0;
        const char* const end_of = rest.data() + rest.size();
        // from_chars stops at the first character that cannot belong to the number, which has to
        // be the dash: 4711-0 gives pid 4711. A pid of 0 or below is refused because kill would
        // take it for a group of processes, and one above pid_t's range because the cast would
        // change it.
        const auto [dash, bad_pid] = std::from_chars(rest.data(), end_of, pid);
        if (rest.empty() || bad_pid != std::errc() || dash == end_of || *dash != '-' || pid <= 0 ||
            pid > std::numeric_limits<pid_t>::max())
            continue;
        // The second number must run to the end of the name: 4711-0 passes, 4711-0.bak does not,
        // so a folder that merely resembles a build is left alone.
        const auto [after, bad_n] = std::from_chars(dash + 1, end_of, n);
        if (bad_n != std::errc() || after != end_of) continue;
        // Signal 0 sends nothing and only asks whether the process exists; EPERM means that it
        // does but belongs to another user. Both keep the folder, as does this run's own number. A
        // number since given to a different process keeps it too.
        if (pid == process_number() || kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)
            continue;
        std::error_code gone;
        // symlink_status does not follow links, so a link with such a name is no directory here
        // and what it points to stays. remove_all gives -1, converted to uintmax_t, when it fails.
        if (fs::is_directory(fs::symlink_status(it->path(), gone)) &&
            fs::remove_all(it->path(), gone) != static_cast<std::uintmax_t>(-1) && !gone)
            removed.push_back(target.parent_path() / it->path().filename());
    }
#else
    (void)target;
#endif
    return removed;
}

// Gives `from` the name `to` unless something has that name already.
bool rename_new(const fs::path& from, const fs::path& to, std::error_code& ec)
{
#if defined(__linux__)
    // The kernel checks and renames in one step, so a folder that appears meanwhile is not
    // replaced. EINVAL and ENOSYS mean that the file system or the kernel does not offer this, and
    // then the check below takes over; other errors are the final answer.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) {
        ec = std::error_code(errno, std::generic_category());
        return false;
    }
#endif
    // Where nothing is there, some libraries say so in `ec` too.
    const fs::file_status there = fs::symlink_status(to, ec);
    // A plain rename can replace a file or an empty folder, hence the look beforehand. The error
    // is the same file_exists that EEXIST gives above, so publish needs one test for both ways.
    if (fs::exists(there)) {
        ec = std::make_error_code(std::errc::file_exists);
        return false;
    }
    // An error other than absence, such as a parent that may not be searched, leaves open whether
    // the name is taken, so nothing is renamed.
    if (ec && there.type() != fs::file_type::not_found) return false;
    ec.clear();
    fs::rename(from, to, ec);
    return !ec;
}

// The report's folder while it is built: hidden beside the target, removed unless published.
class report_folder {
  public:
    // Afterwards either staging_ is a fresh folder with files/ in it, or error() says why not.
    // File system errors are not thrown, so the caller has to ask error() before going on.
    explicit report_folder(const fs::path& target) : target_(target)
    {
        const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
        std::error_code ec;
        // The result is not looked at: if the parent could not be made, create_directory below
        // fails as well and its message is the one reported.
        fs::create_directories(parent, ec);
        // create_directory returns false without an error when the folder is already there, and
        // then the next n is tried; true means that this run made it. After an error further
        // numbers would not help, and the break leaves ec for the message.
        for (int n = 0; n < 100 && staging_.empty(); ++n) {
            const std::string tail =
                building + std::to_string(process_number()) + "-" + std::to_string(n);
            // A target reports/out in process 4711 gives reports/.out.trcx-report-4711-0. Lying in
            // the same parent, it can be given the target's name by a rename, without copying the
            // pages.
            fs::path p = parent / ("." + trcx::name_of(target.filename()) + tail);
            if (fs::create_directory(p, ec)) staging_ = p;
            // A name near the longest the file system takes has no room for more.
            if (ec == std::errc::filename_too_long && fs::create_directory(p = parent / tail, ec))
                staging_ = p;
            if (ec) break;
        }
        // ec is clear here only if all hundred names were found taken; otherwise it holds the
        // error that ended the loop.
        if (staging_.empty())
            error_ = "cannot make a folder beside " + shown(target) + ": " +
                     (ec ? ec.message() : std::string("every name is taken"));
        else if (!fs::create_directory(staging_ / "files", ec))
            error_ = "cannot make a folder in " + shown(staging_) + ": " + ec.message();
    }
    ~report_folder()
    {
        // Each return of run_report after the folder was made passes through here. A report that
        // was stopped, failed, was kept back or turned out unchanged takes its build folder with
        // it.
        if (!staging_.empty() && !published_) {
            std::error_code ec;
            fs::remove_all(staging_, ec);
        }
    }
    // A copy would remove the same build folder a second time, perhaps while the first object
    // still writes to it.
    report_folder(const report_folder&) = delete;
    report_folder& operator=(const report_folder&) = delete;

    const std::string& error() const { return error_; }

    // Writes one file of the report, here or in a process working for this one: why it could
    // not be, or empty.
    std::string put(const fs::path& relative, std::string_view text) const
    {
        // The reason is returned, not stored in error_: when a page is written in a process of its
        // own, a change to this object would not reach the process that publishes. run_report
        // passes the reason to fail() there.
        return write_file(staging_ / relative, text, false, false, true).error;
    }

    // Writes one file of the report; false, and error() says why, when it could not be.
    bool write(const fs::path& relative, std::string_view text)
    {
        // After a first failure nothing more is written, and the first reason is the one that is
        // kept.
        if (error_.empty()) error_ = put(relative, text);
        return error_.empty();
    }

    // The report cannot be whole: it will not be published.
    void fail(const std::string& why)
    {
        if (error_.empty()) error_ = why;
    }

    // Gives the finished report the target's name.
    written_file publish(bool overwrite)
    {
        // Each way out of here either leaves published_ false, so that the destructor removes the
        // build, or sets it once staging_ has been renamed and no longer exists under its old
        // name.
        written_file w;
        if (!error_.empty()) {
            w.error = error_;
            return w;
        }
        std::error_code ec;
        // Tried first without looking: the rename itself tells whether the name is free, so a
        // first report at a target needs no comparison.
        if (rename_new(staging_, target_, ec)) {
            published_ = true;
            w.outcome = trcx::output_outcome::written;
            return w;
        }
        // These two errors mean that the name is taken, and the cases below are for that alone.
        // Others, such as a denied permission, end here.
        if (ec != std::errc::file_exists && ec != std::errc::directory_not_empty) {
            w.error = "cannot name the report " + shown(target_) + ": " + ec.message();
            return w;
        }
        // Compared before the overwrite flag is looked at: a second run that gives the same bytes
        // counts as unchanged, without an error and with the old folder untouched, whether or not
        // --overwrite was given.
        if (same_tree(staging_, target_)) {
            w.outcome = trcx::output_outcome::unchanged;
            return w;
        }
        if (!overwrite) {
            w.outcome = trcx::output_outcome::kept;
            w.error = "kept " + shown(target_) + ": it exists; --overwrite replaces it";
            return w;
        }
        // run_report asked the same before the work began, but the folder may have changed since,
        // and what follows ends in remove_all.
        if (const std::string why = not_replaceable(target_); !why.empty()) {
            w.error = why;
            return w;
        }
        // The old report steps aside under a hidden name, the new one takes its name, and only
        // then is the old one removed: at every moment the name holds a whole report.
        const std::string tail = ".trcx-old-" + std::to_string(process_number());
        // For out in process 4711 this is .out.trcx-old-4711 beside the target. rename_new refuses
        // a name already in use, so nothing there is overwritten, and the target then stays where
        // it is.
        fs::path aside = staging_.parent_path() / ("." + trcx::name_of(target_.filename()) + tail);
        // The shorter name is tried only when the first was too long, as in the constructor. aside
        // is assigned within the call, so that the steps below rename back from, and remove, the
        // name that was really used.
        if (!rename_new(target_, aside, ec) &&
            (ec != std::errc::filename_too_long ||
             !rename_new(target_, aside = staging_.parent_path() / tail, ec))) {
            w.error = "cannot replace " + shown(target_) + ": " + ec.message();
            return w;
        }
        if (!rename_new(staging_, target_, ec)) {
            // The new report could not take the name, so the old one is moved back; if that fails
            // too, the message says where it lies. published_ stays false and the destructor
            // clears the new build.
            std::error_code back;
            fs::rename(aside, target_, back);
            w.error = "cannot replace " + shown(target_) + ": " + ec.message() +
                      (back ? "; the old report is at " + shown(aside) : "; it is as it was");
            return w;
        }
        // Set before the old report is removed: the build already stands under the target's name,
        // and trouble with cleaning up does not undo that.
        published_ = true;
        w.outcome = trcx::output_outcome::replaced;
        fs::remove_all(aside, ec);
        // Outcome and error are both set here: the new report is in place, but something is left
        // for the user to remove.
        if (ec) w.error = "the old report is left at " + shown(aside) + ": " + ec.message();
        return w;
    }

    // Why --overwrite must not replace what is at `target`, or empty: only a folder a report
    // made, holding nothing but what a report writes, is replaced.
    static std::string not_replaceable(const fs::path& target)
    {
        // The tests go from the cheap to the thorough: a folder at all, then the mark, then
        // everything in it. symlink_status keeps a link to a folder from passing as the folder.
        std::error_code ec;
        if (!fs::is_directory(fs::symlink_status(target, ec)))
            return shown(target) + " is not a folder; a report is a folder, and leaves it as it is";
        if (!fs::is_regular_file(fs::symlink_status(target / report_mark, ec)))
            return shown(target) +
                   " is a folder no report made; --overwrite replaces only a report";
        // The mark alone is not enough: a file somebody added beside the pages would be deleted
        // together with the old report.
        if (const std::optional<fs::path> other = not_of_a_report(target))
            return shown(target) + " holds " + shown(*other) +
                   ", which no report wrote; it is left as it is";
        return {};
    }

  private:
    // The first thing in `folder` that a report does not write there, if any: a report holds
    // its mark, index.html and files/ of numbered pages, each a plain file.
    static std::optional<fs::path> not_of_a_report(const fs::path& folder)
    {
        std::error_code ec;
        const auto plain_file = [&](const fs::path& p) {
            return fs::is_regular_file(fs::symlink_status(p, ec));
        };
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& p = it->path();
            const std::string name = trcx::name_of(p.filename());
            // The name alone does not pass: an index.html that is a folder or a link falls through
            // to the next test and is returned as foreign to a report.
            if ((name == report_mark || name == "index.html") && plain_file(p)) continue;
            if (name != "files" || !fs::is_directory(fs::symlink_status(p, ec))) return p;
            for (fs::directory_iterator page(p, ec); !ec && page != end; page.increment(ec)) {
                const std::string n = trcx::name_of(page->path().filename());
                // Accepts the names page_name makes: 12.html gives digits 2 and the rest .html. A
                // name that starts with another character gives 0 and one of digits alone gives
                // npos; both are returned.
                const std::size_t digits = n.find_first_not_of("0123456789");
                if (digits == 0 || digits == std::string::npos || n.substr(digits) != ".html" ||
                    !plain_file(page->path()))
                    return page->path();
            }
        }
        if (ec) return folder; // what cannot be listed cannot be said to be a report's
        return std::nullopt;
    }

    // Whether the folders hold the same names, each file with the same bytes.
    static bool same_tree(const fs::path& a, const fs::path& b)
    {
        std::error_code ec;
        std::vector<std::pair<fs::path, bool>> in_a; // relative name, and whether a folder
        for (fs::recursive_directory_iterator it(a, ec), end; !ec && it != end; it.increment(ec))
            in_a.emplace_back(fs::relative(it->path(), a, ec), it->is_directory(ec));
        std::size_t in_b = 0;
        for (fs::recursive_directory_iterator it(b, ec), end; !ec && it != end; it.increment(ec))
            ++in_b;
        // With equal counts, and each name of a looked up in b below, b can hold nothing extra.
        // That is why the second walk only counts.
        if (ec || in_b != in_a.size()) return false;
        for (const auto& [name, folder] : in_a) {
            // The status of the entry itself, so that a link in b is not taken for the file or
            // folder it points to.
            const fs::file_status there = fs::symlink_status(b / name, ec);
            if (folder ? !fs::is_directory(there) : !fs::is_regular_file(there)) return false;
            if (folder) continue;
            const std::uintmax_t size = fs::file_size(a / name, ec);
            // Sizes settle most differences before any bytes are read, and an error counts as a
            // difference.
            if (ec || fs::file_size(b / name, ec) != size || ec) return false;
            const trcx::file_prefix x = trcx::read_prefix(a / name, size);
            const trcx::file_prefix y = trcx::read_prefix(b / name, size);
            // A file that cannot be read makes the trees differ. The report is then treated as
            // kept or to be replaced, and is not called unchanged without proof.
            if (x.error != 0 || y.error != 0 || x.longer || y.longer || x.bytes != y.bytes)
                return false;
        }
        return true;
    }

    // What stands at this name is changed by publish() alone.
    fs::path target_;
    // Empty when no folder could be made; the destructor then has nothing to remove.
    fs::path staging_;
    bool published_ = false;
    // The first reason why the report cannot be whole. Once it is set, publish() hands it back and
    // renames nothing.
    std::string error_;
};

// The columns of the catalogue's wide rows by name.
class column_index {
  public:
    // The positions depend on the request, since its bands and spots have columns of their own.
    // The index therefore has to be built from the same request as the rows it is used on.
    explicit column_index(const trcx::catalog_request& request)
    {
        const auto columns = trcx::catalog_columns(trcx::catalog_table::wide, request);
        for (std::size_t i = 0; i < columns.size(); ++i)
            at_[columns[i].name] = i;
        names_.reserve(columns.size());
        for (const auto& c : columns)
            names_.push_back(c.name);
    }
    // at() throws std::out_of_range for a name the catalogue does not have, where the map's own
    // operator would quietly give column 0.
    std::size_t operator[](const std::string& name) const { return at_.at(name); }
    const std::vector<std::string>& names() const { return names_; }

  private:
    std::map<std::string, std::size_t> at_;
    std::vector<std::string> names_;
};

// A column of the index's table: a cell of the wide row, shown as `kind` says (path, text, hz,
// s, db, int), or, when `wide` is none, a word made of the row: its status, or with a limit line
// the mask's verdict.
struct table_column {
    // More than a heading: index_page chooses widths by title and date and finds the verdict's
    // column by mask, so changing one of these words changes more than the text.
    std::string label;
    std::string kind;
    std::optional<std::size_t> wide;
    std::optional<std::size_t> why = std::nullopt; // the cell saying why a figure was refused
};

std::vector<table_column> table_columns(const column_index& at,
                                        const trcx::catalog_request& request)
{
    // Names are looked up here, once per column and before run_report reads the files, so a name
    // the catalogue does not know fails at the start and not in the middle of the rows.
    std::vector<table_column> t = {
        {"path", "path", at["path"]},
        {"title", "text", at["title"]},
        {"carrier", "hz", at["carrier_hz"]},
        {"date", "text", at["start"]},
        {"segments", "int", at["segments_printed"]},
        {"from", "hz", at["curve_from_hz"]},
        {"to", "hz", at["curve_to_hz"]},
        {"gaps", "int", at["gaps"]},
    };
    // The two columns without a range in their heading appear only when no band was asked for;
    // otherwise each band brings its own pair.
    if (request.bands.empty()) {
        t.push_back({"jitter", "s", at["jitter_s"]});
        t.push_back({"integrated dBc", "db", at["integrated_dbc"]});
    }
    for (const trcx::band_edges& b : request.bands) {
        // The column's name has to be put together exactly as the catalogue does it, or at[]
        // throws. The range beside it is the short form for the heading only.
        const std::string prefix = "band_" + trcx::frequency_column_name(b.from_hz) + "_" +
                                   trcx::frequency_column_name(b.to_hz) + "_";
        const std::string range = short_frequency(b.from_hz) + "\u2013" + short_frequency(b.to_hz);
        // Both figures of a band point to the same refused cell, so one reason explains the pair.
        t.push_back({"jitter " + range, "s", at[prefix + "rms_jitter_s"], at[prefix + "refused"]});
        t.push_back({"integrated dBc " + range, "db", at[prefix + "integrated_dbc"],
                     at[prefix + "refused"]});
    }
    for (const double spot : request.spots) {
        const std::string prefix = "spot_at_" + trcx::frequency_column_name(spot) + "_";
        t.push_back({"dBc/Hz at " + short_frequency(spot), "db", at[prefix + "dbc_hz"],
                     at[prefix + "refused"]});
    }
    if (!request.masks.empty()) {
        // No cell holds the verdict in words, so wide is none and index_page takes the text from
        // report_row::mask. The margin beside it is an ordinary cell.
        t.push_back({"mask", "text", std::nullopt});
        t.push_back({"mask margin dB", "db", at["mask_worst_margin_db"]});
    }
    t.push_back({"spurs", "int", at["spurs"]});
    t.push_back({"duplicate of", "text", at["duplicate_of"]});
    t.push_back({"status", "text", std::nullopt});
    return t;
}

// The catalogue's verdict of a file's limit line in words: "pass", "fails: the curve above it",
// "fails: a spur above it", both; empty where it has no line or none could be checked.
std::string mask_verdict(const std::vector<catalog_cell>& wide, const column_index& at)
{
    const catalog_cell& curve = wide[at["mask_pass"]];
    const catalog_cell& spurs = wide[at["mask_spurs_pass"]];
    // Without an integer here there is no verdict, and the empty text keeps the file out of the
    // failing count and list, which look for a text that starts with fails.
    if (curve.type != catalog_cell::kind::integer) return {};
    const bool curve_fails = curve.integer == 0;
    // A spur cell that holds no integer is not a failure: 1 for the curve and nothing for the
    // spurs gives pass.
    const bool spurs_fail = spurs.type == catalog_cell::kind::integer && spurs.integer == 0;
    if (!curve_fails && !spurs_fail) return "pass";
    return std::string("fails: ") + (curve_fails && spurs_fail ? "the curve and a spur above it"
                                     : curve_fails             ? "the curve above it"
                                                               : "a spur above it");
}

// What the report keeps of each file for the index and for its page.
struct report_row {
    // One cell per catalogue column, in the order column_index was built from.
    std::vector<catalog_cell> wide;
    std::vector<std::vector<catalog_cell>> spurs;
    std::vector<trcx::oddity> notes;
    // Finished HTML with the path in it already escaped, so file_page inserts it as it is.
    std::string copy_link; // to the page of the file it copies
    std::string shown_path;
    std::string status; // "ok", or why not
    std::string title;
    std::string mask;                // its limit line's verdict (mask_verdict)
    std::string copy_of;             // the file it copies, as messages name it
    std::optional<std::size_t> copy; // the page of the file it copies
    bool translated = false;
    // Read together with translated: a file with neither flag is what the index counts as damaged.
    bool foreign = false;
};

// A cell of any other type gives an empty text, so callers can use empty() as the one test for
// nothing there.
std::string text_of(const catalog_cell& c)
{
    return c.type == catalog_cell::kind::text ? c.text : "";
}

// Rows count from 0 and page names from 1: row 0 is 1.html. The index's data carries the same
// number, and not_of_a_report accepts only names of this form, so the three have to change
// together.
std::string page_name(std::size_t page)
{
    return std::to_string(page + 1) + ".html";
}

// title is escaped here, while up goes into the link as it stands, so callers pass a fixed path.
// An empty up leaves the link out, as on the index itself.
std::string page_start(const std::string& title, const std::string& up)
{
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<meta name=\"generator\" content=\"resdump " TRCX_VERSION "\">\n<title>" +
           html_text(title) + "</title>\n<style>" + report_style + "</style>\n</head>\n<body>\n" +
           (up.empty()
                ? ""
                : "<p class=\"no-print\"><a href=\"" + up + "\">\u2190 the archive</a></p>\n");
}

// A figure of the wide row as people read it, by the name of its column.
std::string figure_text(const std::string& name, const catalog_cell& c)
{
    // Only real numbers get a short form or shortest digits; cells of other types are printed by
    // cell_text.
    if (c.type != catalog_cell::kind::real) return html_text(cell_text(c));
    const auto ends = [&](const char* tail) {
        const std::string t = tail;
        return name.size() >= t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
    };
    // A number minus itself is 0 only when it is finite; for inf and nan the result is nan, which
    // equals nothing. Those values, and 0 or below, fall to the plain form. A column such as
    // carrier_hz shows the short frequency first and then the full value, 1e+07 for instance, in
    // brackets.
    if (ends("_hz") && c.real - c.real == 0 && c.real > 0)
        return html_text(short_frequency(c.real)) + " <small>(" + shortest(c.real) + ")</small>";
    return html_text(shortest(c.real));
}

// Builds the page as one string. Path, title, status, notes and the reason for a missing curve are
// escaped here, while curve and copy_link are HTML already and go in unchanged. An empty curve is
// the sign to print no_curve instead.
std::string file_page(const report_row& row, const std::vector<std::string>& names,
                      const std::string& curve, const std::string& no_curve)
{
    const auto& spurs = row.spurs;
    const auto& notes = row.notes;
    const std::string& copy_link = row.copy_link;
    std::string p = page_start(row.shown_path + " \u2014 resdump report", "../index.html");
    p += "<h1>" + html_text(row.shown_path) + "</h1>\n";
    if (!row.title.empty()) p += "<p class=\"title\">" + html_text(row.title) + "</p>\n";
    p += std::string("<p>Status: <span class=\"") + (row.status == "ok" ? "" : "bad") + "\">" +
         html_text(row.status) + "</span></p>\n";
    if (!curve.empty())
        p += "<div class=\"curve\">" + curve + "</div>\n";
    else
        p += "<p class=\"note\">No curve: " + html_text(no_curve) + "</p>\n";

    p += "<h2>Figures</h2>\n<table class=\"figures\"><tbody>\n";
    // Stops at the shorter of the two lists, and cells of kind none are left out, so the table
    // shows only what was found for this file.
    for (std::size_t i = 0; i < names.size() && i < row.wide.size(); ++i) {
        if (row.wide[i].type == catalog_cell::kind::none) continue;
        p += "<tr><th>" + html_text(names[i]) + "</th><td>" + figure_text(names[i], row.wide[i]) +
             "</td></tr>\n";
    }
    p += "</tbody></table>\n";

    p += "<h2>Spurs</h2>\n";
    if (spurs.empty()) {
        p += "<p>None.</p>\n";
    } else {
        // The headings follow cells 1 to 6 of a spur's row; cell 0, the path, already heads the
        // page. The cells are taken by position, so a change to the catalogue's spur columns has
        // to be followed here.
        p += "<table class=\"spurs\"><thead><tr><th class=\"num\">offset</th><th "
             "class=\"num\">dBc</th><th>kind</th><th class=\"num\">segment</th><th "
             "class=\"num\">bin</th><th class=\"num\">jitter s</th></tr></thead><tbody>\n";
        // The spurs table's columns: path, frequency_hz, dbc, kind, segment, bin, jitter_s.
        for (const auto& s : spurs)
            p += "<tr><td class=\"num\">" + html_text(short_frequency(s[1].real)) +
                 "</td><td class=\"num\">" + html_text(cell_text(s[2])) + "</td><td>" +
                 html_text(cell_text(s[3])) + "</td><td class=\"num\">" + cell_text(s[4]) +
                 "</td><td class=\"num\">" + cell_text(s[5]) + "</td><td class=\"num\">" +
                 html_text(cell_text(s[6])) + "</td></tr>\n";
        p += "</tbody></table>\n";
    }

    p += "<h2>Notes</h2>\n";
    // The link to an identical file is listed among the notes, so None appears only when there is
    // neither a note nor a link.
    if (notes.empty() && copy_link.empty()) p += "<p>None.</p>\n";
    if (!notes.empty() || !copy_link.empty()) {
        p += "<ul>\n";
        for (const trcx::oddity& n : notes)
            p += "<li class=\"note\">" + html_text(n.note) + "</li>\n";
        if (!copy_link.empty()) p += "<li>" + copy_link + "</li>\n";
        p += "</ul>\n";
    }
    return p + "</body>\n</html>\n";
}

// Walks all rows, so that i stays the page number for the link while n counts the chosen ones. why
// is asked only about rows that chosen accepted and may rely on it, as the caller that reads
// notes.front() does. heading goes in unescaped and has to be fixed text.
std::string named_list(const std::vector<report_row>& rows, const char* heading,
                       const std::function<bool(const report_row&)>& chosen,
                       const std::function<std::string(const report_row&)>& why)
{
    std::string list;
    std::size_t n = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!chosen(rows[i])) continue;
        ++n;
        list += "<tr><td><a href=\"files/" + page_name(i) + "\">" + html_text(rows[i].shown_path) +
                "</a></td><td>" + html_text(why(rows[i])) + "</td></tr>\n";
    }
    if (n == 0) return {};
    // Up to 20 entries the list starts unfolded; from 21 on only its heading with the count shows.
    return "<details" + std::string(n <= 20 ? " open" : "") + "><summary>" + heading + " (" +
           std::to_string(n) + ")</summary>\n<table class=\"named\"><tbody>\n" + list +
           "</tbody></table></details>\n";
}

// bad marks the number only when it is above 0, so that 0 damaged files do not look like an alarm.
// what goes in as it is, so only fixed words are passed.
std::string count_row(const std::string& what, std::size_t n, bool bad = false)
{
    return "<tr><th>" + what + "</th><td class=\"num" + (bad && n > 0 ? " bad" : "") + "\">" +
           std::to_string(n) + "</td></tr>\n";
}

// Counts over the rows come first, then the summary, the frame of the table, the populations, and
// last the table's data with the script. Files counted in failed have no row and so appear in no
// other count.
std::string index_page(const std::vector<report_row>& rows, const column_index& at,
                       const std::vector<table_column>& columns, const input_list& in,
                       const std::vector<std::string>& shown_options, std::size_t failed,
                       const std::string& populations)
{
    std::size_t ok = 0, damaged = 0, foreign = 0, copies = 0, noted = 0, failing = 0;
    std::map<std::string, std::size_t> folders, per_month;
    std::string first_date, last_date;
    std::size_t undated = 0;
    for (const report_row& r : rows) {
        // The flags add up as 0 or 1. damaged is what remains when a file is neither translated
        // nor foreign.
        ok += r.translated;
        foreign += r.foreign;
        damaged += !r.translated && !r.foreign;
        copies += !r.copy_of.empty();
        noted += !r.notes.empty();
        failing += r.mask.starts_with("fails");
        const fs::path parent = trcx::path_from_name(text_of(r.wide[at["path"]])).parent_path();
        // A file named without a folder has an empty parent path and is counted under a dot.
        ++folders[parent.empty() ? std::string(".") : shown(parent)];
        const std::string start = text_of(r.wide[at["start"]]);
        const std::string month = year_month(start);
        // A start without a month counts as undated and takes no part in the first and last date,
        // so an empty text cannot become the earliest one.
        if (month.empty()) {
            ++undated;
            continue;
        }
        ++per_month[month];
        // Compared as text, which is also the order in time for dates written year first in fixed
        // widths: 1996-03-14 sorts before 1996-11-02.
        if (first_date.empty() || start < first_date) first_date = start;
        if (last_date.empty() || start > last_date) last_date = start;
    }

    std::string p = page_start("resdump report", "");
    p += "<h1>Archive report</h1>\n<section class=\"summary\">\n<h2>Summary</h2>\n";
    p += "<table class=\"counts\" id=\"counts\"><tbody>\n";
    p += count_row("files", rows.size());
    p += count_row("ok", ok);
    p += count_row("damaged", damaged, true);
    p += count_row("not result files", foreign, true);
    p += count_row("duplicates", copies);
    p += count_row("with gaps or notes", noted);
    // Taken from the columns and not from the number of failures, so that a limit line all files
    // pass still shows its row, with 0.
    const bool masked = std::any_of(columns.begin(), columns.end(),
                                    [](const table_column& c) { return c.label == "mask"; });
    if (masked) p += count_row("failing their limit line", failing, true);
    if (!in.skipped.empty()) p += count_row("passed over by the walk", in.skipped.size(), true);
    if (failed > 0) p += count_row("left out: could not be read", failed, true);
    p += "</tbody></table>\n";
    if (!in.skipped.empty()) {
        p += "<details" + std::string(in.skipped.size() <= 20 ? " open" : "") +
             "><summary>Passed over by the walk (" + std::to_string(in.skipped.size()) +
             ")</summary>\n<ul>\n";
        for (const std::string& line : in.skipped)
            p += "<li>" + html_text(line) + "</li>\n";
        p += "</ul></details>\n";
    }
    p += named_list(
        rows, "Damaged", [](const report_row& r) { return !r.translated && !r.foreign; },
        [](const report_row& r) { return r.status; });
    p += named_list(
        rows, "Not result files", [](const report_row& r) { return r.foreign; },
        [](const report_row& r) { return r.status; });
    p += named_list(
        rows, "Duplicates", [](const report_row& r) { return !r.copy_of.empty(); },
        [](const report_row& r) { return "the same bytes as " + r.copy_of; });
    if (masked)
        p += named_list(
            rows, "Failing their limit line",
            [](const report_row& r) { return r.mask.starts_with("fails"); },
            [](const report_row& r) { return r.mask; });
    p += named_list(
        rows, "With gaps or notes", [](const report_row& r) { return !r.notes.empty(); },
        [](const report_row& r) {
            return r.notes.front().note +
                   (r.notes.size() > 1 ? " (and " + std::to_string(r.notes.size() - 1) + " more)"
                                       : std::string());
        });

    p += "<h3>Dates</h3>\n";
    if (per_month.empty()) {
        p += "<p>No file holds a date.</p>\n";
    } else {
        p += "<p>From " + html_text(first_date) + " to " + html_text(last_date) +
             (undated > 0 ? "; " + std::to_string(undated) + " without a date" : std::string()) +
             ". Measurements per month:</p>\n" + calendar_table(per_month);
    }
    p += "<h3>Folders</h3>\n<details" + std::string(folders.size() <= 12 ? " open" : "") +
         "><summary>" + std::to_string(folders.size()) +
         (folders.size() == 1 ? " folder" : " folders") +
         "</summary>\n<table class=\"named\"><tbody>\n";
    for (const auto& [folder, n] : folders)
        p += "<tr><td>" + html_text(folder) + "</td><td class=\"num\">" + std::to_string(n) +
             "</td></tr>\n";
    p += "</tbody></table></details>\n";
    p += "<h3>Made with</h3>\n<p class=\"options\"><code>resdump report";
    for (const std::string& o : shown_options)
        p += " " + html_text(o);
    p += "</code> (resdump " TRCX_VERSION ")</p>\n</section>\n";

    p += "<section class=\"table-section\">\n<h2>Files</h2>\n<div id=\"files-controls\">"
         "<input type=\"search\" id=\"files-search\" placeholder=\"path or title\" "
         "aria-label=\"search the files by path or title\"><span id=\"files-count\"></span>"
         "</div>\n<div id=\"files-scroll\"><table id=\"files\"><colgroup>";
    // The order of the tests matters: title and date are of kind text too and have to be picked
    // out by label before the general width for text applies.
    for (const table_column& c : columns) {
        const char* width = c.kind == "path"     ? "19em"
                            : c.label == "title" ? "17em"
                            : c.kind == "text"   ? (c.label == "date" ? "10.5em" : "13em")
                            : c.kind == "int"    ? "5.5em"
                                                 : "7em";
        p += std::string("<col style=\"width:") + width + "\">";
    }
    // Head and body are left empty here: the rows travel as JSON further down, and without
    // JavaScript the noscript line sends the reader to the pages.
    p += "</colgroup><thead id=\"files-head\"></thead><tbody id=\"files-body\"></tbody></table>"
         "</div>\n<noscript><p>The table of files needs JavaScript; each file's page is in the "
         "folder files.</p></noscript>\n</section>\n" +
         populations;

    // One object with two arrays. Each column gives its label, its kind and the catalogue's name
    // for it; mask and status have no catalogue column and repeat their label as name.
    std::string data = "{\"columns\":[";
    for (std::size_t k = 0; k < columns.size(); ++k) {
        data += k ? ",{\"label\":" : "{\"label\":";
        append_json_string(data, columns[k].label);
        data += ",\"name\":";
        append_json_string(data, columns[k].wide ? at.names()[*columns[k].wide] : columns[k].label);
        data += ",\"kind\":";
        append_json_string(data, columns[k].kind);
        data += "}";
    }
    data += "],\"rows\":[\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The page number comes first, so the cells of the columns start at index 1: the first
        // file's array begins with 1, the number in files/1.html.
        data += (i ? ",[" : "[") + std::to_string(i + 1);
        for (const table_column& c : columns) {
            data += ',';
            if (!c.wide)
                append_json_string(data, c.label == "mask" ? rows[i].mask : rows[i].status);
            else if (c.kind == "path")
                append_json_string(data, rows[i].shown_path);
            else if (const catalog_cell& v = rows[i].wide[*c.wide];
                     v.type == catalog_cell::kind::none && c.why && rows[i].translated &&
                     !text_of(rows[i].wide[*c.why]).empty()) {
                // A figure refused of a file that is translated says why.
                data += "{\"refused\":";
                // An object in place of a value marks a refusal. For a file that was not
                // translated the cell stays plain, as its status already says why there are no
                // figures.
                append_json_string(data, text_of(rows[i].wide[*c.why]));
                data += '}';
            } else {
                append_cell_json(data, v);
            }
        }
        data += "]\n";
    }
    data += "]}";
    // Inside a script element, "</script" ends the text and "<!--<script" hides its end: JSON
    // writes every "<", which only a string can hold, as \u003c instead.
    std::string safe;
    // A lower bound: each < that is replaced makes the text five characters longer.
    safe.reserve(data.size());
    for (const char c : data)
        if (c == '<')
            safe += "\\u003c";
        else
            safe += c;
    p += "<script type=\"application/json\" id=\"report-rows\">" + safe + "</script>\n";
    p += std::string("<script>") + report_script + "</script>\n</body>\n</html>\n";
    return p;
}

// The population as envelope --by sees it: per group its files and the envelope of their curves
// drawn as plot --envelope draws it, and its outliers, each linked to its page.
std::string populations_section(const population_run& population,
                                const std::vector<std::size_t>& unmatched,
                                const std::vector<report_row>& rows, const report_options& opt,
                                const plot_options& plot, const char* no_plotting,
                                const std::vector<std::size_t>& page_files,
                                const std::vector<input_file>& files)
{
    const population_options& pop = opt.population;
    // Computed once and used for the counts, the drawing and the table, so the three agree. Its
    // outliers name units by their place in population.units.
    const trcx::population_envelope e = trcx::envelope_of(population.units, pop.request());
    std::string p = "<section class=\"populations\">\n<h2>Populations</h2>\n<p>" +
                    std::to_string(population.units.size()) +
                    (population.units.size() == 1 ? " file" : " files") + " in " +
                    std::to_string(e.groups.size()) +
                    (e.groups.size() == 1 ? " group" : " groups") + " by " +
                    html_text(pop.by_text) +
                    ", copies counted once; the levels of each group's files on a grid of " +
                    std::to_string(pop.per_decade) +
                    " offsets a decade, as <code>resdump "
                    "envelope</code> gives them.";
    if (!unmatched.empty())
        p += " " + std::to_string(unmatched.size()) +
             (unmatched.size() == 1 ? " file is" : " files are") +
             " left out: the grouping finds nothing in their titles.";
    p += "</p>\n";
    if (!unmatched.empty()) {
        p += "<details" + std::string(unmatched.size() <= 20 ? " open" : "") +
             "><summary>Left out by the grouping (" + std::to_string(unmatched.size()) +
             ")</summary>\n<ul>\n";
        for (const std::size_t page : unmatched)
            p += "<li><a href=\"files/" + page_name(page) + "\">" +
                 html_text(rows[page].shown_path) + "</a></li>\n";
        p += "</ul></details>\n";
    }
    // Without groups there is nothing to draw or to list, so the section is closed here.
    if (e.groups.empty()) return p + "</section>\n";
    std::vector<envelope_plot_outlier> drawn_outliers;
    for (const trcx::envelope_outlier& o : e.outliers) {
        // Three numberings meet here: input turns the unit into a page, and page_files turns the
        // page into an input. Pages and inputs drift apart as soon as one file could not be read,
        // and units also skip copies and files the grouping left out.
        const input_file& f = files[page_files[population.input[o.unit]]];
        // The first pass does not keep the records, so an outlier's file is read again. One that
        // can no longer be translated is missing from the drawing but still named in the table,
        // which uses the rows already held.
        const trcx::read_result r = trcx::read_result_file(f.path);
        if (!translation_obstacle(r).empty()) continue;
        drawn_outliers.push_back(
            {shown(f.path.filename()), trcx::build_noise_curve(*r.file.record, r.file.plan), o});
    }
    if (no_plotting == nullptr) {
        // A copy, because the caller's settings are for the curve of a single file. Annotation,
        // band and limit lines are switched off for the envelope; the rest, such as the bridging
        // of gaps, stays as chosen.
        plot_options envelope_plot = plot;
        envelope_plot.annotate = false;
        envelope_plot.band.clear();
        envelope_plot.masks = {};
        const plot_result drawn =
            draw_envelope(e, pop.percentiles, drawn_outliers, "envelope.svg", envelope_plot);
        if (drawn.error.empty())
            p += "<div class=\"curve\">" + inline_svg(drawn.image) + "</div>\n";
        else
            p += "<p class=\"note\">No envelope drawn: " + html_text(drawn.error) + "</p>\n";
    } else {
        p += "<p class=\"note\">No envelope drawn: " + html_text(no_plotting) + "</p>\n";
    }
    // max_element needs at least one percentile, but not a sorted list: from 50, 95 and 5 it takes
    // 95.
    const std::string highest =
        trcx::percentile_column(*std::max_element(pop.percentiles.begin(), pop.percentiles.end()));
    p += "<table class=\"named\"><thead><tr><th>group</th><th class=\"num\">files</th><th>"
         "outliers</th></tr></thead><tbody>\n";
    for (std::size_t g = 0; g < e.groups.size(); ++g) {
        std::string named;
        for (const trcx::envelope_outlier& o : e.outliers) {
            if (o.group != g) continue;
            // The unit leads to the page of the first of several identical files, as its copies
            // did not become units.
            const std::size_t page = population.input[o.unit];
            named += std::string(named.empty() ? "" : "<br>") + "<a href=\"files/" +
                     page_name(page) + "\">" + html_text(rows[page].shown_path) +
                     "</a>: " + with_decimals(o.excess_db, 2) + " dB above " + highest + " at " +
                     html_text(readable_frequency(o.offset_hz));
        }
        // An empty list can mean that no outlier was found or that none was looked for; outlier_db
        // tells the two apart.
        if (named.empty()) named = pop.outlier_db ? "none" : "not looked for (--outliers DB)";
        p += "<tr><td>" + html_text(e.groups[g].name) + "</td><td class=\"num\">" +
             std::to_string(e.groups[g].files) + "</td><td>" + named + "</td></tr>\n";
    }
    return p + "</tbody></table>\n</section>\n";
}

// The status of a file as the table and its page give it.
std::string status_of(const catalog_answer& a, const column_index& at)
{
    if (a.translated) return "ok";
    // The order decides the wording: a file of another kind is named as such before any refusal is
    // looked at, and the translation cell is used only when there is no refusal text.
    const std::string kind = text_of(a.rows.wide[at["not_result_file"]]);
    if (!kind.empty()) return "not a result file: " + kind;
    const std::string refusal = text_of(a.rows.wide[at["refusal"]]);
    return refusal.empty() ? text_of(a.rows.wide[at["translation"]]) : refusal;
}

// Works in two passes. The first reads each input and collects its row, its notes, its copies and
// its unit of the population; the second draws and writes the pages, when the number of each page
// is settled. The index follows, then the renaming. status starts as find_inputs leaves it and
// becomes 1 when a file cannot be read or publishing gives an error.
int run_report(const report_options& opt)
{
    int status = 0;
    const input_list in = find_inputs(opt.common, status);
    const std::vector<input_file> files = catalog_inputs(in.files);
    // "out/" and "out/." name the folder out.
    fs::path target = trcx::path_from_name(opt.output).lexically_normal();
    // Normalizing turns out/. into out/, whose file name is empty. Without this step the build
    // folder's name would lack the target's, and the parent would be the target itself.
    if (!target.has_filename() && target.has_parent_path()) target = target.parent_path();
    std::error_code ec;
    // Asked before the inputs are worked through, so that a refusal comes at once and not after
    // the whole archive has been read.
    if (fs::exists(fs::symlink_status(target, ec))) {
        // A report there is compared with the new one once made: kept, unchanged or replaced.
        if (const std::string why = report_folder::not_replaceable(target); !why.empty()) {
            std::fprintf(stderr, "resdump: %s\n", why.c_str());
            return 1;
        }
        // A report replaced with the inputs in it would take them with it.
        const fs::path folder = fs::weakly_canonical(target, ec);
        // Both sides are made canonical, so that a link or a .. in a path does not hide an input
        // that lies inside the target.
        for (const input_file& f : files) {
            const fs::path p = fs::weakly_canonical(f.path, ec);
            const auto [end, where] =
                std::mismatch(folder.begin(), folder.end(), p.begin(), p.end());
            // Reached when the whole folder path was matched: /a/out against /a/out/x/1.
            // /a/outer/1 does not match, because path elements are compared, not characters.
            if (end == folder.end()) {
                std::fprintf(stderr, "resdump: %s holds %s, an input; it is left as it is\n",
                             shown(target).c_str(), shown(f.path).c_str());
                return 1;
            }
        }
    }

    const trcx::catalog_request request = catalog_request_of(opt.figures, opt.title_encoding);
    const column_index at(request);
    const std::vector<table_column> columns = table_columns(at, request);
    for (const fs::path& left : remove_abandoned_builds(target))
        std::fprintf(stderr, "resdump: removed %s, left by an interrupted run\n",
                     shown(left).c_str());
    report_folder folder(target);
    if (!folder.error().empty()) {
        std::fprintf(stderr, "resdump: %s\n", folder.error().c_str());
        return 1;
    }

    plot_options plot;
    plot.annotate = true;
    if (!request.bands.empty()) plot.band = {request.bands[0].from_hz, request.bands[0].to_hz};
    plot.bridge_gaps = opt.figures.bridge_gaps;
    plot.masks = opt.figures.masks;
    plot.title_encoding = opt.title_encoding;
    // Null when this build can draw; otherwise the reason, which takes the place of the curve on
    // the pages of translated files and of the envelope.
    const char* no_plotting = plotting_unavailable();

    progress_bar bar = bar_for(opt.common, files.size());
    std::vector<report_row> rows;
    std::map<std::string, std::size_t> page_of; // by the path the catalogue names
    population_run population;                  // its input: the page of each unit
    std::vector<std::size_t> unmatched;         // pages of files the grouping left out
    // Grows in step with rows, so entry k of both belongs to page k. If the second of three inputs
    // cannot be read, page 1 is input 2.
    std::vector<std::size_t> page_files;        // the input of each page
    std::size_t failed = 0;
    duplicates copies;
    population_copies unit_copies; // as envelope finds them, on builds without digests too
    struct answer {
        catalog_answer rows;
        trcx::read_result read;
        std::vector<trcx::oddity> notes;
        std::optional<trcx::population_unit> unit; // none: not translated, or not grouped
        // work leaves it empty. Any text here makes the callback report the file and count it in
        // failed, and the file gets neither a row nor a page.
        std::string failure;
    };
    auto work = [&](std::size_t i) {
        answer a;
        // One read serves the figures, the notes and the population's unit, so all of them speak
        // of the same bytes.
        a.read = trcx::read_result_file(files[i].path);
        a.rows = catalog_answer_of(files[i], a.read, request);
        // The loaded file is looked into only when loading succeeded. That is a weaker condition
        // than being translated, so a damaged file can still have notes.
        if (trcx::load_failure(a.read).empty()) a.notes = trcx::find_oddities(a.read.file);
        if (a.rows.translated)
            a.unit = trcx::unit_of(*a.read.file.record, a.read.file.plan, opt.population.by,
                                   trcx::name_of(files[i].path.parent_path()),
                                   opt.population.per_decade);
        return a;
    };
    const std::size_t done =
        for_each_input(files, opt.common, bar, work, [&](std::size_t i, answer& a) {
            if (!a.failure.empty()) {
                bar.message(shown(files[i].path) + ": " + a.failure);
                status = 1;
                ++failed;
                return;
            }
            report_row row;
            row.shown_path = shown(files[i].path);
            row.translated = a.rows.translated;
            row.foreign = a.rows.foreign;
            // Reads the wide cells, so it has to come before they are moved into row.
            row.status = status_of(a.rows, at);
            if (const fs::path* first = copies.first_with(a.rows.sha256, files[i].path)) {
                // Has to run before the cells are moved into row, so that the mark goes along with
                // them.
                trcx::mark_duplicate(a.rows.rows, trcx::name_of(*first));
                const auto page = page_of.find(trcx::name_of(*first));
                row.copy_of = shown(*first);
                // page_of gets its entry as each row is made, so a file that came earlier can be
                // linked by now. Without an entry the copy is still named, only not linked.
                if (page != page_of.end()) {
                    row.copy = page->second;
                    row.copy_link = "the same bytes as <a href=\"" + page_name(page->second) +
                                    "\">" + html_text(shown(*first)) + "</a>";
                }
            }
            row.wide = std::move(a.rows.rows.wide);
            row.spurs = std::move(a.rows.rows.spurs);
            row.notes = std::move(a.notes);
            // Read from row.wide, because the cells in the answer have just been moved away; the
            // verdict in the next line depends on this too.
            row.title = text_of(row.wide[at["title"]]);
            row.mask = mask_verdict(row.wide, at);
            // Taken before push_back, so it is the index this row is about to get.
            const std::size_t page = rows.size();
            page_of[trcx::name_of(files[i].path)] = page;
            // A copy is one unit of the population, counted under the first file's name.
            if (a.unit && !unit_copies.copy(files, i, a.read.bytes, a.read.size)) {
                // units and input grow together: input[u] is the page of unit u, which
                // populations_section relies on for its links.
                population.units.push_back(std::move(*a.unit));
                population.input.push_back(page);
            } else if (a.rows.translated && !a.unit) {
                // A translated file without a unit is one the grouping did not match. A copy that
                // has a unit enters neither branch, so it is not reported as left out.
                unmatched.push_back(page);
            }
            rows.push_back(std::move(row));
            page_files.push_back(i);
        });
    // Fewer answers than files means that the run ended early. Nothing is published, and the
    // folder's destructor removes the build.
    if (done < files.size()) return status;
    bar.erase();

    // Each page with its curve drawn, in processes of their own: PLplot draws one image at a
    // time in a process.
    text_measures measures; // each process's own
    auto page_of_file = [&](std::size_t page) {
        const report_row& row = rows[page];
        const fs::path& path = files[page_files[page]].path;
        std::string curve, no_curve;
        // The cheap reasons come first: a file without a translation, then a build that cannot
        // draw. Only after both is the file read again and drawn.
        if (!row.translated) {
            no_curve = row.status;
        } else if (no_plotting != nullptr) {
            no_curve = no_plotting;
        } else {
            const trcx::read_result r = trcx::read_result_file(path);
            if (const std::string obstacle = translation_obstacle(r); !obstacle.empty()) {
                no_curve = obstacle; // no longer what it was a moment ago
            } else {
                const plot_result drawn =
                    draw_plot({{shown(path.filename()), r.file.record.get(), r.file.plan}},
                              "curve.svg", plot, &measures);
                if (drawn.error.empty())
                    curve = inline_svg(drawn.image);
                else
                    no_curve = drawn.error;
                // What the logarithmic axis cannot show is said under the curve.
                if (!curve.empty() && drawn.left_out > 0)
                    curve += "<p class=\"note\">" + std::to_string(drawn.left_out) +
                             (drawn.left_out == 1 ? " point" : " points") +
                             " at 0 Hz or below left out of the logarithmic frequency axis "
                             "(<code>resdump plot --linear</code> shows them)</p>";
            }
        }
        return folder.put(fs::path("files") / page_name(page),
                          file_page(row, at.names(), curve, no_curve));
    };
    progress_bar pages_bar = bar_for(opt.common, rows.size());
    // The first function makes a page and answers with an error text or nothing. The second
    // receives the answers in this process, where fail() reaches the folder object that publish()
    // is called on.
    const processes_outcome pages = in_processes(
        rows.size(), opt.common.jobs,
        [&](std::size_t page) {
            // Turns a shortage of memory into the error of this one page, with its path in the
            // message.
            try {
                return page_of_file(page);
            } catch (const std::bad_alloc&) {
                return std::string("not enough memory for the page of ") + rows[page].shown_path;
            }
        },
        [&](std::size_t page, const std::string& error) {
            pages_bar.advance(rows[page].shown_path);
            // One page that could not be written keeps the whole report from being published.
            if (!error.empty()) folder.fail(error);
        });
    // Two ways to come up short: lost holds a reason when pages went missing, and publish() then
    // reports it; an empty lost means that the run was stopped, and it ends here with the build
    // removed.
    if (pages.answered < rows.size()) {
        if (!pages.lost.empty()) {
            const std::size_t lost = rows.size() - pages.answered;
            folder.fail(std::to_string(lost) + (lost == 1 ? " page" : " pages") +
                        " not written: " + pages.lost);
        } else {
            tell_stopped(pages_bar, rows.size() - pages.answered);
            return status;
        }
    }
    pages_bar.erase();
    const std::string populations =
        populations_section(population, unmatched, rows, opt, plot, no_plotting, page_files, files);
    // The mark is what lets a later run with --overwrite accept this folder. Both writes do
    // nothing once an error is held, and publish() returns that error, so their results need no
    // look here.
    folder.write(report_mark, "resdump " TRCX_VERSION " made this report.\n");
    folder.write("index.html",
                 index_page(rows, at, columns, in, opt.shown_options, failed, populations));
    const written_file w = folder.publish(opt.overwrite);
    if (!w.error.empty()) {
        bar.message("resdump: " + w.error);
        status = 1;
        // Failed and kept mean that the new report does not stand under the name, so no summary
        // follows. A replaced report whose old copy could not be removed goes on to the summary,
        // yet returns 1.
        if (w.outcome == trcx::output_outcome::failed || w.outcome == trcx::output_outcome::kept)
            return status;
    }
    if (!opt.common.quiet) {
        bar.erase();
        std::size_t refused = 0, foreign = 0;
        for (const report_row& r : rows) {
            // Files of another kind are among the refused too; the last part of the line then
            // gives their number on its own.
            refused += !r.translated;
            foreign += r.foreign;
        }
        say(shown(target) + " " + outcome_word(w.outcome) + ": " + files_count(rows.size()) + ", " +
            std::to_string(refused) + " not translated" + skipped_part(in) + copies.counted() +
            not_result_part(foreign) + "\n");
    }
    return status;
}

// A word as a POSIX shell reads it back: in single quotes unless it needs none.
std::string shell_word(const std::string& word)
{
    // An empty word needs quotes as well, or it would vanish from the command. Any character
    // outside the list, a space or a star for example, calls for them too.
    const bool plain =
        !word.empty() &&
        word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij"
                               "klmnopqrstuvwxyz0123456789_./:=,+-@%") == std::string::npos;
    if (plain) return word;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote closes them, adds an escaped quote
    // and opens them again: it's becomes 'it'\''s'.
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The options of the command line that shape the report, as the summary names them: words a
// shell reads back as they were given.
std::vector<std::string> shown_options_of(const CLI::App& app)
{
    std::vector<std::string> shown;
    for (const CLI::Option* option : app.get_options()) {
        // An option that was not given has a count of 0, so defaults are not listed.
        if (option->count() == 0) continue;
        const std::string& name = option->get_single_name();
        // These do not shape the content. Leaving them out lets two runs that differ only in the
        // target's name or the number of jobs write the same index, which same_tree needs to find
        // a report unchanged.
        if (name == "output" || name == "jobs" || name == "progress" || name == "no-progress" ||
            name == "quiet" || name == "overwrite" || name == "help")
            continue;
        // Positional values are written as bare words, since no option name stands before them on
        // the command line.
        if (option->get_positional()) {
            for (const std::string& value : option->results())
                shown.push_back(shell_word(value));
            continue;
        }
        // A size of 0 means a flag, which takes no value: its name says everything.
        if (option->get_type_size_max() == 0) {
            shown.push_back("--" + name);
            continue;
        }
        // One entry per value, so a --band given twice comes out as two options with one value
        // each.
        for (const std::string& value : option->results())
            shown.push_back("--" + name + " " + shell_word(value));
    }
    return shown;
}

} // namespace

// Declares the options on app and returns the run for the caller to make after parsing. The parsed
// options are shared by the callback and the returned function, so they live as long as either of
// them.
declared_run declare_report(CLI::App& app)
{
    auto opt = std::make_shared<report_options>();
    declare_common(app, opt->common);
    app.add_option("-o,--output", opt->output,
                   plotting_unavailable() == nullptr
                       ? "the report's folder: DIR/index.html and a page per file in DIR/files"
                       : "the report's folder: DIR/index.html and a page per file in DIR/files "
                         "(this build draws no curves: the pages give the figures without them)")
        ->required()
        ->type_name("DIR");
    declare_figures(app, opt->figures,
                    "a band whose noise and jitter the table gives for every file, FROM:TO in Hz "
                    "(--band 12k:20M), as catalog does; the first one is the one each file's "
                    "curve is annotated with; repeatable",
                    "an offset whose spot noise the table gives for every file; repeatable");
    declare_title_encoding(app, opt->title_encoding);
    declare_population(app, opt->population, false);
    declare_overwrite(app, opt->overwrite);
    // Runs once app has been parsed, when the counts and results that shown_options_of reads are
    // filled in. app is held by reference and has to outlive the parsing.
    app.callback([opt, &app] { opt->shown_options = shown_options_of(app); });
    return [opt] { return run_report(*opt); };
}

} // namespace resdump
