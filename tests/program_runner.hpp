// Runs a built program in a fresh temporary folder and captures its standard output, standard
// error and exit status; the folder and what the program left there can be inspected.
#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

struct run_result {
    int status;
    std::string out;
    std::string err;
};

std::string read_all(const std::filesystem::path& p);

class ProgramRunner : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path dir() const { return root_ / "work"; }

    void put(const std::string& name, const std::vector<unsigned char>& bytes) const;
    void put(const std::string& name, const std::string& text) const;
    std::string contents(const std::string& name) const { return read_all(dir() / name); }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir() / name); }

    // Runs a shell command in the folder, standard input empty.
    run_result shell(const std::string& command_line) const;

  private:
    std::filesystem::path root_;
};
