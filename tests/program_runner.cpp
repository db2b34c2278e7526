#include "program_runner.hpp"

#include "res_builder.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

namespace fs = std::filesystem;

std::string read_all(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void ProgramRunner::SetUp()
{
    std::string pattern = (fs::temp_directory_path() / "trcx-run-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directory(dir());
}

void ProgramRunner::TearDown()
{
    fs::remove_all(root_);
}

void ProgramRunner::put(const std::string& name, const std::vector<unsigned char>& bytes) const
{
    ASSERT_TRUE(res_builder::write_file((dir() / name).string(), bytes));
}

void ProgramRunner::put(const std::string& name, const std::string& text) const
{
    std::ofstream(dir() / name, std::ios::binary) << text;
}

run_result ProgramRunner::shell(const std::string& command_line) const
{
    const std::string command = "cd '" + dir().string() + "' && " + command_line + " >'" +
                                (root_ / "out").string() + "' 2>'" + (root_ / "err").string() +
                                "' </dev/null";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_all(root_ / "out"),
            read_all(root_ / "err")};
}
