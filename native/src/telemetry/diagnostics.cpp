/*
 * Produces the diagnostics text in two steps. Gathering reads the settings file, the error log and
 * the crash folder and combines them with the caller's inputs; building turns those facts into
 * text without touching the disk. A missing or unusable settings file leads to default settings,
 * not to a failure. Private details are reduced along the way: a folder path becomes a list of
 * services, and a format of the user's own becomes the word "user".
 */
#include "telemetry/diagnostics.hpp"

#include "base/strict_json.hpp"
#include "platform/whole_file.hpp"
#include "telemetry/usage.hpp"

#include <algorithm>

namespace vorlandine::telemetry {

namespace fs = std::filesystem;

// Only a time ending in Z is rewritten, since only that is known to be UTC: "2026-03-01T09:15:02Z"
// becomes "2026-03-01 09:15:02 UTC". Anything else, such as a time with an offset, is returned
// unchanged.
std::string display_utc_time(std::string_view s) {
  if (s.empty() || s.back() != 'Z') return std::string(s);
  std::string out(s.substr(0, s.size() - 1));
  if (auto t = out.find('T'); t != std::string::npos) out[t] = ' ';
  return out + " UTC";
}

// Keeps order and length, so two unknown ids give the general phrase twice. An unknown id is never
// shown itself.
std::vector<std::string> provider_display_names(const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  for (const auto& id : ids) {
    if (id == "onedrive") out.push_back("OneDrive");
    else if (id == "dropbox") out.push_back("Dropbox");
    else if (id == "icloud") out.push_back("iCloud Drive");
    else if (id == "google-drive") out.push_back("Google Drive");
    else if (id == "box") out.push_back("Box");
    else if (id == "syncthing") out.push_back("Syncthing");
    else out.push_back("another sync service");
  }
  return out;
}

SystemVersion system_version() { return SystemVersion{"Linux", os_version_text()}; }

DiagnosticsFacts gather_diagnostics_facts(const DiagnosticsInputs& in) {
  DiagnosticsFacts f;
  settings::FileObject object;
  // Stays false when the file can't be read or its top level is not an object; both then count as
  // having no settings.
  bool have_object = false;
  if (auto read = read_whole_file((in.app_data / "settings.json").string()); read.ok()) {
    auto parsed = parse_bounded<settings::FileObject>(*read);
    if (parsed.is_object()) {
      object = std::move(parsed);
      have_object = true;
    }
  }
  if (have_object) {
    // Three outcomes matter later: no saved path leaves sync_services unset, a path without
    // services gives an empty list, and otherwise the list has ids. Without a providers_for
    // callback, a saved path also gives the empty list.
    auto it = object.find("lastVault");
    if (it != object.end() && it->is_string()) {
      // The path is only asked about, never written into the text.
      f.sync_services = in.providers_for ? in.providers_for(it->get<std::string>()) : std::vector<std::string>{};
    }
  }
  f.settings = settings::settings_from_json(have_object ? object : settings::FileObject::object());

  // Reduced before the duplicate check, so several user formats share one entry: dg-modern,
  // dg-modern, mine, yours becomes dg-modern, user.
  for (const auto& id : in.formats_in_use) {
    std::string name = builtin_format_name(id).value_or("user");
    if (std::find(f.formats.begin(), f.formats.end(), name) == f.formats.end()) f.formats.push_back(name);
  }
  auto log = read_error_log(in.data_folder / "error-codes.json");
  // The log is stored oldest first. Reversing must come before the cut, or the twenty oldest
  // entries would be kept.
  std::reverse(log.begin(), log.end());
  if (log.size() > 20) log.resize(20);
  f.errors = std::move(log);
  // Already newest first and limited; only the record is kept, and its path is dropped.
  for (auto& [path, record] : newest_crash_records(in.data_folder / "crashes")) f.crashes.push_back(std::move(record));

  f.version = in.version;
  f.system = in.system;
  f.architecture = in.arch;
  f.channel = in.channel;
  f.reports_configured = in.reports_configured;
  return f;
}

namespace {

// Pads the label to 14 columns so the values line up. A label of 14 characters or more would run
// straight into its value.
std::string line(std::string_view label, std::string_view value) {
  std::string out(label);
  while (out.size() < 14) out += ' ';
  out.append(value);
  out += '\n';
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out.append(sep);
    out.append(parts[i]);
  }
  return out;
}

}  // namespace

std::string build_diagnostics_text(const DiagnosticsFacts& f) {
  const auto& s = f.settings;
  auto on = [](bool b) { return b ? "on" : "off"; };
  std::string arch_word = f.architecture == "x86_64" ? "x64" : f.architecture == "aarch64" ? "Arm64" : "another architecture";
  std::string out;
  out += line("Vorlandine", f.version + " (" + f.channel + ")");
  out += line("Computer", f.system + ", " + arch_word + " (" + f.architecture + ")");
  out += line("Accent", s.accent);
  out += line("Formats", f.formats.empty() ? "none open" : join(f.formats, ", "));
  // The settings still hold the raw format id, so it is reduced here; f.formats was reduced while
  // gathering.
  out += line("New plays in", !s.defaultFormat ? std::string("the default format")
                                                : builtin_format_name(*s.defaultFormat).value_or("user"));
  // The unset case must be tested first, because the later branches dereference the optional.
  std::string folder = !f.sync_services          ? "not chosen yet"
                       : f.sync_services->empty() ? "on this computer only"
                                                  : join(provider_display_names(*f.sync_services), " and ");
  out += line("Plays folder", folder);
  std::string opens = s.openAtLaunch == "plays" ? "the Plays screen" : "where the writer left off";
  out += line("Settings", std::string("spell check ") + on(s.spellcheck) + " \u00b7 page map " + on(s.runningTimeStrip) +
                              " \u00b7 opens to " + opens + " \u00b7 automatic update checks " + on(s.checkForUpdates) +
                              " \u00b7 " + s.updateTrack + " track");
  // The writer's choice comes first: with sharing off, the state of the build is not mentioned.
  out += line("Reports", !s.shareAnalytics        ? "usage and crash reports off"
                         : f.reports_configured ? "usage and crash reports on"
                                                : "usage and crash reports on, but this build has reports disabled and "
                                                  "sends nothing");
  out += "\nRecent errors, newest first\n";
  if (f.errors.empty()) out += "  none\n";
  for (const auto& e : f.errors) {
    out += "  " + display_utc_time(e.at) + "  " + e.code;
    // A repeat count appears only from two upwards, as in "E-OTHER ×6".
    if (e.count > 1) out += " \u00d7" + std::to_string(e.count);
    out += '\n';
  }
  out += "\nCrashes on this computer\n";
  if (f.crashes.empty()) out += "  none\n";
  for (const auto& c : f.crashes) {
    // Only the number of frames is printed, not the function names in them.
    out += "  " + display_utc_time(c.at) + "  " + std::string(kind_id(c.kind)) + "  " +
           std::to_string(c.frames.size()) + " stack frames  in " + c.version + "\n";
  }
  return out;
}

}  // namespace vorlandine::telemetry
