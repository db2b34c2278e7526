/*
 * Starts a program as a child process in a scratch folder and returns its exit status with what it
 * wrote to both output streams. The streams go to files beside the working folder rather than
 * through pipes, and are read back once the child has ended, so large output cannot block it.
 * SetUp has to run first, since the paths used here hang from the root it creates; TearDown
 * deletes that root. The Windows and POSIX branches start the child differently but agree that
 * status -1 means a failed start or an abnormal end.
 */
#include "program_runner.hpp"

#include "res_builder.hpp"
#include "trcx/file_name.hpp"
#include "trcx/output_file.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing file and an empty one look
// alike here.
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

// An empty emulator string splits into no words, which leaves the path as the whole command. The
// path is added unsplit and may hold spaces.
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

namespace {

#ifdef _WIN32
constexpr bool crlf_line_ends = true;
#else
constexpr bool crlf_line_ends = false;
#endif

} // namespace

// A CR already in the text is kept, so "a\r\n" becomes "a\r\r\n".
std::string dos_text(const std::string& text)
{
    trcx::memory_sink bytes;
    trcx::crlf_sink dos(bytes);
    dos.write(text.data(), text.size());
    return bytes.text();
}

std::string text_mode(const std::string& text)
{
    return crlf_line_ends ? dos_text(text) : text;
}

std::string from_text_mode(const std::string& bytes)
{
    if (!crlf_line_ends) return bytes;
    std::string text;
    // Drops a CR only when an LF follows it, which undoes dos_text exactly: "a\r\r\n" gives back
    // "a\r\n", and a lone or final CR stays.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != '\r' || i + 1 == bytes.size() || bytes[i + 1] != '\n')
            text.push_back(bytes[i]);
    return text;
}

void ProgramRunner::SetUp()
{
    std::random_device random;
    for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
        const fs::path candidate =
            fs::temp_directory_path() / ("trcx-run-" + std::to_string(random()));
        // create_directory returns false for a folder that already exists, so root_ is only ever
        // set to one made here, and TearDown cannot delete somebody else's.
        if (fs::create_directory(candidate)) root_ = candidate;
    }
    // With an empty root_, dir() would be a relative "work" in the current folder, so the test
    // stops before creating it.
    ASSERT_FALSE(root_.empty());
    fs::create_directory(dir());
}

void ProgramRunner::TearDown()
{
    fs::remove_all(root_);
}

fs::path ProgramRunner::path(const std::string& name) const
{
    return dir() / trcx::path_from_name(name);
}

void ProgramRunner::put(const std::string& name, const std::vector<unsigned char>& bytes) const
{
    ASSERT_TRUE(res_builder::write_file(trcx::name_of(path(name)), bytes));
}

void ProgramRunner::put(const std::string& name, const std::string& text) const
{
    std::ofstream(path(name), std::ios::binary) << text;
}

#ifdef _WIN32

namespace {

std::wstring widened(const std::string& utf8)
{
    // The explicit length means no terminating null is counted or written. Empty input gives size
    // 0 and an empty result.
    const int size = static_cast<int>(utf8.size());
    std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), static_cast<int>(wide.size()));
    return wide;
}

// One argument as the C runtime splits a command line back into arguments: in quotes when it is
// empty or holds a blank or a quote, a quote as \", backslashes doubled only where a quote
// follows them.
std::wstring quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring text = L"\"";
    // Backslashes are held back until the next character shows whether they need doubling.
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes 2 * 1 + 1 = 3, which reads back as a backslash and
        // a literal quote; before any other character the count is unchanged.
        text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        text.push_back(c);
        backslashes = 0;
    }
    // Trailing backslashes are doubled because the closing quote follows them; otherwise the last
    // one would escape it.
    text.append(2 * backslashes, L'\\');
    text.push_back(L'"');
    return text;
}

HANDLE inheritable(const wchar_t* path, DWORD access, DWORD disposition)
{
    // TRUE makes the handle inheritable, without which the child could not use it as a standard
    // stream.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

run_result ProgramRunner::run_command(const std::vector<std::string>& program,
                                      const std::vector<std::string>& arguments) const
{
    const fs::path out = root_ / "out", err = root_ / "err";
    std::wstring line;
    for (const auto* part : {&program, &arguments})
        for (const std::string& a : *part)
            line += (line.empty() ? L"" : L" ") + quoted(widened(a));
    const HANDLE handles[] = {inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING),
                              inheritable(out.c_str(), GENERIC_WRITE, CREATE_ALWAYS),
                              inheritable(err.c_str(), GENERIC_WRITE, CREATE_ALWAYS)};
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = handles[0];
    startup.hStdOutput = handles[1];
    startup.hStdError = handles[2];
    PROCESS_INFORMATION child{};
    bool started = true;
    for (HANDLE h : handles)
        started = started && h != INVALID_HANDLE_VALUE;
    // CreateProcessW may modify the command line, hence the writable buffer. With no application
    // name given, the program is taken from the first word of the line.
    started = started && CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        dir().c_str(), &startup, &child);
    // The child holds its own inherited copies, so these are closed whether or not it started.
    for (HANDLE h : handles)
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!started) return {-1, "", "cannot start"};
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    const bool exited = GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    // A process ended by an exception exits with its code, 0xC0000005 and the like.
    const int status = exited && code < 0xC0000000 ? static_cast<int>(code) : -1;
    return {status, read_all(out), read_all(err)};
}

#else

namespace {

int exit_status(int raw)
{
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

} // namespace

// posix_spawn rather than fork and exec: under qemu-i386 a forked child spins before it ever
// reaches exec, while glibc's posix_spawn (a clone that shares the memory until the exec) runs.
run_result ProgramRunner::run_command(const std::vector<std::string>& program,
                                      const std::vector<std::string>& arguments) const
{
    const fs::path out = root_ / "out", err = root_ / "err";
    std::vector<char*> argv;
    // The pointers borrow from the caller's strings, which outlive the spawn.
    for (const auto* part : {&program, &arguments})
        for (const std::string& a : *part)
            argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The actions run in the order added, so the folder changes after the streams are open. A
    // relative program path containing a slash is then resolved from the work folder.
    posix_spawn_file_actions_addchdir_np(&actions, dir().c_str());
    pid_t child = 0;
    // A command without a slash, such as an emulator's bare name, is searched for in PATH. Failure
    // comes back as the return value, not through errno.
    const int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int raw = 0;
    if (failed != 0 || waitpid(child, &raw, 0) != child) return {-1, "", "cannot start"};
    return {exit_status(raw), read_all(out), read_all(err)};
}

run_result ProgramRunner::shell(const std::string& command_line) const
{
    // The redirections are appended as text and so bind to the last command of command_line: for
    // "a | b", only b's output is captured.
    const std::string command = "cd '" + dir().string() + "' && " + command_line + " >'" +
                                (root_ / "out").string() + "' 2>'" + (root_ / "err").string() +
                                "' </dev/null";
    // A braced list is evaluated left to right, so the command has finished before its output
    // files are read.
    return {exit_status(std::system(command.c_str())), read_all(root_ / "out"),
            read_all(root_ / "err")};
}

#endif
