/*
 * Recognises special file names by their text alone, and walks a folder tree to collect the
 * conflict copies in it. The name tests look at fixed offsets around a marker and check bounds
 * before each read, so a name cut short gives false. The walk gathers root-relative paths depth
 * first, and they are sorted once it has ended.
 */
#include "vault/sync_names.hpp"

#include <algorithm>
#include <cctype>

#include "platform/fs_ops.hpp"
#include "vault/core.hpp"

namespace vorlandine::vault {
namespace {

bool digits(std::string_view s, size_t at, size_t n) {
  if (at + n > s.size()) return false;
  for (size_t i = at; i < at + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

bool upper_or_digit(std::string_view s, size_t at, size_t n) {
  if (at + n > s.size()) return false;
  for (size_t i = at; i < at + n; ++i)
    if (!((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'A' && s[i] <= 'Z'))) return false;
  return true;
}

bool ends_with(std::string_view s, std::string_view t) {
  return s.size() >= t.size() && s.substr(s.size() - t.size()) == t;
}

void walk(const std::string& root, const std::string& dir, std::vector<std::string>& out) {
  auto entries = fs().list_dir(dir);
  // A folder that cannot be listed is passed over, so the rest of the tree still gets its answer.
  if (!entries.ok()) return;
  for (const auto& e : *entries) {
    std::string path = join_path(dir, e.name);
    if (e.stat.type != FileType::Directory) {
      // Tested before the dot check below, so a conflict copy whose own name starts with a dot is
      // still listed.
      if (is_sync_conflict_name(e.name)) out.push_back(relative_text(root, path));
      continue;
    }
    if (is_syncthing_artifact(e.name) || (!e.name.empty() && e.name[0] == '.')) continue;
    walk(root, path, out);
  }
}

}  // namespace

bool is_temp_name(std::string_view name) {
  if (name.size() < 6 || name[0] != '.' || !ends_with(name, ".tmp")) return false;
  // Drops the leading dot and the four-byte ending: .s.fountain.other.tmp leaves s.fountain.other,
  // split at its last dot.
  std::string_view mid = name.substr(1, name.size() - 5);
  size_t dot = mid.rfind('.');
  // An empty last part must be refused here, since the loop below would accept it.
  if (dot == std::string_view::npos || dot == 0 || dot == mid.size() - 1) return false;
  for (char c : mid.substr(dot + 1))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

bool is_sync_conflict_name(std::string_view name) {
  constexpr std::string_view st = ".sync-conflict-";
  if (size_t k = name.find(st); k != std::string_view::npos) {
    size_t a = k + st.size();
    // Only the shape counts: x.sync-conflict-12345678-123456-ABCDEF7.txt passes, with its last dot
    // at a + 23.
    if (digits(name, a, 8) && a + 8 < name.size() && name[a + 8] == '-' && digits(name, a + 9, 6) &&
        a + 15 < name.size() && name[a + 15] == '-' && upper_or_digit(name, a + 16, 7) &&
        a + 23 < name.size() && name[a + 23] == '.')
      return true;
  }
  // Folding ASCII letters alone leaves the other bytes of a UTF-8 name as they were.
  std::string low(name);
  for (char& c : low)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  constexpr std::string_view dc = "conflicted copy ";
  size_t k = low.find(dc);
  if (k == std::string::npos) return false;
  if (low.substr(0, k).find(" (") == std::string::npos) return false;
  size_t a = k + dc.size();
  // Accepts "x (pc conflicted copy 1234-56-78).txt", where the closing bracket stands at a + 10.
  return digits(low, a, 4) && a + 4 < low.size() && low[a + 4] == '-' && digits(low, a + 5, 2) &&
         a + 7 < low.size() && low[a + 7] == '-' && digits(low, a + 8, 2) && a + 10 < low.size() &&
         low[a + 10] == ')';
}

bool is_syncthing_artifact(std::string_view name) {
  if (name == ".stversions" || name == ".stfolder" || name == ".stignore") return true;
  return name.substr(0, 11) == "~syncthing~" && ends_with(name, ".tmp");
}

std::vector<std::string> list_conflict_copies(const std::string& root) {
  std::vector<std::string> out;
  walk(root, root, out);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace vorlandine::vault
