// resdump catalog: a table of the whole archive, one row per file and one per spur, in SQLite
// (or the files' rows as CSV), so that an archive can be sorted and queried:
//   sqlite3 archive.sqlite "select path from files where jitter_s > 1e-12"
// The database is built in memory, in one transaction, and written as every output is: whole or
// not at all, the same bytes for the same archive.

#include "commands.hpp"
#include "console.hpp"
#include "in_order.hpp"
#include "record_export.hpp"
#include "record_text.hpp"
#include "run.hpp"
#include "trcx/catalog_entry.hpp"
#include "trcx/file_name.hpp"
#include "trcx/text.hpp"
#include "writing.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

#ifdef TRCX_SQLITE
#include <sqlite3.h>
#endif

namespace fs = std::filesystem;

namespace resdump {

namespace {

// A column's value: a number, a text, or nothing (SQL NULL, an empty CSV field).
struct cell {
    enum class kind { none, integer, real, text } type = kind::none;
    long long integer = 0;
    double real = 0;
    std::string text;

    static cell of(long long v) { return {kind::integer, v, 0, {}}; }
    // NaN is no number: NULL, as SQLite stores it anyway; an infinity stays one.
    static cell of(double v) { return std::isnan(v) ? cell{} : cell{kind::real, 0, v, {}}; }
    static cell of(std::string v) { return {kind::text, 0, 0, std::move(v)}; }
    static cell of(const trcx::figure& f) { return f.ok() ? of(f.value()) : cell{}; }
};

std::vector<std::pair<std::string, std::string>> file_columns()
{
    std::vector<std::pair<std::string, std::string>> c = {{"path", "TEXT PRIMARY KEY"},
                                                          {"size", "INTEGER"},
                                                          {"title", "TEXT"},
                                                          {"carrier_hz", "REAL"},
                                                          {"start", "TEXT"},
                                                          {"stop", "TEXT"},
                                                          {"ff1", "INTEGER"},
                                                          {"ff2", "INTEGER"},
                                                          {"rf1", "INTEGER"},
                                                          {"rf2", "INTEGER"},
                                                          {"segments_printed", "INTEGER"},
                                                          {"points", "INTEGER"},
                                                          {"spurs", "INTEGER"},
                                                          {"translation", "TEXT"},
                                                          {"refusal", "TEXT"}};
    for (const double hz : trcx::catalog_decades)
        c.emplace_back(trcx::catalog_decade_column(hz), "REAL");
    for (const char* name : {"integrated_dbc", "rms_phase_rad", "jitter_s", "total_jitter_s",
                             "residual_fm_hz", "mask_worst_margin_db", "mask_worst_offset_hz"})
        c.emplace_back(name, "REAL");
    c.emplace_back("mask_pass", "INTEGER");
    return c;
}

const std::vector<std::pair<std::string, std::string>> spur_columns = {
    {"path", "TEXT REFERENCES files(path)"},
    {"frequency_hz", "REAL"},
    {"dbc", "REAL"},
    {"kind", "TEXT"},
    {"segment", "INTEGER"},
    {"bin", "INTEGER"},
    {"jitter_s", "REAL"}};

struct catalog_rows {
    std::vector<cell> file;
    std::vector<std::vector<cell>> spurs;
    bool translated = false;
};

catalog_rows rows_of(const input_file& in, const options& opt)
{
    const trcx::read_result r = trcx::read_result_file(in.path);
    const std::string failure = trcx::load_failure(r);
    const trcx::catalog_entry e =
        trcx::catalog_entry_of(r.file, failure, opt.title_encoding, opt.mask);
    const std::string path = trcx::name_of(in.path);
    catalog_rows rows;
    rows.translated = e.translated;
    std::vector<cell>& f = rows.file;
    f.push_back(cell::of(path));
    // The size of the file that was read, not of one found under its name later.
    f.push_back(r.opened && r.error == 0 ? cell::of(static_cast<long long>(r.size)) : cell{});
    const bool loaded = failure.empty();
    f.push_back(loaded ? cell::of(e.title) : cell{});
    f.push_back(loaded ? cell::of(e.carrier) : cell{});
    f.push_back(e.start ? cell::of(*e.start) : cell{});
    f.push_back(e.stop ? cell::of(*e.stop) : cell{});
    for (const int index : {e.ranges.ff1, e.ranges.ff2, e.ranges.rf1, e.ranges.rf2})
        f.push_back(loaded ? cell::of(static_cast<long long>(index)) : cell{});
    f.push_back(e.translated ? cell::of(static_cast<long long>(e.segments_printed)) : cell{});
    f.push_back(e.translated ? cell::of(static_cast<long long>(e.points)) : cell{});
    f.push_back(e.translated ? cell::of(static_cast<long long>(e.spurs.size())) : cell{});
    f.push_back(cell::of(std::string(e.translated ? "accepted"
                                     : loaded     ? "refused"
                                                  : "not loaded")));
    f.push_back(e.refusal.empty() ? cell{}
                                  : cell::of(loaded ? "trcxlate refuses " + e.refusal : e.refusal));
    for (std::size_t i = 0; i < trcx::catalog_decades.size(); ++i)
        f.push_back(i < e.spot.size() ? cell::of(e.spot[i]) : cell{});
    if (e.whole) {
        for (const trcx::figure* x :
             {&e.whole->integrated_dbc, &e.whole->rms_phase_rad, &e.whole->rms_jitter_s,
              &e.whole->total_jitter_s, &e.whole->residual_fm_hz})
            f.push_back(cell::of(*x));
    } else {
        f.resize(f.size() + 5);
    }
    const bool masked = e.mask && e.mask->refusal == trcx::figure_refusal::none;
    f.push_back(masked ? cell::of(e.mask->worst_margin_db) : cell{});
    f.push_back(masked ? cell::of(e.mask->worst_offset_hz) : cell{});
    f.push_back(masked ? cell::of(static_cast<long long>(e.mask->pass)) : cell{});
    for (const trcx::spur_entry& s : e.spurs)
        rows.spurs.push_back({cell::of(path), cell::of(s.spur.freq), cell::of(s.spur.dbc),
                              cell::of(std::string(trcx::kind_name(s.spur.kind))),
                              cell::of(static_cast<long long>(s.spur.index)),
                              cell::of(static_cast<long long>(s.spur.bin)), cell::of(s.jitter_s)});
    return rows;
}

std::string csv_cell(const cell& c)
{
    switch (c.type) {
    case cell::kind::none:
        return {};
    case cell::kind::integer:
        return std::to_string(c.integer);
    case cell::kind::real:
        return shortest(c.real);
    case cell::kind::text:
        return csv_field(c.text);
    }
    return {};
}

// Where the rows go: a CSV table, or an SQLite database in memory.
class catalog_sink {
  public:
    virtual ~catalog_sink() = default;
    virtual std::string add(const catalog_rows& rows) = 0; // an error for people, or empty
    virtual std::string finish(std::string& bytes) = 0;
};

class csv_sink final : public catalog_sink {
  public:
    csv_sink()
    {
        for (const auto& [name, type] : file_columns())
            text_ += (text_.empty() ? "" : ",") + name;
        text_ += "\n";
    }
    std::string add(const catalog_rows& rows) override
    {
        for (std::size_t i = 0; i < rows.file.size(); ++i) {
            if (i != 0) text_ += ',';
            text_ += csv_cell(rows.file[i]);
        }
        text_ += "\n";
        return {};
    }
    std::string finish(std::string& bytes) override
    {
        bytes = std::move(text_);
        return {};
    }

  private:
    std::string text_;
};

#ifdef TRCX_SQLITE
class sqlite_sink final : public catalog_sink {
  public:
    sqlite_sink()
    {
        if (sqlite3_open(":memory:", &db_) != SQLITE_OK) {
            error_ = "cannot make the database: " + std::string(sqlite3_errmsg(db_));
            return;
        }
        const auto columns = file_columns();
        exec(create("files", columns) + create("spurs", spur_columns) + "BEGIN;");
        files_ = prepare("files", columns.size());
        spurs_ = prepare("spurs", spur_columns.size());
    }
    ~sqlite_sink() override
    {
        sqlite3_finalize(files_);
        sqlite3_finalize(spurs_);
        sqlite3_close(db_);
    }
    std::string add(const catalog_rows& rows) override
    {
        insert(files_, rows.file);
        for (const std::vector<cell>& spur : rows.spurs)
            insert(spurs_, spur);
        return error_;
    }
    std::string finish(std::string& bytes) override
    {
        exec("COMMIT;");
        if (!error_.empty()) return error_;
        sqlite3_int64 size = 0;
        unsigned char* data = sqlite3_serialize(db_, "main", &size, 0);
        if (data == nullptr) return "cannot make the database: not enough memory";
        bytes.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
        sqlite3_free(data);
        return {};
    }

  private:
    static std::string create(const char* table,
                              const std::vector<std::pair<std::string, std::string>>& columns)
    {
        std::string sql = std::string("CREATE TABLE ") + table + " (";
        for (std::size_t i = 0; i < columns.size(); ++i)
            sql += (i ? ", " : "") + columns[i].first + " " + columns[i].second;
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
    void insert(sqlite3_stmt* statement, const std::vector<cell>& row)
    {
        if (!error_.empty()) return;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const int at = static_cast<int>(i) + 1;
            const cell& c = row[i];
            switch (c.type) {
            case cell::kind::none:
                sqlite3_bind_null(statement, at);
                break;
            case cell::kind::integer:
                sqlite3_bind_int64(statement, at, c.integer);
                break;
            case cell::kind::real:
                sqlite3_bind_double(statement, at, c.real);
                break;
            case cell::kind::text:
                // A name that is not UTF-8 (bytes on POSIX) goes in as it is, as a BLOB: TEXT
                // must be UTF-8 for the tools that read it.
                if (trcx::is_utf8(c.text))
                    sqlite3_bind_text(statement, at, c.text.data(), static_cast<int>(c.text.size()),
                                      SQLITE_TRANSIENT);
                else
                    sqlite3_bind_blob(statement, at, c.text.data(), static_cast<int>(c.text.size()),
                                      SQLITE_TRANSIENT);
                break;
            }
        }
        if (sqlite3_step(statement) != SQLITE_DONE)
            error_ = "cannot make the database: " + std::string(sqlite3_errmsg(db_));
        sqlite3_reset(statement);
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* files_ = nullptr;
    sqlite3_stmt* spurs_ = nullptr;
    std::string error_;
};
#endif

} // namespace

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

int run_catalog(const options& opt)
{
    int status = 0;
    const input_list in = find_inputs(opt, status);
    const std::vector<input_file>& files = in.files;
    const fs::path target = trcx::path_from_name(opt.output);
    std::vector<planned_output> one = {{target, ""}};
    prepare(files, one);
    if (!one[0].refusal.empty()) {
        if (!one[0].reported) std::fprintf(stderr, "resdump: %s\n", one[0].refusal.c_str());
        return 1;
    }
    std::unique_ptr<catalog_sink> sink;
    const std::string ext = trcx::folded_name(trcx::name_of(target.extension()));
#ifdef TRCX_SQLITE
    if (ext != ".csv") sink = std::make_unique<sqlite_sink>();
#endif
    if (!sink) sink = std::make_unique<csv_sink>();

    progress_bar bar = bar_for(opt, files.size());
    std::string failure;
    std::size_t refused = 0;
    auto work = [&](std::size_t i) {
        struct answer {
            catalog_rows rows;
            std::string text;
        };
        return guarded([&] { return answer{rows_of(files[i], opt), ""}; }, answer{}, &answer::text);
    };
    const std::size_t done = run_in_order(
        files.size(), opt.jobs, work,
        [&](std::size_t i, const auto& a) {
            bar.advance(shown(files[i].path));
            if (!a.text.empty()) {
                bar.message(shown(files[i].path) + ": " + a.text);
                status = 1;
                return;
            }
            if (!a.rows.translated) ++refused;
            if (failure.empty()) failure = sink->add(a.rows);
        },
        stopping);
    if (stopping()) {
        tell_stopped(bar, files.size() - done);
        return status;
    }
    std::string bytes;
    if (failure.empty()) failure = sink->finish(bytes);
    written_file w{};
    if (failure.empty()) w = write_file(target, bytes, opt, true);
    if (!failure.empty() || !w.error.empty()) {
        bar.message("resdump: " + (failure.empty() ? w.error : failure));
        return 1;
    }
    if (!opt.quiet) {
        bar.erase();
        const char* outcome = w.outcome == trcx::output_outcome::unchanged  ? "unchanged"
                              : w.outcome == trcx::output_outcome::replaced ? "replaced"
                                                                            : "written";
        say(shown(target) + " " + outcome + ": " + files_count(done) + ", " +
            std::to_string(refused) + " not translated" + skipped_part(in) + "\n");
    }
    return status;
}

} // namespace resdump
