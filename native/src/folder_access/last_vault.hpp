#pragma once
// The lasting access as settings.json keeps it: `lastVault` (the Plays folder's
// path) and `lastVaultBookmark` (its saved folder handle).

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vorlandine::folder_access {

// What the lasting access needs of the settings file.
class SettingsKeys {
 public:
  virtual ~SettingsKeys() = default;
  // The key's value when it is a JSON text; none for a missing or unreadable
  // file, or a value of another type. Takes no lock.
  virtual std::optional<std::string> read_text(std::string_view key) = 0;
  // One read-modify-write of the file under the settings lock; `edit` changes only
  // the keys it owns. Answers the failure's text, or none.
  virtual std::optional<std::string> modify(const std::function<void(nlohmann::json&)>& edit) = 0;
};

inline constexpr const char* kLastVault = "lastVault";
inline constexpr const char* kLastVaultBookmark = "lastVaultBookmark";

// Remembers the folder; without a handle the stored one survives only for the
// same folder or one inside it.
std::optional<std::string> store_last_vault(SettingsKeys& settings, const std::string& path,
                                            const std::optional<std::string>& handle);

// Both canonical, not the same folder, and `a` inside `b`.
bool lies_strictly_inside(const std::string& a, const std::string& b);
// `a` when given and strictly inside `b`, else `b`.
std::string inner_folder(const std::optional<std::string>& a, const std::string& b);

}  // namespace vorlandine::folder_access
