#pragma once
// Whole-file replace: a reader sees the old file or the new one, never a torn
// one. The temporary sits beside the target and is flushed before the rename;
// the folder is flushed after it. Every step goes through the file layer.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace vorlandine {

// nullopt on success, else the failure's text. The file gets `mode` (before
// umask) from the first byte written: a secret never sits readable by others.
std::optional<std::string> write_atomically(const std::filesystem::path& target, std::string_view bytes,
                                            mode_t mode = 0644);

// The text for a failed system call, without the system's own words:
// "the file could not be written (os error 28)".
std::string io_error_text(std::string_view what, int error_number);

}  // namespace vorlandine
