#pragma once
// The settings file's commands.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "lib/command_table.hpp"
#include "settings/settings.hpp"

namespace vorlandine::settings {

// get_settings and update_settings. `path` is asked anew on every call.
void add_settings_commands(CommandTable& table, std::shared_ptr<const Hooks> hooks,
                           std::function<std::optional<std::filesystem::path>()> path = settings_json_path);

}  // namespace vorlandine::settings
