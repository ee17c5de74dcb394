/*
 * Finds sync services from a folder's path and from files on disk. windows_cloud_roots gathers
 * folders from environment variables through add_cloud_root, which drops missing ones and repeats;
 * cloud_providers_for takes such a list and adds what the home folder's layout, Dropbox's info
 * file and a Syncthing marker show. Both compare canonical paths, or the path as given where there
 * is no canonical form. is_guarded_location judges by path components alone.
 */
#include "cloud/cloud_folders.hpp"
#include "base/strict_json.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "authority/paths.hpp"
#include "platform/fs_ops.hpp"

namespace vorlandine::cloud {

namespace {

using authority::at_or_below;
using authority::components;
using authority::strictly_below;

std::string canonical_or_given(const std::string& path) {
  auto c = authority::canonical_form(path);
  return c.ok() ? c.path : path;
}

// An empty variable counts as unset, so no path is built from an empty string.
const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

std::string join(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  return a.back() == '/' ? a + b : a + "/" + b;
}

bool has_entry(const std::string& path) {
  return fs().stat(path).ok();
}

}  // namespace

// A member without a string path is skipped alone, while an unreadable file or a top level that is
// not an object gives an empty list.
std::vector<std::string> dropbox_folders(const std::string& info_file) {
  std::ifstream in(info_file, std::ios::binary);
  if (!in) return {};
  std::stringstream buf;
  buf << in.rdbuf();
  // Plain json is a sorted map, which gives the members in name order.
  nlohmann::json j = parse_bounded<nlohmann::json>(buf.str());
  if (j.is_discarded() || !j.is_object()) return {};
  std::vector<std::string> out;
  for (const auto& [name, account] : j.items()) {
    if (!account.is_object()) continue;
    auto p = account.find("path");
    if (p == account.end() || !p->is_string()) continue;
    out.push_back(canonical_or_given(p->get<std::string>()));
  }
  return out;
}

// Repeats are judged per provider: two services may share a folder, but a second spelling of the
// same one, such as a trailing "/.", adds nothing.
void add_cloud_root(std::vector<CloudRoot>& roots, const std::string& provider, const std::string& path) {
  const std::string p = canonical_or_given(path);
  if (!authority::is_directory(p)) return;
  for (const auto& r : roots)
    if (r.provider == provider && authority::same_components(r.path, p)) return;
  roots.push_back({provider, p});
}

std::vector<CloudRoot> windows_cloud_roots() {
  std::vector<CloudRoot> roots;
  for (const char* name : {"OneDrive", "OneDriveConsumer", "OneDriveCommercial"})
    if (const char* v = env(name)) add_cloud_root(roots, "onedrive", v);
  if (const char* profile = env("USERPROFILE")) {
    add_cloud_root(roots, "icloud", join(profile, "iCloudDrive"));
    add_cloud_root(roots, "google-drive", join(profile, "My Drive"));
  }
  for (const char* name : {"APPDATA", "LOCALAPPDATA"})
    if (const char* v = env(name))
      for (const auto& folder : dropbox_folders(join(join(v, "Dropbox"), "info.json")))
        add_cloud_root(roots, "dropbox", folder);
  // Drive letters and volume labels have no counterpart on this system.
  return roots;
}

std::vector<std::string> cloud_providers_for(const std::string& path, const std::string& home,
                                             const std::vector<CloudRoot>& roots,
                                             const std::function<bool(const std::string&)>& icloud_test) {
  const std::string p = canonical_or_given(path);
  std::vector<std::string> ids;
  auto add = [&](const std::string& id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  };
  bool cloud_storage = false;
  if (!home.empty()) {
    const std::string storage = join(home, "Library/CloudStorage");
    if (strictly_below(p, storage)) {
      // strictly_below holds, so p has at least one component more than storage and the index is
      // in range. "OneDrive-Personal" is cut at the first hyphen and lowered to "onedrive"; a name
      // without a hyphen is taken whole. GoogleDrive is set apart because lowering it would miss
      // the hyphen in its id.
      std::string name = components(p)[components(storage).size()];
      std::string part = name.substr(0, name.find('-'));
      if (part == "GoogleDrive") {
        add("google-drive");
      } else {
        std::transform(part.begin(), part.end(), part.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        add(part);
      }
      cloud_storage = true;
    }
  }
  // icloud_test is asked only when neither this rule nor the CloudStorage rule has placed the
  // folder, so a broad test cannot add iCloud to another service's folder.
  if (!home.empty() && at_or_below(p, join(home, "Library/Mobile Documents"))) add("icloud");
  else if (!cloud_storage && icloud_test && icloud_test(p)) add("icloud");
  if (!home.empty()) {
    for (const auto& folder : dropbox_folders(join(home, ".dropbox/info.json")))
      if (at_or_below(p, folder)) {
        add("dropbox");
        break;
      }
  }
  for (const auto& r : roots)
    if (at_or_below(p, r.path)) add(r.provider);
  // Syncthing marks the top of a shared folder.
  std::string dir = p;
  // Climbs from p itself to the root: for /a/b it looks in /a/b, /a and then /. A relative path
  // ends at its first component, where no slash is left.
  while (!dir.empty()) {
    if (has_entry(join(dir, ".stfolder"))) {
      add("syncthing");
      break;
    }
    if (dir == "/") break;
    auto slash = dir.find_last_of('/');
    if (slash == std::string::npos) break;
    dir = slash == 0 ? "/" : dir.substr(0, slash);
  }
  return ids;
}

// In a macOS sandbox HOME is the app's container: /Users/w/Library/Containers/some.app/Data gives
// /Users/w.
std::string home_folder() {
  const char* h = std::getenv("HOME");
  if (!h) return "";
  std::string text = h;
  auto at = text.find("/Library/Containers/");
  return at == std::string::npos ? text : text.substr(0, at);
}

bool is_guarded_location(const std::string& path, const std::string& home) {
  const auto c = components(path);
  // The root counts as a component, so /home has two and is guarded, while /srv/plays has three
  // and goes on.
  if (c.size() < 3) return true;
  if (c.size() == 3 && c[0] == "/" && c[1] == "Volumes") return true;
  if (home.empty()) return false;
  // The order of arguments matters: this guards home and the folders above it, and the next test
  // lets go of whatever lies outside home.
  if (at_or_below(home, path)) return true;
  if (!at_or_below(path, home)) return false;
  const auto h = components(home);
  std::vector<std::string> rest(c.begin() + static_cast<long>(h.size()), c.end());
  using Names = std::vector<std::string>;
  // The whole list must match, case included, so Documents is guarded but Documents/Plays is not.
  static const std::vector<Names> exact = {
      {"Desktop"},
      {"Documents"},
      {"Downloads"},
      {"Library"},
      {"Library", "CloudStorage"},
      {"Library", "Mobile Documents"},
      {"Library", "Mobile Documents", "com~apple~CloudDocs"},
      {"Library", "Mobile Documents", "com~apple~CloudDocs", "Desktop"},
      {"Library", "Mobile Documents", "com~apple~CloudDocs", "Documents"},
  };
  if (std::find(exact.begin(), exact.end(), rest) != exact.end()) return true;
  // A service's top folder in CloudStorage is guarded whatever its name; the folders inside it are
  // not.
  return rest.size() == 3 && rest[0] == "Library" && rest[1] == "CloudStorage";
}

}  // namespace vorlandine::cloud
