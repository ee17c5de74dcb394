#pragma once
// Small files of app data read whole, and the folders they sit in made, through
// the file layer: the fault layer reaches them as it reaches the vault engine.

#include <string>

#include "platform/fs_ops.hpp"

namespace vorlandine {

// The file's bytes; never waits on a fifo or device where the file should be.
Result<std::string> read_whole_file(const std::string& path);

// Makes each missing folder of `path` in turn, as std::filesystem::create_directories
// would; a folder that is already there is fine, a file in the way is not.
Status make_directories(const std::string& path);

}  // namespace vorlandine
