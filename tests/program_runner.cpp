#include "program_runner.hpp"

#include "res_builder.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <random>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

std::string read_all(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    return {std::istream_iterator<std::string>(in), {}};
}

std::vector<std::string> program_command(const std::string& emulator, const std::string& path)
{
    std::vector<std::string> command = words(emulator);
    command.push_back(path);
    return command;
}

std::string joined(const std::vector<std::string>& command)
{
    std::string line;
    for (const std::string& word : command)
        line += (line.empty() ? "" : " ") + word;
    return line;
}

void ProgramRunner::SetUp()
{
    std::random_device random;
    for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
        const fs::path candidate =
            fs::temp_directory_path() / ("trcx-run-" + std::to_string(random()));
        if (fs::create_directory(candidate)) root_ = candidate;
    }
    ASSERT_FALSE(root_.empty());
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

namespace {

int exit_status(int raw)
{
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

} // namespace

// posix_spawn rather than fork: a forked child of a process under qemu-user can hang there.
run_result ProgramRunner::run_command(const std::vector<std::string>& program,
                                      const std::vector<std::string>& arguments) const
{
    const std::string out = (root_ / "out").string(), err = (root_ / "err").string();
    std::vector<char*> argv;
    for (const auto* part : {&program, &arguments})
        for (const std::string& a : *part)
            argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir().c_str());
    pid_t child = 0;
    const int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int raw = 0;
    if (started != 0 || waitpid(child, &raw, 0) != child) return {-1, "", "cannot start"};
    return {exit_status(raw), read_all(out), read_all(err)};
}

run_result ProgramRunner::shell(const std::string& command_line) const
{
    const std::string command = "cd '" + dir().string() + "' && " + command_line + " >'" +
                                (root_ / "out").string() + "' 2>'" + (root_ / "err").string() +
                                "' </dev/null";
    return {exit_status(std::system(command.c_str())), read_all(root_ / "out"),
            read_all(root_ / "err")};
}
