/*
 * Moves files under a journal, so an interrupted move can be completed later. start_move takes the
 * exclusive lock, writes a record with the source's identity, renames, and then deletes the
 * record, unless a payload keeps it open until finish_journaled_move. recover_moves replays the
 * records left on disk. Saves go through check_locked, which relies on this process's own hold or
 * takes the lock shared. mu_ guards hold_, writable_ and set_aside_; take_hold_locked and
 * refresh_hold_locked expect it held, while check_locked takes it itself.
 */
#include "vault/move_journal.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include "vault/json_record.hpp"
#include "vault/write_journal.hpp"

namespace vorlandine::vault {
namespace {

using json::ojson;

constexpr const char* kLockedElsewhere = "A file operation in another window has not finished yet. Try again.";

IoError other(const char* text) { return own_error(ErrorKind::Other, text); }

// A clock before 1970 counts as 0. Hex of 64 bits needs at most 16 digits, so buf has room; 255 ns
// starts the id with "ff". The whole id has to pass valid_move_id, or the record is refused when
// read.
std::string move_id(std::int64_t ns) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(ns < 0 ? 0 : ns));
  return buf + unique_suffix();
}


}  // namespace

// These keys are the format on disk and must match the list in decode_move_record, or records
// already written can no longer be read.
std::string encode_move_record(const MoveRecord& r) {
  ojson j;
  j["id"] = r.move.id;
  j["from"] = r.move.from;
  j["to"] = r.move.to;
  j["manifest"] = json::optional_json(r.move.manifest);
  j["payload"] = json::optional_json(r.move.payload);
  j["temporary"] = json::optional_json(r.temporary);
  j["source"] = json::identity_json(r.source);
  return json::dump_record(j);
}

Result<MoveRecord> decode_move_record(std::string_view text) {
  return json::read_record(text, "MoveRecord", {"id", "from", "to", "manifest", "payload", "temporary", "source"},
                           [](const Fields& f) {
                             MoveRecord r;
                             r.move.id = f.text("id");
                             r.move.from = f.text("from");
                             r.move.to = f.text("to");
                             r.move.manifest = f.opt_text("manifest");
                             r.move.payload = f.opt_text("payload");
                             r.temporary = f.opt_text("temporary");
                             r.source = json::identity_field(f, "source");
                             return r;
                           });
}

// The id becomes a file name in record_path, so allowing only hex digits keeps out slashes and
// dots: "../x" fails at its first character. isxdigit needs the unsigned cast, since a negative
// value is undefined there.
bool valid_move_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool file_is_at(const std::string& path, const FileIdentity& source) {
  auto id = file_identity(path);
  if (!id.ok() || !(*id == source)) return false;
  std::string name = last_name(path);
  if (name.empty()) return false;
  // The identity alone is not enough: where case is ignored, "act.md" also opens a file named
  // "Act.md". The folder listing shows the name as stored, and NFC on both sides lets composed and
  // decomposed accents match.
  auto entries = fs().list_dir(parent_of(path));
  if (!entries.ok()) return false;
  std::string want = nfc_text(name);
  for (const auto& e : *entries)
    if (nfc_text(e.name) == want) return true;
  return false;
}

// Can be run again after stopping at any step, because each rename first looks where the file is
// now. With a temporary name the path is from, temporary, to; after a crash in the middle, the
// next run finds the file at the temporary name and does just the second rename.
Status roll_move_forward(const std::string& root, const MoveRecord& r) {
  std::string from = VTRY(resolve_inside(root, r.move.from, "vault"));
  std::string to = VTRY(resolve_inside(root, r.move.to, "vault"));
  std::optional<std::string> tmp;
  // Every path is resolved before the first rename, so one that leaves the root stops the move
  // with nothing changed.
  if (r.temporary) tmp = VTRY(resolve_inside(root, *r.temporary, "vault"));
  if (file_is_at(to, r.source) && !file_is_at(from, r.source)) return ok_status();
  VTRY(ensure_journal_dir(parent_of(to)));
  if (file_is_at(from, r.source)) VTRY(move_file_retrying(from, tmp ? *tmp : to, false));
  if (tmp && file_is_at(*tmp, r.source)) VTRY(move_file_retrying(*tmp, to, false));
  // Success rests on where the file is found at the end, not on the renames having run.
  if (file_is_at(to, r.source)) return ok_status();
  return other("The file's location changed during an unfinished move. Its move record has been kept.");
}

// Reverses a move from wherever it stopped: the temporary name is tried first, then the target. A
// file already at its old place counts as done. The record is left to the caller.
Status move_back(const std::string& root, const MoveRecord& r) {
  std::string from = VTRY(resolve_inside(root, r.move.from, "vault"));
  if (file_is_at(from, r.source)) return ok_status();
  std::vector<std::string> names;
  if (r.temporary) names.push_back(VTRY(resolve_inside(root, *r.temporary, "vault")));
  names.push_back(VTRY(resolve_inside(root, r.move.to, "vault")));
  for (const auto& n : names)
    if (file_is_at(n, r.source)) return move_file_retrying(n, from, false);
  return other("The file could not be moved back safely. Reopen the play to finish its move.");
}

std::string MoveJournal::record_path(const std::string& id) const {
  return join_path(join_path(dir_, "moves"), id + ".json");
}

bool MoveJournal::holds_journal() {
  std::lock_guard lk(mu_);
  return hold_.held();
}

// Call with mu_ held. Taking a hold already held succeeds, so finishing or rolling back in the
// process that started the move does not lock twice.
Status MoveJournal::take_hold_locked() {
  if (hold_.held()) return ok_status();
  auto g = lock_file(join_path(dir_, "lock"), true);
  if (!g.ok()) {
    if (g.error().kind == ErrorKind::WouldBlock) return other(kLockedElsewhere);
    return g.take_error();
  }
  hold_ = std::move(*g);
  return ok_status();
}

// Call with mu_ held. Rebuilds writable_ from the records on disk and lets go of the lock once
// none are left. If the records cannot be read, it returns before changing either.
Status MoveJournal::refresh_hold_locked() {
  auto recs = VTRY(unfinished_moves());
  writable_.clear();
  for (const auto& r : recs)
    if (r.move.manifest) writable_.push_back(*r.move.manifest);
  if (recs.empty()) hold_.release();
  return ok_status();
}

// One bad record fails the whole call. It does not take mu_, so methods already holding that
// non-recursive mutex can call it.
Result<std::vector<MoveRecord>> MoveJournal::unfinished_moves() {
  std::vector<MoveRecord> out;
  VTRY(each_journal_record(
      join_path(dir_, "moves"), kMaxMoveRecordBytes,
      other("The unfinished move record could not be read safely."),
      [&](const std::string& path, std::string text) -> Status {
        MoveRecord r = VTRY(decode_move_record(text));
        if (!valid_move_id(r.move.id)) return own_error(ErrorKind::InvalidInput, "invalid move identifier");
        // The id inside must match the file name, so a copy of 1a.json saved as 2b.json is
        // refused. Otherwise deleting by id would hit the wrong file.
        if (record_path(r.move.id) != path)
          return other("The unfinished move record has a different identity.");
        out.push_back(std::move(r));
        return ok_status();
      }));
  std::sort(out.begin(), out.end(),
            [](const MoveRecord& a, const MoveRecord& b) { return a.move.id < b.move.id; });
  return out;
}

bool MoveJournal::has_unfinished_moves() {
  auto r = unfinished_moves();
  // Records that cannot be read count as unfinished, the cautious answer.
  return !r.ok() || !r->empty();
}

// Everything that can be refused is checked before the record is written, and the record is
// written before the first rename. That way a move cut short leaves a record saying where the file
// was going.
Result<std::optional<MoveRecord>> MoveJournal::start_move(const std::string& root,
                                                          const std::string& from,
                                                          const std::string& to,
                                                          const std::optional<std::string>& manifest,
                                                          const std::optional<std::string>& payload) {
  std::lock_guard lk(mu_);
  if (hold_.held()) return other("An earlier file move needs to finish first. Reopen the play.");
  VTRY(take_hold_locked());
  {
    auto recs = unfinished_moves();
    if (!recs.ok() || !recs->empty()) return other("An earlier file move needs recovery. Reopen the play.");
  }
  // Steps up to the record let go of the hold when they fail.
  auto early = [&](IoError e) -> Result<std::optional<MoveRecord>> {
    hold_.release();
    return e;
  };
  auto abs_from = resolve_inside(root, from, "vault");
  if (!abs_from.ok()) return early(abs_from.take_error());
  auto abs_to = resolve_inside(root, to, "vault");
  if (!abs_to.ok()) return early(abs_to.take_error());
  if (manifest) {
    auto m = resolve_inside(root, *manifest, "vault");
    if (!m.ok()) return early(m.take_error());
  }
  // A limit on the payload does not bound the record: 65536 newlines become 131072 characters once
  // escaped in JSON, before any other field. The encoded text is therefore measured again below.
  if (payload && payload->size() > kMaxMovePayloadBytes)
    return early(own_error(ErrorKind::InvalidInput, "move metadata is too large"));
  if (is_icloud_placeholder(*abs_from)) return early(other(kIcloudRefusal));
  bool case_only = differs_only_in_case(from, to);
  // lstat also sees a link whose target is missing, so such a link still counts as something at
  // that name.
  auto taken = fs().lstat(*abs_to);
  if (taken.ok()) {
    // Names are case-sensitive here: a case-only rename goes ahead only onto the same file.
    bool same_file = false;
    if (case_only) {
      auto a = file_identity(*abs_from);
      same_file = a.ok() && FileIdentity{taken->dev, taken->ino} == *a;
    }
    if (!same_file) return early(other("Something is already at that name, so nothing was moved."));
  }
  MoveRecord rec;
  rec.move = PendingMove{move_id(fs().system_now_ns()), from, to, manifest, payload};
  // Renaming between two names of the same file may do nothing, so a change of case goes through a
  // temporary name. It is stored relative to the root, like from and to.
  if (case_only) rec.temporary = relative_text(root, temp_path_for(*abs_from));
  // Taken before the move, because recovery recognises the file by this identity and not by its
  // name.
  auto src = file_identity(*abs_from);
  if (!src.ok()) return early(src.take_error());
  rec.source = *src;
  // Refused before anything is written: a record past the reader's bound could
  // never be read again.
  std::string encoded = encode_move_record(rec);
  if (encoded.size() > kMaxMoveRecordBytes)
    return early(own_error(ErrorKind::InvalidInput, "move metadata is too large"));
  auto wrote = write_journal_record(record_path(rec.move.id), encoded);
  if (!wrote.ok()) return early(wrote.take_error());
  // Until the move is finished, the manifest is the one path this process may still save.
  writable_.clear();
  if (manifest) writable_.push_back(*manifest);
  auto forward = roll_move_forward(root, rec);
  if (!forward.ok()) {
    // If the file cannot be put back either, the record and the hold stay for recovery. If it can,
    // both are cleared and the caller gets the error of the forward move.
    if (!move_back(root, rec).ok()) return forward.take_error();
    VTRY(fs().unlink(record_path(rec.move.id)));
    VTRY(refresh_hold_locked());
    return forward.take_error();
  }
  // With a payload the move stays open: the record remains on disk and the lock remains held.
  if (payload) return std::optional<MoveRecord>(rec);
  // Deleted only after the rename. The folder sync may fail without harm, since replaying a record
  // whose file is already at its target changes nothing.
  VTRY(fs().unlink(record_path(rec.move.id)));
  (void)fs().fsync_dir(join_path(dir_, "moves"));
  VTRY(refresh_hold_locked());
  return std::optional<MoveRecord>();
}

// Ends a move kept open by its payload. The manifest is flushed before the record is deleted,
// because once the record is gone nothing would replay the move if the manifest were lost in a
// crash.
Status MoveJournal::finish_journaled_move(const std::string& root, const std::string& id) {
  if (!valid_move_id(id)) return own_error(ErrorKind::InvalidInput, "invalid move identifier");
  std::lock_guard lk(mu_);
  VTRY(take_hold_locked());
  auto recs = VTRY(unfinished_moves());
  for (const auto& r : recs) {
    if (r.move.id != id || !r.move.manifest) continue;
    std::string m = VTRY(resolve_inside(root, *r.move.manifest, "vault"));
    // Opened for writing only to flush it; never truncated.
    Fd fd = VTRY(open_retrying(m));
    VTRY(flush_and_close(std::move(fd)));
  }
  auto gone = fs().unlink(record_path(id));
  // A record already gone is accepted, so finishing twice succeeds.
  if (!gone.ok() && gone.error().kind != ErrorKind::NotFound) return gone;
  (void)fs().fsync_dir(join_path(dir_, "moves"));
  return refresh_hold_locked();
}

// Puts the file back but leaves the record and the hold in place; finish_journaled_move is what
// removes the record.
Status MoveJournal::roll_back_journaled_move(const std::string& root, const std::string& id) {
  if (!valid_move_id(id)) return own_error(ErrorKind::InvalidInput, "invalid move identifier");
  std::lock_guard lk(mu_);
  VTRY(take_hold_locked());
  auto recs = VTRY(unfinished_moves());
  for (const auto& r : recs)
    if (r.move.id == id) return move_back(root, r);
  // An unknown id must not keep the journal held by this process.
  (void)refresh_hold_locked();
  return other("The unfinished move record is missing.");
}

std::vector<std::string> MoveJournal::take_set_aside() {
  std::lock_guard lk(mu_);
  // Hands over the names and empties the list in one step under the lock, so a second call returns
  // nothing.
  return std::exchange(set_aside_, {});
}

// Sets unreadable records aside, then rolls the others forward in order of id. The first that
// cannot be completed ends recovery with its record kept and the lock still held.
Result<std::vector<PendingMove>> MoveJournal::recover_moves(const std::string& root) {
  std::lock_guard lk(mu_);
  VTRY(take_hold_locked());
  // Under the hold no one writes a move record: one that cannot be read is set
  // aside, so that it never keeps the folder closed.
  auto aside = VTRY(set_aside_unreadable_records(
      join_path(dir_, "moves"), kMaxMoveRecordBytes, [&](const std::string& path, std::string text) -> Status {
        MoveRecord r = VTRY(decode_move_record(text));
        if (!valid_move_id(r.move.id) || record_path(r.move.id) != path)
          return own_error(ErrorKind::InvalidInput, "invalid move identifier");
        return ok_status();
      }));
  for (auto& name : aside) set_aside_.push_back("moves/" + name);
  auto recs = VTRY(unfinished_moves());
  std::vector<PendingMove> pending;
  for (const auto& r : recs) {
    VTRY(roll_move_forward(root, r));
    // A move with a payload is returned to the caller and keeps its record; one without is
    // complete once the file is in place.
    if (r.move.payload) {
      pending.push_back(r.move);
    } else {
      VTRY(fs().unlink(record_path(r.move.id)));
      (void)fs().fsync_dir(join_path(dir_, "moves"));
    }
  }
  // The lock is let go here only when no record with a payload remains.
  VTRY(refresh_hold_locked());
  return pending;
}

Result<SavePermit> MoveJournal::check_locked(const std::string& rel, bool recovery) {
  std::lock_guard lk(mu_);
  // This process's own hold means a move is open. With manifest "Play/play.json", a save to
  // exactly that text passes and one to "Play/a.md" is refused; recovery passes for any path.
  if (hold_.held()) {
    if (recovery || std::find(writable_.begin(), writable_.end(), rel) != writable_.end())
      return SavePermit{};
    return other("A file move has not finished. Reopen the play to finish it before saving.");
  }
  // Shared, so several saves can run together while a move, which needs the lock exclusively, has
  // to wait.
  LockGuard shared = VTRY(lock_file(join_path(dir_, "lock"), false));
  // Read under the shared lock, so no new move can start between this look and the save.
  auto recs = unfinished_moves();
  if (!recs.ok() || !recs->empty())
    return other("An unfinished file move needs recovery. Reopen the play before saving.");
  // The lock moves into the permit, so the caller must keep the permit until the save is done.
  return SavePermit{std::move(shared)};
}

Result<SavePermit> MoveJournal::check_moves_before_save(const std::string& rel) {
  return check_locked(rel, false);
}

Result<SavePermit> MoveJournal::check_moves_before_recovery(const std::string& rel) {
  return check_locked(rel, true);
}

}  // namespace vorlandine::vault
