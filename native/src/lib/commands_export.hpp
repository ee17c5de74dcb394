#pragma once
// save_export and print_export: the page's rendered file, saved where the
// writer chooses or printed through the desktop's print window.

#include <functional>
#include <optional>
#include <string>

#include "lib/dispatcher.hpp"
#include "lib/folder_host.hpp"
#include "platform/dialogs.hpp"
#include "platform/print.hpp"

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
  // The desktop's print window over ours; none: print through the PDF handler alone.
  std::function<platform::PrintAnswer(const platform::PrintJob&)> print = {};
};

// Where the export's save dialog opens: the folder of the open play that `suggested` names
// before its last name, when it is there and reached without a link; else the open play's own
// folder; with none open, the Documents folder.
std::optional<std::string> export_start_folder(FolderHost& folders, const std::string& suggested);

// print_export's answer when neither a printer nor a PDF app can take the file.
inline constexpr std::string_view kNothingPrints =
    "No printer or PDF app is set up on this computer, so choose Export PDF… to keep a copy instead.";

void add_export_commands(CommandTable& table, ExportHost host);

}  // namespace vorlandine
