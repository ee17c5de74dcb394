#pragma once
// Which sync services keep a folder, and the folders the upward play scan must
// not enter. Nothing here fails: whatever cannot be read counts as not found.

#include <functional>
#include <string>
#include <vector>

namespace vorlandine::cloud {

struct CloudRoot {
  std::string provider;  // "onedrive", "icloud", "google-drive", "dropbox"
  std::string path;
  bool operator==(const CloudRoot&) const = default;
};

// The sync-service folders named by the environment, built afresh on each call.
std::vector<CloudRoot> windows_cloud_roots();

// Provider ids in detection order, each once. Rules that measure from the home
// folder run only when `home` is not empty.
std::vector<std::string> cloud_providers_for(const std::string& path, const std::string& home,
                                             const std::vector<CloudRoot>& roots,
                                             const std::function<bool(const std::string&)>& icloud_test);

// $HOME, cut before "/Library/Containers/"; empty when unset.
std::string home_folder();

bool is_guarded_location(const std::string& path, const std::string& home);

// The "path" of each member of a Dropbox info.json, in member-name order.
std::vector<std::string> dropbox_folders(const std::string& info_file);

void add_cloud_root(std::vector<CloudRoot>& roots, const std::string& provider, const std::string& path);

}  // namespace vorlandine::cloud
