// resdump verify: each file's translation made years ago against what it translates to today.

#include "commands.hpp"
#include "compare_text.hpp"
#include "console.hpp"
#include "in_order.hpp"
#include "option_declarations.hpp"
#include "outputs.hpp"
#include "run.hpp"
#include "trcx/file_name.hpp"
#include "trcx/file_reading.hpp"
#include "trcx/text.hpp"
#include "trcx/translation.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

namespace fs = std::filesystem;

namespace resdump {

namespace {

// Where the translation made for an input before would be: STEM.TXT beside it, or at its
// mirrored place under `translations` (as translate -o writes it), and the files there whose
// names are that name in any letter case.
struct candidates {
    fs::path wanted;
    std::vector<fs::path> found; // the name as it is spelt first, the others in byte order
};

class translation_finder {
  public:
    explicit translation_finder(const fs::path& translations) : root_(translations) {}

    candidates find(const input_file& in)
    {
        candidates c;
        c.wanted = root_.empty() ? fs::path(in.path).replace_extension(".TXT")
                                 : mirrored(root_, in, ".TXT");
        const fs::path folder = c.wanted.has_parent_path() ? c.wanted.parent_path() : ".";
        const std::string name = trcx::name_of(c.wanted.filename());
        // Every name, those that are no regular file too, which are then named for what they
        // are rather than passed over.
        const std::vector<std::string>& names =
            folders_.try_emplace(folder, folder).first->second.folding_as(name);
        for (const std::string& n : names)
            if (n == name) c.found.push_back(c.wanted);
        for (const std::string& n : names)
            if (n != name) c.found.push_back(c.wanted.parent_path() / trcx::path_from_name(n));
        return c;
    }

  private:
    fs::path root_;
    std::map<fs::path, folded_names> folders_; // each folder's, read once
};

struct verdict {
    enum class outcome { ok, differs, missing, failed };
    outcome result = outcome::failed;
    std::string text;
    bool foreign = false; // failed: not loaded, another kind of file
};

// What the options ask of an old translation's line ends and last byte.
struct demands {
    std::optional<line_end> ends; // --crlf, --lf
    bool strict = false;          // no ^Z at the end
};

struct verify_options {
    common_options common;
    std::string translations; // the folder translate -o wrote them to, or empty: beside each
    demands want;
    bool only_translated = false; // files without a translation are counted, not named
};

// `read_cut`: the old text was read only in part, so its last line read need not be its last.
// `lines`: today's text has so many.
std::string difference_text(const line_difference& d, const fs::path& old, bool read_cut,
                            long lines)
{
    if (d.cut_short && !read_cut) {
        if (d.found_end && d.line == 1) return shown(old) + " is empty";
        return shown(old) + " is cut short: it ends " +
               (d.found_end ? "after line " + std::to_string(d.line - 1)
                            : "at column " + std::to_string(d.column) + " of line " +
                                  std::to_string(d.line)) +
               " of " + std::to_string(lines);
    }
    const std::string expected =
        d.expected_end ? "the end of the text" : "\"" + shown_excerpt(d.expected) + "\"";
    const std::string found = d.found_end
                                  ? "the end of the text"
                                  : "\"" + shown_excerpt(d.found) + "\"" +
                                        (d.found_unended && !read_cut ? " with no line end" : "");
    std::string where = "line " + std::to_string(d.line) + " of " + shown(old) + " differs";
    if (d.column > 0) where += " at column " + std::to_string(d.column);
    return where + ": expected " + expected + ", found " + found;
}

// One old translation against today's text.
verdict compare_one(const std::string& today, const fs::path& old_translation, const demands& want)
{
    using outcome = verdict::outcome;
    // An old translation longer than today's with every line end as CR LF, and a ^Z, differs,
    // or has bytes after its ^Z: only that much of it (and a byte) is read.
    const std::size_t longest =
        today.size() + static_cast<std::size_t>(std::count(today.begin(), today.end(), '\n')) + 2;
    const trcx::file_prefix old = trcx::read_prefix(old_translation, longest);
    if (old.error != 0 || old.kind != trcx::file_kind::regular)
        return {outcome::failed, "cannot read " + shown(old_translation) + ": " +
                                     (old.error != 0 ? std::strerror(old.error)
                                                     : trcx::not_a_regular_file(old.kind))};
    const translation_comparison c = compare_old_translation(today, old.bytes);
    const std::string ends = line_ends_summary(c);
    if (c.difference && (!c.ends_change || c.difference->line < c.ends_change->line))
        return {outcome::differs,
                difference_text(*c.difference, old_translation, old.longer,
                                static_cast<long>(std::count(today.begin(), today.end(), '\n')))};
    if (c.ends_change) return {outcome::differs, shown(old_translation) + ": " + ends};
    if (want.ends && c.ends != *want.ends)
        return {outcome::differs, shown(old_translation) + " has " + line_end_name(c.ends) +
                                      " line ends, not " + line_end_name(*want.ends)};
    if (want.strict && c.dos_eof)
        return {outcome::differs,
                shown(old_translation) +
                    (c.after_eof ? " ends with ^Z and bytes after it" : " ends with ^Z") +
                    ", which --strict does not accept"};
    return {outcome::ok, "ok (" + ends + ")"};
}

verdict compare(const input_file& input, const candidates& old, const demands& want)
{
    using outcome = verdict::outcome;
    const trcx::read_result r = trcx::read_result_file(input.path);
    const std::string obstacle = translation_obstacle(r);
    if (!obstacle.empty())
        return {outcome::failed, "cannot be translated: " + obstacle, is_foreign(r)};
    if (old.found.empty())
        return {outcome::missing, "no translation found (looked for " + shown(old.wanted) + ")"};
    trcx::memory_sink today;
    trcx::write_translation(*r.file.record, r.file.plan, today);
    if (old.found.size() == 1) return compare_one(today.text(), old.found[0], want);
    // Names that differ only in letter case: which was meant cannot be told, so each is
    // compared and the file is ok only when all are.
    verdict v{outcome::ok, std::to_string(old.found.size()) +
                               " translations whose names differ only in letter case:"};
    for (const fs::path& each : old.found) {
        const verdict one = compare_one(today.text(), each, want);
        v.text.append(" ").append(shown(each.filename())).append(": ").append(one.text).append(";");
        if (one.result != outcome::ok) v.result = outcome::differs;
    }
    v.text.pop_back();
    return v;
}

int run_verify(const verify_options& opt)
{
    int status = 0;
    const input_list in = find_inputs(opt.common, status);
    const std::vector<input_file>& files = in.files;
    translation_finder finder(trcx::path_from_name(opt.translations));
    std::vector<candidates> found;
    for (const input_file& file : files)
        found.push_back(finder.find(file));

    using outcome = verdict::outcome;
    struct answer {
        verdict v;
        std::string failure; // met instead of a verdict (memory)
    };
    auto verify = [&](std::size_t i) {
        if (opt.only_translated && found[i].found.empty())
            return answer{{outcome::missing, ""}, ""};
        return answer{compare(files[i], found[i], opt.want), ""};
    };
    progress_bar bar = bar_for(opt.common, files.size());
    std::map<outcome, std::size_t> counts;
    std::size_t foreign = 0;
    const std::size_t done =
        for_each_input(files, opt.common, bar, verify, [&](std::size_t i, const answer& a) {
            ++counts[a.v.result];
            foreign += a.v.foreign;
            if (a.v.result == outcome::missing && opt.only_translated) return;
            bar.erase();
            say(shown(files[i].path) + ": " + (a.failure.empty() ? a.v.text : a.failure) + "\n");
            flush_output();
        });
    // A folder of translations in which nothing matches was most often made from another root.
    if (!opt.translations.empty() && !files.empty() && counts[outcome::missing] == done && done > 0)
        bar.message("resdump: no translation under " +
                    shown(trcx::path_from_name(opt.translations)) +
                    " matches: it is looked for where translate -o put it for the inputs named "
                    "here (" +
                    shown(found[0].wanted) + " for " + shown(files[0].path) +
                    "); name the inputs as they were named to translate");
    if ((files.size() > 1 || !in.skipped.empty()) && !opt.common.quiet)
        say(files_count(done) + ": " + std::to_string(counts[outcome::ok]) + " ok, " +
            std::to_string(counts[outcome::differs]) + " differ, " +
            std::to_string(counts[outcome::missing]) + " without translation, " +
            std::to_string(counts[outcome::failed]) + " failed" + skipped_part(in) +
            not_result_part(foreign) + "\n");
    const std::size_t asked = files.size() - (opt.only_translated ? counts[outcome::missing] : 0);
    return counts[outcome::ok] == asked && asked > 0 ? status : 1;
}

} // namespace

declared_run declare_verify(CLI::App& app)
{
    auto opt = std::make_shared<verify_options>();
    declare_common(app, opt->common);
    app.add_option("--translations", opt->translations,
                   "folder holding the translations, mirroring the folders named as "
                   "translate -o mirrors them (default: beside each file)")
        ->type_name("FOLDER");
    CLI::Option* crlf = app.add_flag_callback(
        "--crlf", [opt] { opt->want.ends = line_end::crlf; },
        "require CR LF line ends, as DOS wrote them");
    app.add_flag_callback(
           "--lf", [opt] { opt->want.ends = line_end::lf; }, "require LF line ends")
        ->excludes(crlf);
    app.add_flag("--only-translated", opt->only_translated,
                 "only the files that have a translation: those without one are counted in the "
                 "summary, not named, and do not fail the run");
    app.add_flag("--strict", opt->want.strict,
                 "a ^Z (0x1A) at the end, which DOS copy tools appended, is a difference");
    return [opt] { return run_verify(*opt); };
}

} // namespace resdump
