// Result files as one HDF5 file, built in memory (HDF5's core driver) so that the caller writes
// its bytes as every output is written, whole or not at all: a group per file at its place,
// nested as its folders, holding its points as datasets (chunked and deflated beyond a few
// thousand points) and its fields as attributes; the root's attributes say what made the file.
// Only in a build with HDF5 (TRCX_HDF5).
#pragma once

#include "trcx/exported_file.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trcx {

// A file's point columns compressed as the file stores them, made apart from the HDF5 file and
// on any thread, so that the work of deflating them is shared by many: each dataset's one
// chunk, or none for a file of few points (its columns are stored as they are).
struct hdf5_chunks {
    std::vector<std::vector<unsigned char>> datasets;
};
hdf5_chunks compress_columns(const exported_file& file);

class hdf5_export {
  public:
    // `root`: the attributes of the root group.
    explicit hdf5_export(const std::vector<exported_field>& root);
    ~hdf5_export();
    hdf5_export(const hdf5_export&) = delete;
    hdf5_export& operator=(const hdf5_export&) = delete;

    // Adds the file's group, from `chunks` (compress_columns of it); false, and why in
    // `error`, when it cannot be (its place taken, or HDF5 failing). One call at a time.
    bool add(const exported_file& file, const hdf5_chunks& chunks, std::string& error);

    // The whole file's bytes, or false and why.
    bool image(std::string& bytes, std::string& error);

  private:
    struct state;
    std::unique_ptr<state> s_;
};

} // namespace trcx
