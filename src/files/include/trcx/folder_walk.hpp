// The result files a list of names gives, as every tool finds them: files as they are named,
// folders walked for the files whose names end in ".res" in any case. Each file keeps the path its
// outputs mirror under -o FOLDER, so files of the same name in different folders never meet there:
// below the folder named when one folder is all the command line names, below that folder's own
// name (as cp -r copies) when it names more.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace trcx {

struct found_file {
    std::filesystem::path path;     // to open, and to name the file in messages
    std::filesystem::path relative; // where its outputs go below an output folder
};

struct found_files {
    std::vector<found_file> files;
    // What the walk passed over, one line each for people (names shown as shown_name shows
    // them): folders that could not be read,
    // links not followed, entries that are no regular file or lead nowhere.
    std::vector<std::string> skipped;
    // Nothing passed over can have hidden a result file: every folder could be read, and every
    // entry told apart (links not followed and FIFOs hide nothing; a link to nothing may). A
    // link to a folder walked where it is hides nothing either.
    bool complete = true;
    bool walked = false; // a folder was named

    // One file named by itself: its output is that file's alone (no table or array of many).
    bool one_named_alone() const { return files.size() == 1 && !walked; }
};

// Folders are walked depth first, the entries of each in byte order of their names, following
// links to folders but never into a folder already walked or being walked. A folder in one of
// the folders named is walked where it is, never through a link (which is named in `skipped`:
// "a link to X, walked there"), and a link to a folder that holds a folder named, or is one, is
// not followed. A name that is not a folder is taken as a file, whatever it is called, even
// when it does not exist.
found_files find_result_files(const std::vector<std::string>& names);

} // namespace trcx
