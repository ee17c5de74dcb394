#include "folder_access/bookmark.hpp"

#include <sys/stat.h>

#include "long_path/long_path.hpp"

namespace vorlandine::folder_access {

std::optional<std::string> make_bookmark(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return long_path::folder_handle(path);
}

std::optional<std::string> resolve_bookmark(std::string_view text) {
  auto parsed = long_path::parse_folder_handle(std::string(text));
  if (!parsed || parsed->path.empty()) return std::nullopt;
  return parsed->path;
}

}  // namespace vorlandine::folder_access
