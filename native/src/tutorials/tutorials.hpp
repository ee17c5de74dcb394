#pragma once
// The tutorials' own corner of app data: the writer's progress through the
// lessons, the practice sessions the lessons are written in, and the copy of a
// practice into the Plays folder. The page names a session id or one plain
// folder name, never a path; every name is opened beneath its folder and never
// through a link.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_store/store_dir.hpp"
#include "platform/fs_ops.hpp"
#include "vault/vault.hpp"

namespace vorlandine::tutorials {

inline constexpr const char* kFolderIsLink = "The tutorial folder is a symbolic link. Practice was not opened.";
inline constexpr const char* kProgressIsLink =
    "The tutorial progress file is a symbolic link. It was not read or changed.";
inline constexpr const char* kTooLarge = "Tutorial progress is too large.";
inline constexpr const char* kOtherVersion = "This tutorial progress needs a different version of Vorlandine.";
inline constexpr const char* kChangedElsewhere =
    "Tutorial progress changed in another window. Choose Reload Saved Tutorial Progress in Help.";
inline constexpr const char* kUnreadable =
    "Saved tutorial progress could not be read. Reset Progress keeps a copy before starting again.";
inline constexpr const char* kPreservedDiffers = "The preserved progress could not be verified. Progress was not reset.";
inline constexpr const char* kBadSession = "invalid tutorial session";
inline constexpr const char* kGone = "This practice is no longer available. Your other practice has been kept.";
inline constexpr const char* kStopFirst = "Stop this practice before moving it to Trash.";
inline constexpr const char* kBadSource = "Invalid tutorial practice";
inline constexpr const char* kBadCopyName = "Choose a play name.";
inline constexpr const char* kDestinationExists = "The destination already exists. The original practice is kept.";
inline constexpr const char* kCopyDiffers = "The copy could not be verified. The original practice is kept.";
inline constexpr const char* kNoAppData = "the app data folder could not be located";

inline constexpr std::size_t kMaxProgressBytes = 1'048'576;
inline constexpr const char* kPracticePlay = "Practice Play";

// ---- The tutorials folder

// The tutorials folder under `base`, or its earlier practice root ("practice"
// inside it); each is made when missing and refused when it is a link.
Result<std::string> ensure_tutorials_folder(const std::string& base, bool practice_root);
// ensure_tutorials_folder on the app data folder.
Result<std::string> tutorials_folder(const std::optional<std::string>& app_data);

// ---- Progress

struct Progress {
  std::optional<std::string> content;  // none: no file
  std::string hash;                    // "" when there is no file
  nlohmann::ordered_json to_json() const;
};

// The text parses as JSON to an object whose `version` is the integer 1.
bool progress_version_ok(const nlohmann::json& value);

// progress.json of the tutorials folder in app data, read whole.
Result<Progress> read_tutorial_progress(const std::optional<std::string>& app_data);
// Replaces progress.json when its hash is still `expected`; answers the new hash.
Result<std::string> write_tutorial_progress(const std::optional<std::string>& app_data, std::string_view content,
                                            std::string_view expected, bool preserve);
// "progress-preserved-sha256-<hex>.json" for the file of that hash.
std::string preserved_name(std::string_view hash);

// ---- Practice sessions

// 26 characters, each 0-9 or A-Z.
bool is_session_id(std::string_view id);

// The practice session's "Practice Play" folder (made with `create`, which makes
// the session folder too and fails when it exists already).
Result<std::string> practice_play_folder(const std::string& tutorials, std::string_view id, bool create);
// The folder a practice copy is read from: a session's practice play, or one
// plain folder name in the earlier practice root.
Result<std::string> practice_source_folder(const std::string& tutorials, const std::optional<std::string>& id,
                                           const std::optional<std::string>& name);
// The ids of the sessions that still have their practice play, newest first.
Result<std::vector<std::string>> list_practice_sessions(const std::string& tutorials);
// Moves the session to the Trash, unless the open folder is the session or lies in it.
Status trash_practice(const std::string& tutorials, std::string_view id, vault::VaultState& open);

// ---- Keeping a practice as a play

// One plain name: not empty, not "." or "..", no "/" or "\".
bool is_copy_name(std::string_view name);
// Makes the one folder `name` at the top of the open Plays folder; never an existing one.
Status reserve_practice_copy(const vault::OpenVault& plays, std::string_view name);
// Copies one file of the practice play into the open Plays folder, where nothing
// may be yet, and reads the copy back.
Status copy_practice_file(const std::string& tutorials, const std::optional<std::string>& id,
                          const std::optional<std::string>& legacy, const vault::OpenVault& plays,
                          std::string_view relative, std::string_view destination);

}  // namespace vorlandine::tutorials
