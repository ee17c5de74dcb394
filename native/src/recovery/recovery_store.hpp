#pragma once
// The page's recovery snapshots in a play's store, and who may touch which. A
// live session holds its owner's lock file; when its process ends the lock
// falls and the snapshot is abandoned: a later session may claim, read and
// remove it, never write into it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_store/store_dir.hpp"

namespace vorlandine::recovery {

inline constexpr const char* kInvalidIdentity = "invalid recovery identity";
inline constexpr const char* kInvalidScriptId = "invalid script id";
inline constexpr const char* kLegacyReadOnly = "legacy recovery files are read-only";
inline constexpr const char* kEarlierOwner = "An earlier session owns those recovery words.";
inline constexpr const char* kOwnerInUse = "The recovery session identifier is already in use.";
inline constexpr const char* kNotClaimed = "The recovery file has not been claimed.";
inline constexpr const char* kOtherSession = "The recovery file belongs to another session.";
inline constexpr const char* kLegacyOwner = "legacy";

struct RecoveryFile {
  std::string script_id;
  std::string owner;
  std::string content;
};

// recovery/<scriptId>/<owner>.snapshot, or recovery/<scriptId>.snapshot for "legacy".
Result<std::vector<std::string>> recovery_file_path(std::string_view script_id, std::string_view owner);

Status write_recovery(const app_store::StoreDir& store, std::string_view script_id, std::string_view owner,
                      std::string_view content);
// None when nothing is there or the bytes are not UTF-8.
Result<std::optional<std::string>> read_recovery(const app_store::StoreDir& store, std::string_view script_id,
                                                 std::string_view owner);
Status remove_recovery(const app_store::StoreDir& store, std::string_view script_id, std::string_view owner);
// Lets go of the owner's lock and removes its lock file; the snapshot stays.
Status release_recovery(const app_store::StoreDir& store, std::string_view script_id, std::string_view owner);
// Lets go of every owner this process holds, as when the page that held them is gone; the
// snapshots stay, for the next page to claim and offer.
void release_all_recovery();
struct UnreadableSnapshot {
  std::string script_id;
  std::string owner;
  std::string why;  // the file-system words, or "stream did not contain valid UTF-8"
};

// Every snapshot no live session owns, claimed for this process as it is read.
// One that cannot be read is left out (and unclaimed), named in `unreadable`.
Result<std::vector<RecoveryFile>> scan_recovery_folder(const app_store::StoreDir& store,
                                                       const std::optional<std::string>& script_id,
                                                       std::vector<UnreadableSnapshot>* unreadable = nullptr);

}  // namespace vorlandine::recovery
