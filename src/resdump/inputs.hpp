// The files a resdump command line names, as the file layer finds them.
#pragma once

#include "trcx/folder_walk.hpp"

namespace resdump {

using input_file = trcx::found_file;
using input_list = trcx::found_files;

} // namespace resdump
