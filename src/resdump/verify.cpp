// resdump verify: each file's translation made years ago against what it translates to today.

#include "commands.hpp"
#include "compare_text.hpp"
#include "console.hpp"
#include "in_order.hpp"
#include "outputs.hpp"
#include "run.hpp"
#include "trcx/file_name.hpp"
#include "trcx/file_reading.hpp"
#include "trcx/text.hpp"
#include "trcx/translation.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace resdump {

namespace {

// The translation made for `input` before: STEM.TXT beside it, or at its mirrored place under
// `translations`, the name matched in any letter case; empty when there is none.
class translation_finder {
  public:
    explicit translation_finder(const fs::path& translations) : root_(translations) {}

    fs::path find(const input_file& in)
    {
        const fs::path wanted = root_.empty() ? fs::path(in.path).replace_extension(".TXT")
                                              : mirrored(root_, in, ".TXT");
        const fs::path folder = wanted.has_parent_path() ? wanted.parent_path() : fs::path(".");
        const std::string name = trcx::name_of(wanted.filename());
        const folder_names& names = listing(folder);
        // The name as it is spelt wins; on a file system that ignores case, the spelling there.
        if (names.exact.contains(name)) return wanted;
        const auto hit = names.folded.find(trcx::folded_name(name));
        return hit == names.folded.end() ? fs::path() : folder / hit->second;
    }

  private:
    struct folder_names {
        std::set<std::string> exact;
        std::map<std::string, fs::path> folded; // the first in byte order of each folded name
    };

    // A folder's regular files, read once.
    const folder_names& listing(const fs::path& folder)
    {
        const auto [at, added] = folders_.try_emplace(folder);
        if (!added) return at->second;
        std::error_code ec;
        std::vector<fs::path> names;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code type_error;
            if (it->is_regular_file(type_error)) names.push_back(it->path().filename());
        }
        std::sort(names.begin(), names.end());
        for (const fs::path& name : names) {
            at->second.exact.insert(trcx::name_of(name));
            at->second.folded.try_emplace(trcx::folded_name(trcx::name_of(name)), name);
        }
        return at->second;
    }

    fs::path root_;
    std::map<fs::path, folder_names> folders_;
};

// Lines are quoted up to this many bytes: enough to see a difference, never a flood.
constexpr std::size_t quoted_bytes = 100;

std::string quoted(const std::string& line, bool cut)
{
    const bool long_line = line.size() > quoted_bytes;
    std::string text(1, '"');
    text += shown_line(long_line ? line.substr(0, quoted_bytes) : line);
    text += '"';
    if (long_line || cut) text += "...";
    return text;
}

struct verdict {
    enum class outcome { ok, differs, missing, failed };
    outcome result = outcome::failed;
    std::string text;
};

verdict compare(const input_file& input, const fs::path& old_translation)
{
    using outcome = verdict::outcome;
    if (old_translation.empty()) return {outcome::missing, "no translation found"};
    const trcx::read_result r = trcx::read_result_file(input.path);
    const std::string obstacle = translation_obstacle(r);
    if (!obstacle.empty()) return {outcome::failed, "cannot be translated: " + obstacle};
    trcx::memory_sink today;
    trcx::write_translation(*r.file.record, r.file.plan, today);
    // An old translation longer than today's with every line end as CR LF differs: only that
    // much of it (and a byte) is read.
    const std::string& text = today.text();
    const std::size_t longest =
        text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    const trcx::file_prefix old = trcx::read_prefix(old_translation, longest + 1);
    if (old.error != 0 || old.kind != trcx::file_kind::regular)
        return {outcome::failed, "cannot read " + shown(old_translation) + ": " +
                                     (old.error != 0 ? std::strerror(old.error)
                                                     : std::string("not a regular file (") +
                                                           trcx::kind_phrase(old.kind) + ")")};
    const text_difference d = compare_translation(text, old.bytes);
    if (d.same) return {outcome::ok, "ok"};
    const bool cut_here = old.longer && d.found_unended; // the line runs past what was read
    const std::string expected = d.expected_end ? "the end of the text" : quoted(d.expected, false);
    const std::string found =
        d.found_end
            ? "the end of the text"
            : quoted(d.found, cut_here) + (d.found_unended && !cut_here ? " with no line end" : "");
    return {outcome::differs, "line " + std::to_string(d.line) + " of " + shown(old_translation) +
                                  " differs: expected " + expected + ", found " + found};
}

} // namespace

int run_verify(const options& opt)
{
    int status = 0;
    const input_list in = find_inputs(opt, status);
    const std::vector<input_file>& files = in.files;
    translation_finder finder(trcx::path_from_name(opt.translations));
    std::vector<fs::path> found;
    for (const input_file& file : files)
        found.push_back(finder.find(file));

    using outcome = verdict::outcome;
    auto verify = [&](std::size_t i) {
        return guarded([&] { return compare(files[i], found[i]); }, verdict{});
    };
    progress_bar bar = bar_for(opt, files.size());
    std::map<outcome, std::size_t> counts;
    const std::size_t done = run_in_order(
        files.size(), opt.jobs, verify,
        [&](std::size_t i, const verdict& v) {
            bar.advance(shown(files[i].path));
            ++counts[v.result];
            bar.erase();
            say(shown(files[i].path) + ": " + v.text + "\n");
            flush_output();
        },
        stopping);
    if ((files.size() > 1 || !in.skipped.empty()) && !opt.quiet)
        say(files_count(done) + ": " + std::to_string(counts[outcome::ok]) + " ok, " +
            std::to_string(counts[outcome::differs]) + " differ, " +
            std::to_string(counts[outcome::missing]) + " without translation, " +
            std::to_string(counts[outcome::failed]) + " cannot be translated" + skipped_part(in) +
            "\n");
    if (stopping()) tell_stopped(bar, files.size() - done);
    return counts[outcome::ok] == files.size() ? status : 1;
}

} // namespace resdump
