#pragma once
// Facts about a folder the page is about to use: whether it is a play, lies in
// one, can be listed, and which folders above a path hold play files.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/io_error.hpp"

namespace vorlandine::vault {

struct PlayDir {
  std::string dir;
  std::vector<std::string> play_files;
};

struct FolderFacts {
  std::string path;
  bool is_play = false;
  std::optional<std::string> inside_play;
  std::vector<std::string> providers;
  bool listable = false;
};

struct OpenedFacts {
  std::string path;
  bool exists = false;
  bool is_dir = false;
  std::vector<PlayDir> play_dirs;
};

using GuardedTest = std::function<bool(const std::string& path, const std::string& home)>;

bool is_play_file_name(const std::string& name);

// At most 32 folders: start and up to 31 above it, stopping at a guarded location.
std::vector<PlayDir> scan_play_folder(const std::optional<std::string>& start,
                                      const std::string& home, const GuardedTest& guarded);

// What folder_facts reads of the host's shared state, each taken on its own.
struct FolderFactsSources {
  std::function<std::optional<std::string>()> picked_folder;  // PickedFolder's path
  std::function<std::optional<std::string>()> open_root;      // the open vault's root
  std::function<bool(const std::string& folder)> holds_opened_path;
  std::function<std::vector<std::string>(const std::string& path)> providers;
  GuardedTest guarded;
  std::string home;
};

inline constexpr const char* kFolderNotChosen =
    "that folder was not chosen or opened in Vorlandine";

Result<FolderFacts> folder_facts(const std::string& path, const FolderFactsSources& sources);
// readable: the paths opened with the program, read under their lock by the caller.
bool holds_opened_path(const std::vector<std::string>& readable, const std::string& folder);
OpenedFacts opened_facts_for(const std::string& path, const std::string& home,
                             const GuardedTest& guarded);

// Canonical, normalised form, or none.
std::optional<std::string> canonical_form(const std::string& path);
// Whole names from the front.
bool lies_inside(const std::string& path, const std::string& folder);

}  // namespace vorlandine::vault
