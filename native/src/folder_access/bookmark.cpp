#include "folder_access/bookmark.hpp"

#include <sys/stat.h>

#include <charconv>

namespace vorlandine::folder_access {

std::optional<Identity> folder_identity(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return Identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

namespace {
std::string hex(std::uint64_t v) {
  char buf[17];
  auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  return std::string(buf, r.ptr);
}

std::optional<std::uint64_t> parse_hex(std::string_view s) {
  if (s.empty() || s.size() > 16) return std::nullopt;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  std::uint64_t v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v, 16);
  return v;
}
}  // namespace

std::string identity_text(const Identity& id) { return hex(id.device) + "-" + hex(id.inode); }

std::optional<std::string> make_bookmark(const std::string& path) {
  auto id = folder_identity(path);
  if (!id) return std::nullopt;
  return "id:" + identity_text(*id) + ":" + path;
}

std::optional<ParsedBookmark> parse_bookmark(std::string_view text) {
  if (text.substr(0, 3) != "id:") return std::nullopt;
  text.remove_prefix(3);
  auto dash = text.find('-');
  auto colon = text.find(':');
  if (dash == std::string_view::npos || colon == std::string_view::npos || dash > colon) return std::nullopt;
  auto dev = parse_hex(text.substr(0, dash));
  auto ino = parse_hex(text.substr(dash + 1, colon - dash - 1));
  std::string path(text.substr(colon + 1));
  if (!dev || !ino || path.empty()) return std::nullopt;
  return ParsedBookmark{{*dev, *ino}, path};
}

std::optional<std::string> resolve_bookmark(std::string_view text) {
  auto parsed = parse_bookmark(text);
  if (!parsed) return std::nullopt;
  auto today = folder_identity(parsed->path);
  if (!today || !(*today == parsed->identity)) return std::nullopt;
  return parsed->path;
}

}  // namespace vorlandine::folder_access
