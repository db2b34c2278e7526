// Runs a built program in a fresh temporary folder and captures its standard output, standard
// error and exit status; the folder and what the program left there can be inspected.
#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

struct run_result {
    int status; // the exit status, -1 when the program did not exit normally (a signal, a crash)
    std::string out;
    std::string err;
};

std::string read_all(const std::filesystem::path& p);

// "a b  c" as {"a", "b", "c"}: arguments without spaces, written the way a command line reads.
std::vector<std::string> words(const std::string& text);

// The command that runs a built program: its path, after the emulator of a cross build.
std::vector<std::string> program_command(const std::string& emulator, const std::string& path);

// The command as one line for a shell; its words hold no spaces or quotes.
std::string joined(const std::vector<std::string>& command);

// The text as DOS wrote it: every LF as CR LF (through the sink resdump translate --crlf uses).
std::string dos_text(const std::string& text);

// The bytes a text-mode stream writes for `text` on this system: on Windows every LF as CR LF,
// the line ends of DOS; elsewhere the text itself.
std::string text_mode(const std::string& text);

// The text back from what a text-mode stream wrote.
std::string from_text_mode(const std::string& bytes);

class ProgramRunner : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path dir() const { return root_ / "work"; }
    // A file in the folder by the name a program is given (UTF-8 on Windows).
    std::filesystem::path path(const std::string& name) const;

    void put(const std::string& name, const std::vector<unsigned char>& bytes) const;
    void put(const std::string& name, const std::string& text) const;
    std::string contents(const std::string& name) const { return read_all(path(name)); }
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

    // Runs `program` (a command from program_command) with `arguments` in the folder, no shell
    // between, standard input empty.
    run_result run_command(const std::vector<std::string>& program,
                           const std::vector<std::string>& arguments) const;

#ifndef _WIN32
    // Runs a shell command line in the folder; only for what needs a shell, such as a terminal
    // that `script` provides.
    run_result shell(const std::string& command_line) const;
#endif

  private:
    std::filesystem::path root_;
};
