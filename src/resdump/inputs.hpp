// The result files a command line names: files as they are given, folders walked for the files
// whose names end in ".res" in any case. Each file keeps the path its outputs mirror under
// -o FOLDER, so files of the same name in different folders never meet there: below the folder
// named when one folder is all the command line names, below that folder's own name (as cp -r
// copies) when it names more.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace resdump {

struct input_file {
    std::filesystem::path path;     // to open, and to name the file in messages
    std::filesystem::path relative; // where its outputs go below an output folder
};

struct input_list {
    std::vector<input_file> files;
    // What the walk passed over, one line each for people: folders that could not be read,
    // links not followed, entries that are no regular file or lead nowhere.
    std::vector<std::string> skipped;
    // Nothing passed over can have hidden a result file: every folder could be read, and every
    // entry told apart (links not followed and FIFOs hide nothing; a link to nothing may).
    bool complete = true;
    bool walked = false; // a folder was named
};

// Folders are walked depth first, the entries of each in byte order of their names, following
// links to folders but never into a folder already walked or being walked. A name that is not a
// folder is taken as a file, whatever it is called, even when it does not exist.
input_list gather_inputs(const std::vector<std::string>& arguments);

} // namespace resdump
