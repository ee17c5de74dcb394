#pragma once
// Names the listing and the watcher treat specially: the program's own write
// temporaries, sync services' conflict copies and Syncthing's own files.

#include <string>
#include <string_view>
#include <vector>

namespace vorlandine::vault {

bool is_temp_name(std::string_view name);
bool is_sync_conflict_name(std::string_view name);
bool is_syncthing_artifact(std::string_view name);

// Conflict copies below the root as root-relative texts, sorted by bytes; links are
// listed by name and never followed; dot folders and Syncthing folders are not entered.
std::vector<std::string> list_conflict_copies(const std::string& root);

}  // namespace vorlandine::vault
