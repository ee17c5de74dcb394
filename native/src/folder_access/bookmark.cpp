/*
 * Makes and reads folder handles through `long_path`, adding two conditions: a handle is made only
 * for a path that stats as a directory, and one that parses to an empty path counts as unresolved.
 */
#include "folder_access/bookmark.hpp"

#include "long_path/long_path.hpp"
#include "platform/fs_ops.hpp"

namespace vorlandine::folder_access {

std::optional<std::string> make_bookmark(const std::string& path) {
  if (path.empty()) return std::nullopt;
  auto st = fs().stat(path);
  if (!st.ok() || st->type != FileType::Directory) return std::nullopt;
  return long_path::folder_handle(path);
}

std::optional<std::string> resolve_bookmark(std::string_view text) {
  auto parsed = long_path::parse_folder_handle(std::string(text));
  if (!parsed || parsed->path.empty()) return std::nullopt;
  return parsed->path;
}

}  // namespace vorlandine::folder_access
