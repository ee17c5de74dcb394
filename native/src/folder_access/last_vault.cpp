/*
 * Decides what the two settings keys hold once a folder is chosen, and which folder counts when
 * the saved path and the bookmark differ. Folders are compared by canonical form, so a link counts
 * as its target and a path without such a form as unrelated.
 */
#include "folder_access/last_vault.hpp"

#include "authority/paths.hpp"

namespace vorlandine::folder_access {

bool lies_strictly_inside(const std::string& a, const std::string& b) {
  auto ca = authority::canonical_form(a);
  auto cb = authority::canonical_form(b);
  if (!ca.ok() || !cb.ok()) return false;
  return authority::strictly_below(ca.path, cb.path);
}

std::string inner_folder(const std::optional<std::string>& a, const std::string& b) {
  return a && lies_strictly_inside(*a, b) ? *a : b;
}

std::optional<std::string> store_last_vault(SettingsKeys& settings, const std::string& path,
                                            const std::optional<std::string>& handle) {
  return settings.modify([&](nlohmann::json& file) {
    if (handle) {
      file[kLastVaultBookmark] = *handle;
    } else {
      const auto stored_vault = file.find(kLastVault);
      const bool has_handle = file.contains(kLastVaultBookmark);
      bool keep = false;
      if (has_handle && stored_vault != file.end() && stored_vault->is_string()) {
        const std::string old = stored_vault->get<std::string>();
        if (old == path) {
          // Equal text needs no lookup on disk, so the bookmark survives even while the folder is
          // away.
          keep = true;
        } else {
          auto co = authority::canonical_form(old);
          auto cn = authority::canonical_form(path);
          // Going from /P to /P/Hamlet keeps the bookmark; going from /P/Hamlet to /P drops it.
          keep = co.ok() && cn.ok() && authority::at_or_below(cn.path, co.path);
        }
      }
      if (!keep) file.erase(kLastVaultBookmark);
    }
    file[kLastVault] = path;
  });
}

}  // namespace vorlandine::folder_access
