#pragma once
// The telemetry, diagnostics and feedback commands.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/command_table.hpp"
#include "telemetry/http.hpp"

namespace vorlandine {

struct ReportCommandHooks {
  std::function<std::optional<std::filesystem::path>()> app_data;
  // Puts text on the clipboard; the error text on failure.
  std::function<std::optional<std::string>(const std::string&)> copy_to_clipboard;
  // The sync services that keep a folder.
  std::function<std::vector<std::string>(const std::string& path)> providers_for;
  // Where feedback goes and how.
  std::string feedback_url;
  telemetry::Poster post;
};

void add_report_commands(CommandTable& table, ReportCommandHooks hooks);

}  // namespace vorlandine
