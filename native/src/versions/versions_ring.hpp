#pragma once
// A ring of kept versions per document in the play's store: the newest 300
// ordinary versions, and every version kept for a pinned reason, never pruned.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app_store/store_dir.hpp"

namespace vorlandine::versions {

inline constexpr std::size_t kRingSize = 300;
inline constexpr const char* kInvalidScriptId = "invalid script id";
inline constexpr const char* kInvalidReason = "invalid version reason";
inline constexpr const char* kInvalidExt = "invalid version extension";
inline constexpr const char* kInvalidName = "invalid version name";
inline constexpr const char* kNotUtf8 = "version is not valid UTF-8";

struct VersionEntry {
  std::string name;
  std::string ts;
  std::string reason;
  std::uint64_t size = 0;
  bool pinned = false;
};

// Answers the name of the version that holds `content`: the newest one when it
// already does (a pinned copy of an ordinary newest one is always written).
Result<std::string> versions_snapshot(const app_store::StoreDir& store, std::string_view script_id,
                                      std::string_view reason, std::string_view content, std::string_view ext);
// Newest first; none when the document never had a version.
Result<std::vector<VersionEntry>> versions_list(const app_store::StoreDir& store, std::string_view script_id);
Result<std::string> versions_read(const app_store::StoreDir& store, std::string_view script_id, std::string_view name);

}  // namespace vorlandine::versions
