#pragma once
// Folder paths as the grant rules compare them: made canonical by the file
// system, then compared whole name by whole name, letter case included.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlandine::authority {

// A path, or the system's description of why it could not be had.
struct PathResult {
  std::string path;
  std::string error;  // empty when ok
  bool ok() const { return error.empty(); }
};

// "<message> (os error N)"; numbers above 34 have no counterpart on the page's
// table and are left out.
std::string os_error_text(int code);

// Links resolved, "." and ".." resolved; the path must exist. Linux needs no
// long-path normalisation, so this is the canonical, normalised form.
PathResult canonical_form(const std::string& path);

// The names of a path: "/" separates, repeats count once; the root is "/".
std::vector<std::string> components(std::string_view path);

// Whole names from the front; `path` equal to `folder` counts.
bool at_or_below(std::string_view path, std::string_view folder);
bool same_components(std::string_view a, std::string_view b);
bool strictly_below(std::string_view path, std::string_view folder);

bool is_directory(const std::string& path);  // follows links

}  // namespace vorlandine::authority
