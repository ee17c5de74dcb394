#pragma once
// save_export and print_export: the page's rendered file, saved where the
// writer chooses or handed to the system's PDF application.

#include <functional>
#include <optional>
#include <string>

#include "lib/dispatcher.hpp"
#include "lib/folder_host.hpp"
#include "platform/dialogs.hpp"

namespace vorlandine {

struct ExportHost {
  Runtime& runtime;
  dialogs::DialogProvider& dialogs;
  // The local app data folder; none when it cannot be found.
  std::function<std::optional<std::string>()> local_app_data;
  // The system's handler for a file; the error text on failure.
  std::function<std::optional<std::string>(const std::string& target)> open_with_system;
  // Where the save dialog opens for a suggested name; none: the system's choice.
  std::function<std::optional<std::string>(const std::string& suggested)> start_folder = {};
};

// Where the export's save dialog opens: the folder of the open play that `suggested` names
// before its last name, when it is there and reached without a link; else the open play's own
// folder; with none open, the Documents folder.
std::optional<std::string> export_start_folder(FolderHost& folders, const std::string& suggested);

void add_export_commands(CommandTable& table, ExportHost host);

}  // namespace vorlandine
