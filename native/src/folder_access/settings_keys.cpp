/*
 * Carries the key operations over to the shared settings functions, asking for the file's path on
 * each call. Without a path, `modify` answers a message and `edit` never runs.
 */
#include "folder_access/settings_keys.hpp"

#include "settings/settings.hpp"

namespace vorlandine::folder_access {

SettingsFileKeys::SettingsFileKeys(PathSource path) : path_(std::move(path)) {}

std::optional<std::string> SettingsFileKeys::read_text(std::string_view key) {
  auto file = settings::read_settings_file(path_());
  auto it = file.object.find(std::string(key));
  if (it == file.object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::string> SettingsFileKeys::modify(const std::function<void(nlohmann::json&)>& edit) {
  auto path = path_();
  if (!path) return std::string("The settings folder could not be located");
  // The callback answers none whatever `edit` did, so a failure text comes from
  // `modify_settings_file` itself.
  return settings::modify_settings_file(*path, [&](settings::FileObject& object, bool) -> std::optional<std::string> {
    edit(object);
    return std::nullopt;
  });
}

}  // namespace vorlandine::folder_access
