#pragma once
// save_export and print_export: the page's rendered file, saved where the
// writer chooses or handed to the system's PDF application.

#include <functional>
#include <optional>
#include <string>

#include "lib/dispatcher.hpp"
#include "platform/dialogs.hpp"

namespace vorlandine {

struct ExportHost {
  Runtime& runtime;
  dialogs::DialogProvider& dialogs;
  // The local app data folder; none when it cannot be found.
  std::function<std::optional<std::string>()> local_app_data;
  // The system's handler for a file; the error text on failure.
  std::function<std::optional<std::string>(const std::string& target)> open_with_system;
};

void add_export_commands(CommandTable& table, ExportHost host);

}  // namespace vorlandine
