#include "lib/commands_core.hpp"

#include "lib/buffer_state.hpp"
#include "lib/capabilities.hpp"
#include "lib/commands_settings.hpp"

namespace vorlandine {

void add_buffer_state_commands(CommandTable& table) {
  table.add("set_buffer_state", Runs::task, [](Args& args) {
    bool dirty = args.boolean("dirty");
    if (auto failed = write_buffer_state(dirty)) throw CommandError(*failed);
    return Json(nullptr);
  });
  // The run before this one ended without quitting while words were unsaved.
  table.add("last_run_unsaved", Runs::task, [](Args&) { return Json(last_run_unsaved()); });
}

void add_core_commands(CommandTable& table, const CoreServices& services) {
  table.add("capabilities", Runs::task, [](Args&) { return capabilities_record(); });
  // No formatting symbols on this platform.
  table.add("formatting_symbols", Runs::main, [](Args&) { return Json::object(); });
  add_buffer_state_commands(table);
  settings::add_settings_commands(table, services.settings_hooks);
}

}  // namespace vorlandine
