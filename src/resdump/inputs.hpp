// The result files a command line names: files as they are given, folders walked for the files
// whose names end in ".res" in any case. Each file keeps the path its outputs mirror under
// -o FOLDER, so files of the same name in different folders never meet there.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace resdump {

struct input_file {
    std::filesystem::path path;     // to open, and to name the file in messages
    std::filesystem::path relative; // below the folder named, or the file's own name
};

struct input_list {
    std::vector<input_file> files;
    std::vector<std::string> problems; // folders that could not be read, links not followed
    bool complete = true;              // false when a folder or an entry could not be read
    bool walked = false;               // a folder was named
};

// Folders are walked depth first, the entries of each in byte order of their names, following
// links to folders but never into a folder already walked or being walked. A name that is not a
// folder is taken as a file, whatever it is called, even when it does not exist.
input_list gather_inputs(const std::vector<std::string>& arguments);

} // namespace resdump
