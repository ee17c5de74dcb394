/*
 * Implements the key interface over a file whose place is given by a callable. The callable is
 * kept and asked on each read or change, and it may answer none.
 */
#pragma once
// The lasting access's two keys in the real settings.json.

#include <filesystem>
#include <functional>
#include <optional>

#include "folder_access/last_vault.hpp"

namespace vorlandine::folder_access {

class SettingsFileKeys : public SettingsKeys {
 public:
  using PathSource = std::function<std::optional<std::filesystem::path>()>;
  explicit SettingsFileKeys(PathSource path);
  std::optional<std::string> read_text(std::string_view key) override;
  std::optional<std::string> modify(const std::function<void(nlohmann::json&)>& edit) override;

 private:
  PathSource path_;
};

}  // namespace vorlandine::folder_access
