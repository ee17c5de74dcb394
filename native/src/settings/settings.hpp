#pragma once
// The writer's preferences in settings.json (app data). The host is its only
// writer; every write is one read-modify-write under the settings lock, keeps
// keys it does not own, and leaves the file readable by its owner only, since
// it may hold the update track's access key.

#include "base/json_fields.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vorlandine::settings {

// The file's object: a sorted map, so keys are written in byte order.
using FileObject = nlohmann::json;

struct Settings {
  std::string accent = "gilt";
  std::string appearance = "system";
  std::vector<std::string> formatOrder;
  unsigned interfaceTextSize = 100;
  bool runningTimeStrip = true;
  bool spellcheck = true;
  std::vector<std::string> learnedWords;
  std::vector<std::string> playStatuses = {"idea",     "outlining", "drafting", "revising",
                                           "workshop", "submitted", "produced", "shelved"};
  bool showProgress = true;
  std::string openAtLaunch = "lastPlay";
  std::optional<std::string> lastPlay;
  bool checkForUpdates = true;
  std::string updateTrack = "stable";
  bool hasUpdateTrackKey = false;
  std::optional<std::string> defaultFormat;
  bool shareAnalytics = true;
  bool privacyNoticeSeen = false;
  std::string commentName;

  bool operator==(const Settings&) const = default;
};

// The record as the page gets it, in its field order. Never holds the key.
Json to_json(const Settings& s);

// The update tracks this build is published on, slowest first.
const std::vector<std::string>& tracks();

bool is_format_id(std::string_view s);
bool is_status(std::string_view s);
bool is_play_ref(std::string_view s);
bool is_comment_name(std::string_view s);
bool is_track_key(std::string_view s);

std::optional<std::filesystem::path> settings_json_path();  // app data + settings.json

struct FileRead {
  FileObject object = FileObject::object();
  bool unreadable = false;
};
FileRead read_settings_file(const std::optional<std::filesystem::path>& path);
Settings settings_from_json(const FileObject& object);
// Never fails; a file that exists but cannot be used never turns reports on.
Settings load_settings(const std::optional<std::filesystem::path>& path);
std::optional<std::string> read_update_track_key(const std::optional<std::filesystem::path>& path);

// One read-modify-write under the settings lock. `change` edits the object
// (`unreadable` tells it the file was damaged and is being set aside) and may
// return an error text to abandon the write. Answers nullopt or the error.
std::optional<std::string> modify_settings_file(const std::filesystem::path& path,
                                                const std::function<std::optional<std::string>(FileObject&, bool unreadable)>& change);

struct WordsPatch {
  std::vector<std::string> add;
  std::vector<std::string> remove;
};

struct Patch {
  std::optional<std::string> accent;
  std::optional<std::string> appearance;
  std::optional<std::vector<std::string>> formatOrder;
  std::optional<unsigned> interfaceTextSize;
  std::optional<bool> runningTimeStrip;
  std::optional<bool> spellcheck;
  std::optional<std::vector<std::string>> playStatuses;
  std::optional<bool> showProgress;
  std::optional<std::string> openAtLaunch;
  std::optional<std::optional<std::string>> lastPlay;  // set to nullopt inside: clear
  std::optional<bool> checkForUpdates;
  std::optional<std::string> updateTrack;
  std::optional<std::string> updateTrackKey;
  std::optional<std::optional<std::string>> defaultFormat;
  std::optional<bool> shareAnalytics;
  std::optional<bool> privacyNoticeSeen;
  std::optional<std::string> commentName;
  std::optional<WordsPatch> learnedWords;
};

// Strict: an unknown or repeated field or a value of the wrong kind throws
// DecodeError with the boundary's reason.
Patch decode_patch(const Fields& fields);

// The first failing validation rule's message, or nullopt.
std::optional<std::string> validate_patch(const Patch& patch);

// Validates, then writes under the lock; answers the stored record or an error.
std::variant<Settings, std::string> apply_settings_patch(const std::filesystem::path& path, const Patch& patch);

// A beta build puts the writer on the beta track once. Answers whether it
// wrote, or an error text; the caller goes on either way.
std::variant<bool, std::string> load_settings_at_start(const std::optional<std::filesystem::path>& path,
                                                       std::string_view version);

// What a stored change also reaches elsewhere in the host. Each may be left
// empty until its module exists.
struct Hooks {
  std::function<void(bool)> set_sharing;                     // usage reports on/off
  std::function<void(const std::string&)> set_theme;         // "light", "dark" or "system"
  std::function<void(const Settings&)> apply_telemetry_settings;
  std::function<void()> restart_update_check;
};

}  // namespace vorlandine::settings
