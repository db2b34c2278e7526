// resdump catalog: a table of the whole archive, one row per file and one per spur, band, spot
// and gap, in SQLite (or a row per file as CSV), so that an archive can be sorted and queried:
//   sqlite3 archive.sqlite "select path from bands where from_hz = 12e3 and to_hz = 20e6
//                           and rms_jitter_s > 1e-12"
// The database is built in memory, in one transaction, and written as every output is: whole or
// not at all. A catalogue that holds what the old one at the target holds, but for when it was
// made, leaves that one as it is.

#include "catalog_rows.hpp"
#include "commands.hpp"
#include "console.hpp"
#include "duplicates.hpp"
#include "in_order.hpp"
#include "option_declarations.hpp"
#include "record_export.hpp"
#include "record_text.hpp"
#include "run.hpp"
#include "trcx/catalog_entry.hpp"
#include "trcx/content_hash.hpp"
#include "trcx/file_identity.hpp"
#include "trcx/file_name.hpp"
#include "trcx/text.hpp"
#include "writing.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#ifdef TRCX_SQLITE
#include <sqlite3.h>
#endif

namespace fs = std::filesystem;

namespace resdump {

namespace {

using trcx::catalog_cell;
using trcx::catalog_column;
using trcx::catalog_table;

struct catalog_options {
    common_options common;
    std::string output;
    bool overwrite = false;
    figure_options figures;
    trcx::text_encoding title_encoding = trcx::text_encoding::cp437;
};

trcx::catalog_request request_of(const catalog_options& options)
{
    return catalog_request_of(options.figures, options.title_encoding);
}

std::string csv_cell(const catalog_cell& c)
{
    switch (c.type) {
    case catalog_cell::kind::none:
        return {};
    case catalog_cell::kind::integer:
        return std::to_string(c.integer);
    case catalog_cell::kind::real:
        return shortest(c.real);
    case catalog_cell::kind::text:
        return csv_field(c.text);
    }
    return {};
}

// Where the rows go: a CSV table, or an SQLite database in memory; deliver puts the catalogue
// under the target's name, or says why not.
class catalog_sink {
  public:
    virtual ~catalog_sink() = default;
    virtual std::string add(const trcx::catalog_rows& rows) = 0; // an error for people, or empty
    virtual written_file deliver(const fs::path& target, bool overwrite) = 0;
};

class csv_sink final : public catalog_sink {
  public:
    explicit csv_sink(const trcx::catalog_request& request)
    {
        const std::vector<catalog_column> columns =
            trcx::catalog_columns(catalog_table::wide, request);
        width_ = columns.size();
        for (const catalog_column& c : columns)
            text_ += (text_.empty() ? "" : ",") + csv_field(c.name);
        text_ += "\n";
    }
    std::string add(const trcx::catalog_rows& rows) override
    {
        assert(rows.wide.size() == width_);
        for (std::size_t i = 0; i < rows.wide.size(); ++i) {
            if (i != 0) text_ += ',';
            text_ += csv_cell(rows.wide[i]);
        }
        text_ += "\n";
        return {};
    }
    written_file deliver(const fs::path& target, bool overwrite) override
    {
        return write_file(target, text_, overwrite, true);
    }

  private:
    std::size_t width_ = 0;
    std::string text_;
};

#ifdef TRCX_SQLITE
// "2026-12-26T09:27:05Z": now, in UTC, to the second.
std::string utc_now()
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
#ifdef _WIN32
    t = *std::gmtime(&now); // the C runtime's is per thread there
#else
    gmtime_r(&now, &t);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &t);
    return text;
}

// The rows of `sql` in both databases are the same, value for value.
bool same_rows(sqlite3* a, sqlite3* b, const std::string& sql)
{
    sqlite3_stmt* qa = nullptr;
    sqlite3_stmt* qb = nullptr;
    bool same = sqlite3_prepare_v2(a, sql.c_str(), -1, &qa, nullptr) == SQLITE_OK &&
                sqlite3_prepare_v2(b, sql.c_str(), -1, &qb, nullptr) == SQLITE_OK &&
                sqlite3_column_count(qa) == sqlite3_column_count(qb);
    while (same) {
        const int ra = sqlite3_step(qa);
        if (ra != sqlite3_step(qb)) {
            same = false;
            break;
        }
        if (ra != SQLITE_ROW) {
            same = ra == SQLITE_DONE;
            break;
        }
        for (int c = 0; same && c < sqlite3_column_count(qa); ++c) {
            const int type = sqlite3_column_type(qa, c);
            if (type != sqlite3_column_type(qb, c)) {
                same = false;
            } else if (type == SQLITE_INTEGER) {
                same = sqlite3_column_int64(qa, c) == sqlite3_column_int64(qb, c);
            } else if (type == SQLITE_FLOAT) {
                const double x = sqlite3_column_double(qa, c);
                const double y = sqlite3_column_double(qb, c);
                same = std::memcmp(&x, &y, sizeof x) == 0;
            } else if (type != SQLITE_NULL) {
                const void* x = sqlite3_column_blob(qa, c);
                const int n = sqlite3_column_bytes(qa, c);
                const void* y = sqlite3_column_blob(qb, c);
                same = n == sqlite3_column_bytes(qb, c) && (n == 0 || std::memcmp(x, y, n) == 0);
            }
        }
    }
    sqlite3_finalize(qa);
    sqlite3_finalize(qb);
    return same;
}

class sqlite_sink final : public catalog_sink {
  public:
    sqlite_sink(const trcx::catalog_request& request,
                std::vector<std::pair<std::string, std::string>> made)
        : made_(std::move(made))
    {
        // One thread uses the database, and nothing is rolled back: a run that fails throws
        // it away whole. So no locks of SQLite's own and no rollback journal.
        if (sqlite3_open_v2(":memory:", &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            error_ = "cannot make the database: " + std::string(sqlite3_errmsg(db_));
            return;
        }
        for (const catalog_table t : tables) {
            const std::vector<catalog_column> columns = trcx::catalog_columns(t, request);
            exec(create(table_name(t), columns));
            widths_.push_back(columns.size());
            statements_.push_back(prepare(table_name(t), columns.size()));
        }
        exec("PRAGMA journal_mode=OFF;CREATE TABLE made (what TEXT, value TEXT);BEGIN;");
    }
    ~sqlite_sink() override
    {
        for (sqlite3_stmt* s : statements_)
            sqlite3_finalize(s);
        sqlite3_close(db_);
    }
    std::string add(const trcx::catalog_rows& rows) override
    {
        insert_into(0, rows.files);
        for (const auto& r : rows.spurs)
            insert_into(1, r);
        for (const auto& r : rows.bands)
            insert_into(2, r);
        for (const auto& r : rows.spots)
            insert_into(3, r);
        for (const auto& r : rows.gaps)
            insert_into(4, r);
        return error_;
    }
    written_file deliver(const fs::path& target, bool overwrite) override
    {
        sqlite3_stmt* made = prepare("made", 2);
        for (const auto& [what, value] : made_)
            insert(made, {catalog_cell::of(what), catalog_cell::of(value)});
        sqlite3_finalize(made);
        exec("COMMIT;");
        written_file w;
        if (!error_.empty()) {
            w.error = error_;
            return w;
        }
        if (std::optional<written_file> through = into_database(target, overwrite)) return *through;
        // No database is there: the catalogue is written whole under a temporary name and
        // renamed, as every output is. A journal or WAL left beside the name belongs to no
        // database; SQLite would roll it into this one when it is next opened.
        for (const char* side : {"-journal", "-wal", "-shm"}) {
            fs::path orphan = target;
            orphan += side;
            std::error_code ec;
            fs::remove(orphan, ec);
        }
        sqlite3_int64 size = 0;
        unsigned char* data = sqlite3_serialize(db_, "main", &size, 0);
        if (data == nullptr) {
            w.error = "cannot make the database: not enough memory";
            return w;
        }
        const std::string_view bytes(reinterpret_cast<const char*>(data),
                                     static_cast<std::size_t>(size));
        w = write_file(target, bytes, overwrite, true);
        sqlite3_free(data);
        return w;
    }

  private:
    static constexpr catalog_table tables[] = {catalog_table::files, catalog_table::spurs,
                                               catalog_table::bands, catalog_table::spots,
                                               catalog_table::gaps};
    static const char* table_name(catalog_table t)
    {
        switch (t) {
        case catalog_table::files:
            return "files";
        case catalog_table::spurs:
            return "spurs";
        case catalog_table::bands:
            return "bands";
        case catalog_table::spots:
            return "spots";
        case catalog_table::gaps:
            return "gaps";
        case catalog_table::wide:
            break;
        }
        return "wide";
    }

    // Where a database is at `target`, this catalogue put into it through SQLite, which first
    // rolls back a journal a crashed writer left, or reads the WAL beside it, and keeps to the
    // locks of its readers: one that holds what this one does, but for when it was made, stays
    // as it is; another is replaced with --overwrite, in one transaction, whole or not at all.
    // Nothing when no database is there.
    std::optional<written_file> into_database(const fs::path& target, bool overwrite)
    {
        std::error_code ec;
        if (!fs::is_regular_file(target, ec)) return std::nullopt;
        sqlite3* other = nullptr;
        const std::string name = trcx::name_of(target);
        if (sqlite3_open_v2(name.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
            sqlite3_busy_timeout(other, 10000) != SQLITE_OK ||
            sqlite3_exec(other, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) !=
                SQLITE_OK) {
            const int code = sqlite3_errcode(other);
            const std::string message = sqlite3_errmsg(other);
            sqlite3_close(other);
            if (code == SQLITE_NOTADB || code == SQLITE_CANTOPEN) return std::nullopt;
            written_file w;
            w.error = "cannot read " + shown(target) + ": " + message;
            return w;
        }
        written_file w;
        if (same_content(other)) {
            w.outcome = trcx::output_outcome::unchanged;
        } else if (!overwrite) {
            w.outcome = trcx::output_outcome::kept;
            w.error = "kept " + shown(target) + ": it exists and differs; --overwrite replaces it";
        } else {
            w = replace_database(other, target);
        }
        sqlite3_close(other);
        return w;
    }

    written_file replace_database(sqlite3* target_db, const fs::path& target)
    {
        written_file w;
        sqlite3_backup* copy = sqlite3_backup_init(target_db, "main", db_, "main");
        int rc = copy == nullptr ? sqlite3_errcode(target_db) : SQLITE_OK;
        // Some pages at a time, so that a stop is heard: unfinished, the copy is rolled back.
        // A lock another program holds is waited for as long as the busy timeout.
        while (copy != nullptr && !stopping() && (rc = sqlite3_backup_step(copy, 256)) == SQLITE_OK)
            ;
        if (copy != nullptr) sqlite3_backup_finish(copy);
        if (rc == SQLITE_DONE) {
            w.outcome = trcx::output_outcome::replaced;
        } else {
            w.outcome = trcx::output_outcome::failed;
            w.error = "cannot replace " + shown(target) + ": " +
                      (stopping() ? std::string("stopped") : sqlite3_errstr(rc)) +
                      "; it is as it was";
        }
        return w;
    }

    // Whether the database `other` holds the tables and rows this one does, but for when it was
    // made.
    bool same_content(sqlite3* other)
    {
        bool same = same_rows(db_, other,
                              "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
        for (const catalog_table t : tables)
            same = same &&
                   same_rows(db_, other,
                             std::string("SELECT * FROM ") + table_name(t) + " ORDER BY rowid");
        return same &&
               same_rows(db_, other, "SELECT * FROM made WHERE what <> 'made_at' ORDER BY rowid");
    }
    static std::string create(const char* table, const std::vector<catalog_column>& columns)
    {
        std::string sql = std::string("CREATE TABLE ") + table + " (";
        for (std::size_t i = 0; i < columns.size(); ++i)
            sql += (i ? ", " : "") + columns[i].name + " " + columns[i].type;
        return sql + ");";
    }
    void exec(const std::string& sql)
    {
        char* message = nullptr;
        if (error_.empty() &&
            sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
            error_ = "cannot make the database: " + std::string(message ? message : "?");
        sqlite3_free(message);
    }
    sqlite3_stmt* prepare(const char* table, std::size_t count)
    {
        std::string sql = std::string("INSERT INTO ") + table + " VALUES (";
        for (std::size_t i = 0; i < count; ++i)
            sql += i ? ",?" : "?";
        sql += ")";
        sqlite3_stmt* statement = nullptr;
        if (error_.empty() &&
            sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            error_ = "cannot make the database: " + std::string(sqlite3_errmsg(db_));
        return statement;
    }
    void insert_into(std::size_t table, const std::vector<catalog_cell>& row)
    {
        // A row of another width would bind what the one before left in the statement.
        assert(row.size() == widths_[table]);
        insert(statements_[table], row);
    }
    void insert(sqlite3_stmt* statement, const std::vector<catalog_cell>& row)
    {
        if (!error_.empty()) return;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const int at = static_cast<int>(i) + 1;
            const catalog_cell& c = row[i];
            switch (c.type) {
            case catalog_cell::kind::none:
                sqlite3_bind_null(statement, at);
                break;
            case catalog_cell::kind::integer:
                sqlite3_bind_int64(statement, at, c.integer);
                break;
            case catalog_cell::kind::real:
                sqlite3_bind_double(statement, at, c.real);
                break;
            case catalog_cell::kind::text:
                // A name that is not UTF-8 (bytes on POSIX) goes in as it is, as a BLOB: TEXT
                // must be UTF-8 for the tools that read it.
                if (trcx::is_utf8(c.text))
                    sqlite3_bind_text(statement, at, c.text.data(), static_cast<int>(c.text.size()),
                                      SQLITE_STATIC);
                else
                    sqlite3_bind_blob(statement, at, c.text.data(), static_cast<int>(c.text.size()),
                                      SQLITE_STATIC);
                break;
            }
        }
        if (sqlite3_step(statement) != SQLITE_DONE)
            error_ = "cannot make the database: " + std::string(sqlite3_errmsg(db_));
        sqlite3_reset(statement);
    }

    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
    std::vector<std::size_t> widths_;
    std::vector<std::pair<std::string, std::string>> made_;
    std::string error_;
};

// How the catalogue was made, a row each: what the run was asked for, by which version, when.
std::vector<std::pair<std::string, std::string>> made_rows(const trcx::catalog_request& request)
{
    std::vector<std::pair<std::string, std::string>> made = {
        {"version", "resdump " TRCX_VERSION},
        {"made_at", utc_now()},
        {"title_encoding", trcx::encoding_name(request.encoding)},
        {"bridge_gaps", request.gaps == trcx::gap_rule::bridge ? "yes" : "no"}};
    for (const trcx::band_edges& b : request.bands)
        made.emplace_back("band", shortest(b.from_hz) + ":" + shortest(b.to_hz));
    for (const double offset : request.spots)
        made.emplace_back("spot", shortest(offset));
    for (const auto& [carrier, line] : request.masks.by_carrier)
        made.emplace_back("mask", shortest(carrier) + "=" + line.name);
    if (request.masks.every) made.emplace_back("mask", request.masks.every->name);
    return made;
}
#endif

// Why `output` names no catalogue format this build writes; empty when it names one.
std::string catalog_name_problem(const std::string& output)
{
    const std::string ext =
        trcx::folded_name(trcx::name_of(trcx::path_from_name(output).extension()));
    if (ext == ".csv") return {};
    if (ext == ".sqlite" || ext == ".db") {
#ifdef TRCX_SQLITE
        return {};
#else
        return "this build has no SQLite: -o names a .csv table instead";
#endif
    }
    return "cannot tell the catalogue's format from " + trcx::shown_name(output) +
           " (use .sqlite, .db or .csv)";
}

int run_catalog(const catalog_options& opt)
{
    int status = 0;
    const input_list in = find_inputs(opt.common, status);
    const std::vector<input_file> files = catalog_inputs(in.files);
    const fs::path target = trcx::path_from_name(opt.output);
    if (std::string why; !prepare_one(files, target, why)) {
        if (!why.empty()) std::fprintf(stderr, "resdump: %s\n", why.c_str());
        return 1;
    }
    const trcx::catalog_request request = request_of(opt);
    const std::string ext = trcx::folded_name(trcx::name_of(target.extension()));
    // The CSV form names a column after each band and spot; the database keeps them in rows.
    if (const std::string twice =
            ext == ".csv"
                ? trcx::repeated_column(trcx::catalog_columns(catalog_table::wide, request))
                : std::string();
        !twice.empty()) {
        std::fprintf(stderr,
                     "resdump: two --band or --spot are named %s (the same to six digits)\n",
                     twice.c_str());
        return 2;
    }
    std::unique_ptr<catalog_sink> sink;
#ifdef TRCX_SQLITE
    if (ext != ".csv") sink = std::make_unique<sqlite_sink>(request, made_rows(request));
#endif
    if (!sink) sink = std::make_unique<csv_sink>(request);

    progress_bar bar = bar_for(opt.common, files.size());
    std::string sink_failure; // the first row the catalogue could not take
    std::size_t refused = 0, foreign = 0;
    duplicates copies;
    auto work = [&](std::size_t i) {
        struct answer {
            catalog_answer rows;
            std::string failure;
        };
        return answer{catalog_answer_of(files[i], trcx::read_result_file(files[i].path), request),
                      ""};
    };
    const std::size_t done =
        for_each_input(files, opt.common, bar, work, [&](std::size_t i, auto& a) {
            if (!a.failure.empty()) {
                bar.message(shown(files[i].path) + ": " + a.failure);
                status = 1;
                return;
            }
            if (!a.rows.translated) ++refused;
            if (const fs::path* first = copies.first_with(a.rows.sha256, files[i].path))
                trcx::mark_duplicate(a.rows.rows, trcx::name_of(*first));
            foreign += a.rows.foreign;
            if (sink_failure.empty()) sink_failure = sink->add(a.rows.rows);
        });
    if (done < files.size()) return status;
    written_file w{};
    if (sink_failure.empty()) w = sink->deliver(target, opt.overwrite);
    if (!sink_failure.empty() || !w.error.empty()) {
        bar.message("resdump: " + (sink_failure.empty() ? w.error : sink_failure));
        return 1;
    }
    if (!opt.common.quiet) {
        bar.erase();
        say(shown(target) + " " + outcome_word(w.outcome) + ": " + files_count(done) + ", " +
            std::to_string(refused) + " not translated" + skipped_part(in) + copies.counted() +
            not_result_part(foreign) + "\n");
    }
    return status;
}

} // namespace

declared_run declare_catalog(CLI::App& app)
{
    auto opt = std::make_shared<catalog_options>();
    declare_common(app, opt->common);
    app.add_option("-o,--output", opt->output,
#ifdef TRCX_SQLITE
                   "the catalogue: .sqlite or .db (tables files and spurs), or .csv (the "
                   "files' rows)"
#else
                   "the catalogue, a .csv table of the files' rows (this build has no SQLite)"
#endif
                   )
        ->required()
        ->type_name("CATALOGUE");
    declare_figures(app, opt->figures,
                    "a band whose figures the table bands holds for every file, FROM:TO in Hz "
                    "(--band 12k:20M), so that files measured over different offsets compare over "
                    "the same one; repeatable",
                    "an offset whose spot noise the table spots holds for every file; "
                    "repeatable");
    declare_title_encoding(app, opt->title_encoding);
    declare_overwrite(app, opt->overwrite);
    app.callback([opt] {
        if (const std::string problem = catalog_name_problem(opt->output); !problem.empty())
            throw CLI::ValidationError(problem);
    });
    return [opt] { return run_catalog(*opt); };
}

} // namespace resdump
