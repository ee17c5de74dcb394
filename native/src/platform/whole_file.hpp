#pragma once
// Small files of app data read whole, and the folders they sit in made, through
// the file layer: the fault layer reaches them as it reaches the vault engine.

#include <string>

#include "platform/fs_ops.hpp"

namespace vorlandine {

// App data's small files stay far below this.
inline constexpr std::size_t kWholeFileLimit = 4 * 1024 * 1024;

// The bytes of a regular file, never through a final link and never waiting on a
// fifo or device: a link answers ELOOP, a folder EISDIR, a special file EINVAL, a file past
// `limit` EFBIG, each before anything is read.
Result<std::string> read_whole_file(const std::string& path, std::size_t limit = kWholeFileLimit);

// Whether a read failed because the thing at the path is no file of ours to read
// (a link, a special file, one too large), rather than for want of access.
bool is_unusable_file_error(const IoError& e);

// Makes each missing folder of `path` in turn, as std::filesystem::create_directories
// would; a folder that is already there is fine, a file in the way is not.
Status make_directories(const std::string& path);

}  // namespace vorlandine
