#pragma once
// The write journal of one Plays folder in app data: intent records of writes in
// progress, per-path lock files across processes, and saved copies.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vault/core.hpp"
#include "vault/file_ops.hpp"

namespace vorlandine::vault {

struct Intent {
  std::string id;
  std::string rel;
  std::string temporary;  // relative to the Plays folder
  FileIdentity staged;
  std::optional<std::string> baseline;
  std::string new_hash;
  std::uint64_t created_ms = 0;
};

struct SavedCopy {
  std::string id;
  std::string rel;
  std::string hash;
  std::uint64_t created_ms = 0;  // "createdMs" in its record
};

inline constexpr std::size_t kMaxIntentRecordBytes = 65536;

// <app data>/transactions/<device>-<inode>
std::string journal_dir_for(const std::string& app_data, const FileIdentity& folder);

bool valid_journal_id(std::string_view id);
Result<std::string> intent_record_path(const std::string& journal, std::string_view id);
Result<std::string> saved_copy_path(const std::string& journal, std::string_view id,
                                    std::string_view extension);

std::string encode_intent(const Intent& intent);
Result<Intent> decode_intent(std::string_view text);
std::string encode_saved_copy(const SavedCopy& copy);
Result<SavedCopy> decode_saved_copy(std::string_view text);
std::string encode_identity(const FileIdentity& id);
Result<FileIdentity> decode_identity(std::string_view text);

Result<std::vector<Intent>> list_intents(const std::string& journal);
// A settled record's file stays as the spare that the next record refills.
std::string spare_intent_path(const std::string& journal);
Status write_intent_record(const std::string& journal, const Intent& intent, bool flush_folder = true);
// Sets aside the save records list_intents would refuse; answers "writes/<name>" of each.
Result<std::vector<std::string>> set_aside_unreadable_intents(const std::string& journal);
Status remove_intent_record(const std::string& journal, std::string_view id);
Status discard_intent(const std::string& journal, const std::string& root, const Intent& intent);

std::string write_lock_path(const std::string& journal, std::string_view rel);
Result<LockGuard> take_write_lock(const std::string& journal, std::string_view rel);
inline void release_file_lock(LockGuard& lock) { lock.release(); }

Status keep_saved_copy(const std::string& journal, const Intent& intent, std::string_view bytes);
// Whether a saved copy of this save's words or of those it displaced is kept.
bool saved_copy_exists(const std::string& journal, const Intent& intent);
// A save that may displace bytes first makes sure a copy of them could be kept:
// the saved copies' folder is there and takes a new file.
Status check_saved_copies_writable(const std::string& journal);
Result<std::vector<SavedCopy>> saved_copies(const std::string& journal);
Result<std::string> read_saved_copy(const std::string& journal, std::string_view id);
// read_saved_copy as text: "The saved copy is not valid UTF-8." otherwise.
Result<std::string> read_saved_copy_text(const std::string& journal, std::string_view id);

// Extension as the text after the last "." that is not the name's first character.
std::string extension_of(std::string_view name);

// Hands each record (*.json) of a journal folder to `take` with its text, in listing
// order; a missing folder holds none. A record that is not a plain file, or is larger
// than max_bytes, answers `unsafe`.
Status each_journal_record(const std::string& dir, std::size_t max_bytes, const IoError& unsafe,
                           const std::function<Status(const std::string& path, std::string text)>& take);

// Renames each record of the folder that `each_journal_record` would refuse, or
// that `check` refuses, to "<name>.unreadable", where no reader looks again; answers
// the names set aside. Only for a folder whose writers are all held off.
Result<std::vector<std::string>> set_aside_unreadable_records(
    const std::string& dir, std::size_t max_bytes,
    const std::function<Status(const std::string& path, std::string text)>& check);

}  // namespace vorlandine::vault
