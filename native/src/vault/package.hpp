#pragma once
// A package-form document: a folder read whole, within the document limits.

#include <optional>
#include <string>
#include <vector>

#include "platform/io_error.hpp"

namespace vorlandine::vault {

struct PackageFile {
  std::string path;  // relative to the package folder, "/" between names
  std::string bytes;
};

inline constexpr std::size_t kMaxPackageFiles = 4096;
inline constexpr int kMaxPackageDepth = 16;
inline constexpr const char* kTooManyPackageFiles =
    "This document holds too many files to import. Export it to Word and import that. "
    "Its original has not been changed.";

// None when the path is not a real folder (a file or a link); else its files, links
// skipped, sorted by relative path byte by byte.
Result<std::optional<std::vector<PackageFile>>> read_package(const std::string& path);

}  // namespace vorlandine::vault
