#pragma once
// The one current problem with the lasting access to the Plays folder, kept in
// memory, announced on "folder-access://state" and retried on request. An open
// folder keeps working whatever it says; only the next launch is at stake.

#include <mutex>
#include <optional>
#include <string>

#include "authority/authority.hpp"
#include "folder_access/last_vault.hpp"
#include "base/event_sink.hpp"

namespace vorlandine::folder_access {

struct FolderAccessIssue {
  std::string path;
  std::string message;
  Json to_json() const;
  bool operator==(const FolderAccessIssue&) const = default;
};

inline constexpr const char* kStateEvent = "folder-access://state";
inline constexpr const char* kBookmarkFailedPicked =
    "Vorlandine could not make a bookmark for this folder. Choose it again to retain access.";
inline constexpr const char* kBookmarkFailedRetry =
    "Vorlandine could not make a bookmark for this folder. Choose the folder again.";
inline constexpr const char* kRetryNotGranted = "Choose the folder again to restore access.";
inline constexpr const char* kSavedFolderGone =
    "The saved folder could not be reopened. Choose it again to restore access.";
inline constexpr const char* kChooseAgain = "Choose your Plays folder again so Vorlandine can retain access.";

class Access {
 public:
  std::optional<FolderAccessIssue> issue() const;
  void set(std::optional<FolderAccessIssue> issue);

 private:
  mutable std::mutex mu_;
  std::optional<FolderAccessIssue> issue_;
};

// What the folder access works with; every member outlives the calls.
struct AccessContext {
  Access& access;
  SettingsKeys& settings;
  EventSink& events;
  authority::Authority& authority;
};

std::optional<std::string> bookmark_message(bool failed);

// Stores the folder, then clears the issue or records one; answers its message.
std::optional<std::string> save_folder_access(AccessContext& ctx, const std::string& path,
                                              const std::optional<std::string>& handle,
                                              const std::optional<std::string>& handle_error);
void report_folder_access(AccessContext& ctx, const std::string& path, const std::string& message);
std::optional<std::string> retry_folder_access(AccessContext& ctx);

// The last Plays folder at start: granted only through a bookmark that still
// names its folder, and never when that folder is or lies in `app_data`.
std::optional<authority::FolderGrant> reopen_last_vault(AccessContext& ctx,
                                                        const std::optional<std::string>& app_data);

}  // namespace vorlandine::folder_access
