#pragma once
// Where the program keeps its own files. App data holds settings.json,
// buffer-state.json, crashes/ and the journals; local app data holds what may
// be thrown away (print jobs, the web view's caches).

#include <filesystem>
#include <optional>
#include <string>

namespace vorlandine {

// $XDG_DATA_HOME/org.kestry.vorlandine, else ~/.local/share/org.kestry.vorlandine.
// None when neither the variable nor a home folder is known.
std::optional<std::filesystem::path> app_data_dir();

// $XDG_CACHE_HOME/org.kestry.vorlandine, else ~/.cache/org.kestry.vorlandine.
std::optional<std::filesystem::path> local_app_data_dir();

// The system's cache folder for this user as GLib names it; always answers.
std::string user_cache_dir();

// The user's home folder: $HOME, else the password database; none when unknown.
std::optional<std::filesystem::path> home_dir();

}  // namespace vorlandine
