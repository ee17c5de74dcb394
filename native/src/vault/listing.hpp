#pragma once
// What the page asks of the open folder: a folder's entries, a file's bytes,
// whether a path exists, moving to the Trash, showing a file.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vault/vault.hpp"

namespace vorlandine::vault {

struct VaultEntry {
  std::string name;
  std::string rel_path;
  bool is_dir = false;
  bool is_sync_artifact = false;
  std::optional<std::uint64_t> modified_ms;
};

Result<std::vector<VaultEntry>> list_vault_dir(const OpenVault& vault, const std::string& rel_dir);
Result<std::string> read_vault_file(const OpenVault& vault, const std::string& rel);
// read_vault_file as the vault_read answer: bytes must be UTF-8.
Result<ReadResult> read_vault_text(const OpenVault& vault, const std::string& rel);
bool exists_in_vault(const OpenVault& vault, const std::string& rel);
Status trash_in_vault(const OpenVault& vault, const std::string& rel);
// A folder and its missing parents inside the open folder.
Status make_dir_in_vault(const OpenVault& vault, const std::string& rel);
Status reveal_in_explorer(const std::string& absolute_path);

// Retries while another program holds the file; refuses folders, links and
// files over the document limit.
Result<std::string> read_document(const std::string& path);

}  // namespace vorlandine::vault
