/*
 * Gathers what is known about a folder or an opened path: whether it holds play files, which
 * folder around it does, and whether it can be listed. folder_facts and opened_facts_for both take
 * the canonical form of the path, or the path as given when there is none, and hand it to
 * scan_play_folder. That walk returns folders nearest first, and both callers depend on this
 * order. folder_facts settles permission before it scans or lists. Nothing is kept between calls;
 * shared state arrives through the arguments.
 */
#include "vault/folder_facts.hpp"

#include <algorithm>

#include "long_path/long_path.hpp"
#include "platform/fs_ops.hpp"
#include "vault/core.hpp"

namespace vorlandine::vault {

// Case counts, and the last dot decides: "a.b.vorlandine" passes, "a.VORLANDINE" does not. A bare
// ".vorlandine" is refused by its leading dot.
bool is_play_file_name(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  size_t k = name.rfind('.');
  return k != std::string::npos && name.substr(k + 1) == "vorlandine";
}

std::vector<PlayDir> scan_play_folder(const std::optional<std::string>& start,
                                      const std::string& home, const GuardedTest& guarded) {
  std::vector<PlayDir> out;
  if (!start) return out;
  std::string folder = *start;
  for (int n = 0; n < 32 && !folder.empty(); ++n) {
    // Ends the walk instead of skipping one folder, so nothing above a guarded location is looked
    // at either.
    if (guarded && guarded(folder, home)) break;
    auto entries = fs().list_dir(folder);
    if (entries.ok()) {
      PlayDir pd{folder, {}};
      for (const auto& e : *entries)
        if (e.stat.type == FileType::Regular && is_play_file_name(e.name))
          pd.play_files.push_back(utf8_lossy(e.name));
      std::sort(pd.play_files.begin(), pd.play_files.end());
      if (!pd.play_files.empty()) out.push_back(std::move(pd));
    } else {
      // A folder that cannot be listed may still allow a stat of a known name, so the one guess
      // tried is a play file named after its folder: "Act" is probed as "Act/Act.vorlandine".
      std::string name = last_name(folder);
      if (!name.empty() && name[0] != '.') {
        std::string probe = join_path(folder, name + ".vorlandine");
        auto st = fs().stat(probe);
        if (st.ok() && st->type == FileType::Regular)
          out.push_back(PlayDir{folder, {name + ".vorlandine"}});
      }
    }
    folder = parent_of(folder);
  }
  return out;
}

std::optional<std::string> canonical_form(const std::string& path) {
  auto r = long_path::normalize_os_path(path);
  if (!r.ok()) return std::nullopt;
  return *r;
}

// A folder lies inside itself, and "/a/bc" is not inside "/a/b" because components are compared,
// not characters. The size check must come first, since std::equal would otherwise read past the
// end of a.
bool lies_inside(const std::string& path, const std::string& folder) {
  auto a = long_path::component_texts(path);
  auto b = long_path::component_texts(folder);
  if (b.size() > a.size()) return false;
  return std::equal(b.begin(), b.end(), a.begin());
}

Result<FolderFacts> folder_facts(const std::string& path, const FolderFactsSources& src) {
  auto canon = canonical_form(path);
  std::string candidate = canon ? *canon : path;
  bool allowed = false;
  if (src.picked_folder) {
    auto picked = src.picked_folder();
    if (picked && long_path::same_path(*picked, candidate)) allowed = true;
  }
  if (!allowed && src.open_root) {
    auto root = src.open_root();
    // Without a canonical form, ".." or a link could make an outside path look inside the root, so
    // then just the root itself is accepted.
    if (root && (long_path::same_path(*root, candidate) || (canon && lies_inside(candidate, *root))))
      allowed = true;
  }
  if (!allowed && src.holds_opened_path && src.holds_opened_path(candidate)) allowed = true;
  if (!allowed) return own_error(ErrorKind::PermissionDenied, kFolderNotChosen);

  auto dirs = scan_play_folder(candidate, src.home, src.guarded);
  FolderFacts f;
  f.path = utf8_lossy(candidate);
  f.is_play = !dirs.empty() && dirs.front().dir == f.path;
  // The first entry that is not the folder itself is the nearest play around it.
  for (const auto& d : dirs)
    if (d.dir != f.path) {
      f.inside_play = d.dir;
      break;
    }
  auto st = fs().stat(candidate);
  if (st.ok() && st->type == FileType::Directory) f.listable = fs().list_dir(candidate).ok();
  if (src.providers) f.providers = src.providers(candidate);
  return f;
}

bool holds_opened_path(const std::vector<std::string>& readable, const std::string& folder) {
  for (const auto& p : readable)
    if (lies_inside(p, folder)) return true;
  // Second try for paths whose given spelling differs from the folder's, for example through a
  // link.
  for (const auto& p : readable) {
    auto c = canonical_form(p);
    if (c && lies_inside(*c, folder)) return true;
  }
  return false;
}

OpenedFacts opened_facts_for(const std::string& path, const std::string& home,
                             const GuardedTest& guarded) {
  auto canon = canonical_form(path);
  std::string p = canon ? *canon : path;
  OpenedFacts f;
  auto st = fs().stat(p);
  f.exists = st.ok();
  f.is_dir = st.ok() && st->type == FileType::Directory;
  std::string parent = parent_of(p);
  std::optional<std::string> start;
  if (f.is_dir) start = p;
  else if (!parent.empty()) start = parent;
  f.play_dirs = scan_play_folder(start, home, guarded);
  std::string name = last_name(p);
  if (f.exists && !f.is_dir && !parent.empty() && is_play_file_name(name) &&
      !(guarded && guarded(parent, home))) {
    // The scan misses the opened file when its folder could be neither listed nor guessed by name.
    // Its folder then goes to the front, keeping the nearest-first order.
    if (f.play_dirs.empty() || f.play_dirs.front().dir != parent) {
      f.play_dirs.insert(f.play_dirs.begin(), PlayDir{parent, {name}});
    } else {
      auto& names = f.play_dirs.front().play_files;
      if (std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(name);
        std::sort(names.begin(), names.end());
      }
    }
  }
  f.path = utf8_lossy(p);
  return f;
}

}  // namespace vorlandine::vault
