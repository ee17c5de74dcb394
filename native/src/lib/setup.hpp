#pragma once
#include <optional>
#include <string>
#include <vector>

namespace vorlandine {

// Runs once on the main thread when the event loop is ready: the window, its page and
// fence, the quit hook and the rest of the program's start. An error text fails start-up.
std::optional<std::string> setup_app(std::vector<std::string> launch_paths);

}  // namespace vorlandine
