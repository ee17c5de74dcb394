#pragma once
// The words the page shows and classifies for a file error. Never the system's
// own message or number.

#include <string>
#include <string_view>

#include "platform/io_error.hpp"

namespace vorlandine::vault {

std::string describe_io_error(const IoError& error);
std::string describe_io_error(IoError&& error);
std::string_view kind_description(ErrorKind kind);

// "<word>: " + the error's words, of the same kind.
IoError refused(std::string_view word, const IoError& error);

// Lock file held by another process.
inline constexpr const char* kLockHeldText =
    "The process cannot access the file because another process has locked a portion of the file.";
IoError lock_held_error();

inline constexpr const char* kInUseText = "in-use: The file is open in another program";

}  // namespace vorlandine::vault
