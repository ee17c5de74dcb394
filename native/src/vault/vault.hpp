#pragma once
// The open Plays folder, the host's vault state, the guarded write and the
// recovery of unfinished work when a folder opens.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vault/core.hpp"
#include "vault/move_journal.hpp"
#include "vault/own_writes.hpp"
#include "vault/write_journal.hpp"

namespace vorlandine::vault {

inline constexpr const char* kAppDataRefusal = "That path is Vorlandine's own data folder, which a Plays folder never serves.";
inline constexpr const char* kAppDataFolderRefusal =
    "This folder holds Vorlandine's own data and cannot be opened as a Plays folder.";

struct OpenVault {
  std::string root;
  FileIdentity identity;
  std::shared_ptr<MoveJournal> move_journal;     // null until attached
  std::optional<std::string> trash_folder;
  std::optional<std::string> save_journal;        // none until attached
  std::shared_ptr<OwnWrites> own_writes;
  // The app data folder, resolved; never served through the vault.
  std::string app_data;
  // Every path below the root resolves from the root's descriptor while the vault is open.
  std::shared_ptr<ConfinedRoot> confined;
  // And every path of its journals from their folder in app data, once checked.
  std::shared_ptr<ConfinedRoot> journal_confined;
};
using VaultRef = std::shared_ptr<const OpenVault>;

// What an opening did with one save a crash left unfinished.
struct SettledSave {
  std::string rel;
  // "landed": the save's words stand in the file; "kept": the file holds other
  // words and the save's are a saved copy; "dropped": the save never reached the
  // file and left nothing worth keeping.
  std::string outcome;
};

struct OpenResult {
  std::string root;
  std::string identity;
  std::vector<PendingMove> moves;
  std::vector<std::string> conflicts;
  std::vector<std::string> set_aside;  // unreadable move records set aside at opening
  std::vector<SettledSave> settled;    // unfinished saves settled at opening
};

struct WriteOutcome {
  std::string status;  // "ok", "collision" or "stale"
  std::string hash;
};

enum class Settled { Replaced, NotReplaced };

// $XDG_DATA_HOME/org.kestry.vorlandine (default ~/.local/share/...).
std::string app_data_dir();

class VaultState {
 public:
  using WatcherStart = std::function<std::shared_ptr<void>(const VaultRef&)>;

  VaultState() : own_writes_(std::make_shared<OwnWrites>()) {}

  std::shared_ptr<OwnWrites> own_writes() const { return own_writes_; }
  Result<VaultRef> current();

  // The body of opening a folder: lets go of the open vault, opens and recovers
  // the new one, all under the state's lock; a failure leaves none open.
  Result<OpenResult> open(const std::string& path, const std::string& app_data,
                          const std::optional<std::string>& trash_folder = std::nullopt,
                          const WatcherStart& start_watcher = nullptr);

 private:
  std::mutex mu_;
  VaultRef open_;
  std::shared_ptr<void> watcher_;
  std::shared_ptr<OwnWrites> own_writes_;
};

inline constexpr const char* kNoVaultOpen = "no vault is open";
inline constexpr const char* kUnfinishedSave =
    "unfinished-save: An unfinished save needs recovery. Reopen the play before saving.";

// The tutorials' practice folders in app data (a session's folder, the earlier
// practice root): the only folders of app data that open as Plays folders.
bool is_practice_folder(const std::string& root, const std::string& app_data);

Result<VaultRef> current_vault(VaultState& state);
Result<std::shared_ptr<OpenVault>> open_vault_folder(const std::string& path,
                                                     std::shared_ptr<OwnWrites> own_writes,
                                                     const std::optional<std::string>& trash_folder);
void attach_journal_folders(OpenVault& vault, const std::string& app_data);
Status check_same_folder(const OpenVault& vault);
Result<std::string> vault_path(const OpenVault& vault, std::string_view rel);
Result<std::string> save_journal(const OpenVault& vault);
Result<MoveJournal*> move_journal(const OpenVault& vault);

Result<std::optional<MoveRecord>> move_in_vault(const OpenVault& vault, const std::string& from,
                                                const std::string& to,
                                                const std::optional<std::string>& manifest,
                                                const std::optional<std::string>& payload);
Result<MoveRecord> begin_move(const OpenVault& vault, const std::string& from, const std::string& to,
                              const std::optional<std::string>& manifest,
                              const std::optional<std::string>& payload);
Status finish_move(const OpenVault& vault, const std::string& id);
Status rollback_move(const OpenVault& vault, const std::string& id);

// expected: none compares nothing; "" means the file must not exist yet.
Result<WriteOutcome> write_guarded(const OpenVault& vault, const std::string& rel,
                                   std::string_view content,
                                   const std::optional<std::string>& expected, bool rebasable);
// What the writer still holds in memory, so the settling can compare bytes
// instead of hashing them again.
struct KnownBytes {
  std::string_view baseline;  // the bytes the write was checked against
  std::string_view content;   // the new bytes
  std::string_view new_hash;  // their content hash, when taken already
  // How the file looked when its new bytes were confirmed in it ("replaced" only).
  std::optional<FileStat> landed;
  // The words stood in the file when the write answered the failed flush of its folder.
  bool unflushed = false;
};
Result<Settled> replace_through_journal(const std::string& journal, const std::string& root,
                                        const std::string& rel, std::string_view content,
                                        const std::optional<std::string>& baseline,
                                        KnownBytes* known = nullptr);
Result<Settled> settle_intent(const std::string& journal, const std::string& root,
                              const Intent& intent, const KnownBytes* known = nullptr);
IoError classify_write_error(const OpenVault& vault, const std::string& path, IoError error);
bool is_read_only_file(const std::string& path);

Result<std::vector<PendingMove>> recover_journals(const OpenVault& vault, std::vector<SettledSave>* settled = nullptr);
// One unfinished save settled as an opening settles it; the caller holds its write lock.
Status settle_unfinished_save(const std::string& journal, const std::string& root, const Intent& in,
                              std::string* outcome = nullptr);
Status recover_unfinished_saves(const std::string& journal, const std::string& root,
                                const OpenVault& vault, std::vector<SettledSave>* settled = nullptr);

// Empty temporaries of saves killed before their record, older than this, go at opening.
inline constexpr std::int64_t kStrayTemporaryAgeMs = 60'000;
void settle_stray_temporaries(const OpenVault& vault);

inline constexpr const char* kJournalLinkRefusal =
    "The save journal in the program's data goes through a symbolic link, which the program does not follow.";
// The journal's folders are there and none of them, nor a folder on the way, is a link;
// from then on the journals' paths resolve from the folder found, so a link planted
// later is never followed either.
Status check_journal_folders(const std::string& app_data, const OpenVault& vault);

}  // namespace vorlandine::vault
