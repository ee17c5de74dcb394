#pragma once
// The diagnostics text: what the program is, where it runs, how it is set up and
// what went wrong lately. It holds no path, no play, file, folder or format name
// and no word of the writing.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings.hpp"
#include "telemetry/crash_record.hpp"
#include "telemetry/error_codes.hpp"

namespace vorlandine::telemetry {

struct DiagnosticsInputs {
  std::filesystem::path app_data;        // settings.json
  std::filesystem::path data_folder;     // error-codes.json, crashes/
  std::vector<std::string> formats_in_use;
  std::string version;
  std::string system;  // "Linux 6.1.0"
  std::string arch;
  std::string channel = "download";
  bool reports_configured = false;
  // The sync services that keep a folder, by provider id.
  std::function<std::vector<std::string>(const std::string& path)> providers_for;
};

struct DiagnosticsFacts {
  std::string version, system, architecture, channel;
  bool reports_configured = false;
  settings::Settings settings;
  std::optional<std::vector<std::string>> sync_services;  // none: no saved Plays folder
  std::vector<std::string> formats;
  std::vector<Entry> errors;         // newest first, at most 20
  std::vector<CrashRecord> crashes;  // newest first
};

DiagnosticsFacts gather_diagnostics_facts(const DiagnosticsInputs& inputs);
std::string build_diagnostics_text(const DiagnosticsFacts& facts);
std::string display_utc_time(std::string_view stored);
std::vector<std::string> provider_display_names(const std::vector<std::string>& ids);

// This system's name and release, as the reports and the text give them.
struct SystemVersion {
  std::string name;     // "Linux"
  std::string version;  // "6.1.0"; empty when unknown
};
SystemVersion system_version();

}  // namespace vorlandine::telemetry
