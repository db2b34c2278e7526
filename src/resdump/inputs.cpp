#include "inputs.hpp"

#include "trcx/file_name.hpp"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace resdump {

namespace {

bool named_as_result_file(const fs::path& name)
{
    return trcx::folded_name(trcx::name_of(name.extension())) == ".res";
}

class walker {
  public:
    explicit walker(input_list& out) : out_(out) {}

    void walk(const fs::path& folder, const fs::path& relative)
    {
        std::error_code ec;
        const fs::path canonical = fs::canonical(folder, ec);
        if (!ec && std::find(ancestors_.begin(), ancestors_.end(), canonical) != ancestors_.end()) {
            out_.problems.push_back(trcx::name_of(folder) +
                                    ": a link back to a folder above it, not followed");
            return;
        }
        std::vector<fs::path> names;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename());
        if (ec) {
            out_.problems.push_back("cannot read folder " + trcx::name_of(folder) + ": " +
                                    ec.message());
            out_.complete = false;
            return;
        }
        std::sort(names.begin(), names.end(),
                  [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
        ancestors_.push_back(canonical);
        for (const fs::path& name : names) {
            const fs::path path = folder / name;
            std::error_code status_error;
            const fs::file_status status = fs::status(path, status_error);
            if (fs::is_directory(status))
                walk(path, relative / name);
            else if (fs::is_regular_file(status) && named_as_result_file(name))
                out_.files.push_back({path, relative / name});
        }
        ancestors_.pop_back();
    }

  private:
    input_list& out_;
    std::vector<fs::path> ancestors_;
};

} // namespace

input_list gather_inputs(const std::vector<std::string>& arguments)
{
    input_list out;
    walker w(out);
    for (const std::string& argument : arguments) {
        const fs::path path = trcx::path_from_name(argument);
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            out.walked = true;
            w.walk(path, {});
        } else {
            out.files.push_back({path, path.filename()});
        }
    }
    return out;
}

} // namespace resdump
