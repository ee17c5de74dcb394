#pragma once
// The commands whose bodies live in the host's core: capabilities, settings,
// the buffer state and the constants of this platform. Start-up calls this
// once, beside the registration functions of the other modules.

#include "lib/command_table.hpp"
#include "settings/settings.hpp"

#include <memory>

namespace vorlandine {

struct CoreServices {
  // Filled in by the modules that react to a settings change (window theme,
  // usage reports, update check); may stay empty until they exist.
  std::shared_ptr<settings::Hooks> settings_hooks = std::make_shared<settings::Hooks>();
};

void add_core_commands(CommandTable& table, const CoreServices& services);

// set_buffer_state (one of the core commands).
void add_buffer_state_commands(CommandTable& table);

}  // namespace vorlandine
