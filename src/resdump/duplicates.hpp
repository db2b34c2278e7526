// Copies within a run: the files whose bytes are those of a file before them, as a run delivers
// its files in order, so that the first of them, by the walk's order, is the one the others copy.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <unordered_map>

namespace resdump {

class duplicates {
  public:
    // The file delivered first with the digest `sha256`, when that is another entry of the
    // archive than `path`; nullptr for the first file with those bytes, one of its names again,
    // or a file without a digest.
    const std::filesystem::path* first_with(const std::string& sha256,
                                            const std::filesystem::path& path);
    // ", 2 duplicates" for a summary line; empty when there is none, so that a summary reads as
    // it did for an archive without copies.
    std::string counted() const;

  private:
    std::unordered_map<std::string, std::filesystem::path> first_;
    std::size_t count_ = 0;
};

// Two names of one file are one entry of the archive spelled two ways (through a link, "./", on
// Windows a letter case), or two entries: hard links, each a file of the archive of its own.
// When that cannot be told, two.
bool same_entry(const std::filesystem::path& a, const std::filesystem::path& b);

// "duplicate of archive/1996/SCAN01.RES (the same bytes)", the first file named as messages show
// it: a note of its own kind, on the archive rather than the file (a copy is as sound as what it
// copies), so that --strict and the count of files with notes leave it out.
std::string duplicate_note(const std::string& first_shown);

} // namespace resdump
