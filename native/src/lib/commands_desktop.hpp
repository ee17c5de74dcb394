#pragma once
#include <functional>
#include <optional>
#include <string>

#include "lib/command_table.hpp"
#include "lib/quit.hpp"

namespace vorlandine {

// What the window's own commands reach.
struct DesktopCommandHooks {
  quit::QuitProtocol* quit = nullptr;
  std::function<std::optional<std::string>()> accent_colour;
  std::function<bool()> steady_caret;  // none: the caret blinks
  std::function<void()> page_painted;  // nothing more is done with it on this platform
};

// quit_heard, quit_settled, quit_now, page_painted, system_accent and steady_caret; all run on the
// main thread.
void add_desktop_commands(CommandTable& table, DesktopCommandHooks hooks);

}  // namespace vorlandine
