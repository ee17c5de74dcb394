#pragma once
// The move journal: a record written before a file or folder moves, rolled
// forward at the next opening, so a move and the play file that records it
// survive a crash together.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vault/core.hpp"
#include "vault/file_ops.hpp"

namespace vorlandine::vault {

struct PendingMove {
  std::string id;
  std::string from;
  std::string to;
  std::optional<std::string> manifest;
  std::optional<std::string> payload;
};

struct MoveRecord {
  PendingMove move;
  std::optional<std::string> temporary;
  FileIdentity source;
};

inline constexpr std::size_t kMaxMovePayloadBytes = 65536;
inline constexpr std::size_t kMaxMoveRecordBytes = 131072;

std::string encode_move_record(const MoveRecord& r);
Result<MoveRecord> decode_move_record(std::string_view text);
bool valid_move_id(std::string_view id);

// True when the file with this identity is at the path, under exactly its name.
bool file_is_at(const std::string& path, const FileIdentity& source);

// What a save holds while it runs: nothing when this process's own hold lets it
// through, else the journal's lock taken shared.
struct SavePermit {
  LockGuard shared;
};

class MoveJournal {
 public:
  explicit MoveJournal(std::string journal_dir) : dir_(std::move(journal_dir)) {}
  MoveJournal(const MoveJournal&) = delete;
  MoveJournal& operator=(const MoveJournal&) = delete;

  const std::string& dir() const { return dir_; }

  // The record when a payload was given (the move stays unfinished), none when done.
  Result<std::optional<MoveRecord>> start_move(const std::string& root, const std::string& from,
                                               const std::string& to,
                                               const std::optional<std::string>& manifest,
                                               const std::optional<std::string>& payload);
  Status finish_journaled_move(const std::string& root, const std::string& id);
  Status roll_back_journaled_move(const std::string& root, const std::string& id);
  Result<std::vector<PendingMove>> recover_moves(const std::string& root);
  // The records the last recovery set aside as unreadable, then forgotten.
  std::vector<std::string> take_set_aside();
  Result<SavePermit> check_moves_before_save(const std::string& rel);
  // Recovery at opening writes no new words, so it may settle a save under the
  // opening's own hold whatever the manifests.
  Result<SavePermit> check_moves_before_recovery(const std::string& rel);
  bool has_unfinished_moves();
  Result<std::vector<MoveRecord>> unfinished_moves();
  bool holds_journal();

 private:
  Status take_hold_locked();
  Status refresh_hold_locked();
  Result<SavePermit> check_locked(const std::string& rel, bool recovery);
  std::string record_path(const std::string& id) const;

  std::string dir_;
  std::mutex mu_;
  LockGuard hold_;
  std::vector<std::string> writable_;
  std::vector<std::string> set_aside_;
};

Status roll_move_forward(const std::string& root, const MoveRecord& r);
Status move_back(const std::string& root, const MoveRecord& r);

}  // namespace vorlandine::vault
