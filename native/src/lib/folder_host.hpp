#pragma once
// The host's shared state behind the folder and vault commands: grants, the
// picked folder, the folder-access issue, the open vault, and the seams to the
// settings file, the dialogs, the system opener and the modules still to come.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "authority/authority.hpp"
#include "authority/picked_folder.hpp"
#include "folder_access/access.hpp"
#include "lib/dispatcher.hpp"
#include "platform/dialogs.hpp"
#include "vault/vault.hpp"

namespace vorlandine {

struct FolderHost {
  FolderHost(EventSink& events, Runtime& runtime, dialogs::DialogProvider& dialogs);

  EventSink& events;
  Runtime& runtime;
  dialogs::DialogProvider& dialogs;

  authority::Authority authority;
  authority::PickedFolder picked;
  folder_access::Access access;
  vault::VaultState vaults;

  std::unique_ptr<folder_access::SettingsKeys> settings;  // settings.json by default
  std::function<std::optional<std::string>()> documents;  // the Documents folder
  std::function<std::optional<std::string>()> app_data;   // the app data folder
  // Opens a folder or a web address with the system's default handler; the
  // error text on failure.
  std::function<std::optional<std::string>(const std::string& target)> open_with_system;
  // Whether a path handed to the program to open lies in the folder; the
  // opened-files module plugs its readable set in here.
  std::function<bool(const std::string& folder)> holds_opened_path;
  // Starts the watcher of a folder vault_open opened; the watcher module plugs in
  // here. Dropping the returned handle stops it.
  vault::VaultState::WatcherStart start_vault_watcher;
  // The maker's short-link host of the licence, privacy and support pages.
  std::string link_host = "https://go.kestry.org";

  folder_access::AccessContext access_context() { return {access, *settings, events, authority}; }
};

// Folder choice, grants, folder facts, the lasting access and the last Plays folder.
void add_folder_commands(CommandTable& table, FolderHost& host);
// The commands of the open folder, vault_open first among them.
void add_vault_commands(CommandTable& table, FolderHost& host);

// 26 characters of Crockford base32, upper case, as the page's identifiers are.
bool is_ulid(std::string_view text);

}  // namespace vorlandine
