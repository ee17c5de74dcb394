#pragma once
// Opens a file, a folder or a web address with the system's default handler.
// The target is passed as a value, never through a shell.

#include <functional>
#include <optional>
#include <string>

namespace vorlandine::platform {

// Turns one URI over to the default handler; 0 when it was taken, else the
// number of the reason in "The desktop could not open it (…)": 2 not there, 5 refused,
// 31 nothing set up to open it. A seam for tests.
using Launcher = std::function<int(const std::string& uri)>;

// The GIO launcher in use unless replaced.
int launch_with_gio(const std::string& uri);

// Replaces the launcher (for tests); answers the previous one.
Launcher set_launcher(Launcher launcher);

// An absolute path becomes a file:// URI; anything with a URI scheme passes
// as it is. nullopt for a target that is neither.
std::optional<std::string> target_uri(const std::string& target);

// Runs on a thread of its own and waits for it. nullopt on success, else
// "The desktop could not open it (…)" or "opening it stopped short".
std::optional<std::string> open_with_system(const std::string& target);

}  // namespace vorlandine::platform
