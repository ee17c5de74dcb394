/*
 * Registers the commands that read and change the stored settings. Both ask `path` for the file
 * and answer with settings as JSON. An update keeps a fixed order: decode the patch, stop sharing
 * if asked, note the old update values, write, then tell the hooks what changed.
 */
#include "lib/commands_settings.hpp"

namespace vorlandine::settings {

namespace fs = std::filesystem;

void add_settings_commands(CommandTable& table, std::shared_ptr<const Hooks> hooks,
                           std::function<std::optional<fs::path>()> path) {
  table.add("get_settings", Runs::task, [path](Args&) { return to_json(load_settings(path())); });

  table.add("update_settings", Runs::task, [hooks, path](Args& args) {
    Patch patch = args.record("patch", "struct SettingsPatch", [](Fields& f) { return decode_patch(f); });
    auto file = path();
    if (!file) throw CommandError("the app has no settings directory");
    // Reports stop at once, even when the rest of the patch is then refused.
    if (patch.shareAnalytics == false && hooks->set_sharing) hooks->set_sharing(false);

    // The old track and key have to be read before the write, since afterwards the file holds the
    // new ones.
    std::optional<std::string> track_before;
    if (patch.updateTrack) track_before = load_settings(file).updateTrack;
    bool key_changed = false;
    if (patch.updateTrackKey) {
      auto stored_key = read_update_track_key(file);
      // With no stored key, any key in the patch counts as changed.
      key_changed = !stored_key || *stored_key != *patch.updateTrackKey;
    }

    auto outcome = apply_settings_patch(*file, patch);
    if (auto* refused = std::get_if<std::string>(&outcome)) throw CommandError(*refused);
    const Settings& stored = std::get<Settings>(outcome);

    if (patch.appearance && hooks->set_theme) hooks->set_theme(*patch.appearance);
    if (hooks->apply_telemetry_settings) hooks->apply_telemetry_settings(stored);
    // Repeating the stored track restarts nothing, and a changed key restarts the check only while
    // the stored track is "alpha".
    bool track_changed = patch.updateTrack && *patch.updateTrack != track_before;
    if ((track_changed || (key_changed && stored.updateTrack == "alpha")) && hooks->restart_update_check) {
      hooks->restart_update_check();
    }
    return to_json(stored);
  });
}

}  // namespace vorlandine::settings
