#pragma once
#include <optional>
#include <string>
#include <vector>

#include "base/app_config.hpp"

namespace vorlandine {

// Runs once on the main thread when the event loop is ready: the window, its page and
// fence, the quit hook and the rest of the program's start. An error text fails start-up.
std::optional<std::string> setup_app(std::vector<std::string> launch_paths);
std::optional<std::string> setup_app(const AppConfig& config, std::vector<std::string> launch_paths);

// The first window labelled "main", or none.
const WindowConfig* find_main_window(const AppConfig& config);

// A quit asked for by the shell (the window's close button, the menu's Quit): starts a
// quit request, and ends the program when the quit is already decided. Main thread.
void quit_requested_by_shell();

}  // namespace vorlandine
