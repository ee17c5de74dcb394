#include "vault/vault.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "vault/io_error.hpp"
#include "vault/sync_names.hpp"

namespace vorlandine::vault {
namespace {

Result<Settled> settle_own_swap(const std::string& journal, const std::string& root,
                                const Intent& in, KnownBytes& known);

IoError folder_gone() { return refused("folder-gone", IoError{ErrorKind::NotFound, 0, {}}); }

bool root_is_folder(const OpenVault& v) {
  auto st = fs().stat(v.root);
  return st.ok() && st->type == FileType::Directory;
}

// One lock per file for the life of the process, so writes of a file queue up.
std::shared_ptr<std::mutex> write_lock_for(const std::string& abs) {
  static std::mutex table_mu;
  static std::map<std::string, std::shared_ptr<std::mutex>> table;
  std::lock_guard lk(table_mu);
  auto& slot = table[path_key(abs)];
  if (!slot) slot = std::make_shared<std::mutex>();
  return slot;
}

// What this process last wrote to a file, and how the file looked once the bytes
// were confirmed in it. While the file still looks so (identity, length, times;
// the change time cannot be set back), its bytes are these without reading them.
// The check after the swap still compares the displaced bytes, so a change that
// kept the look is caught there all the same.
struct KnownFile {
  FileStat look;
  std::string hash;
  std::string bytes;
};

bool looks_same(const FileStat& a, const FileStat& b) {
  return a.type == FileType::Regular && b.type == FileType::Regular && a.dev == b.dev &&
         a.ino == b.ino && a.size == b.size && a.mode == b.mode && a.mtime_sec == b.mtime_sec &&
         a.mtime_nsec == b.mtime_nsec && a.ctime_sec == b.ctime_sec && a.ctime_nsec == b.ctime_nsec;
}

// The few files written last: a writer saves one play and its materials at a time.
class KnownFiles {
 public:
  std::shared_ptr<KnownFile> find(const std::string& path) {
    std::lock_guard lk(mu_);
    for (auto& [p, f] : files_)
      if (p == path) return f;
    return nullptr;
  }
  void keep(const std::string& path, std::shared_ptr<KnownFile> file) {
    std::lock_guard lk(mu_);
    std::erase_if(files_, [&](const auto& e) { return e.first == path; });
    files_.insert(files_.begin(), {path, std::move(file)});
    if (files_.size() > kKept) files_.pop_back();
  }
  void forget(const std::string& path) {
    std::lock_guard lk(mu_);
    std::erase_if(files_, [&](const auto& e) { return e.first == path; });
  }

 private:
  static constexpr std::size_t kKept = 4;
  std::mutex mu_;
  std::vector<std::pair<std::string, std::shared_ptr<KnownFile>>> files_;  // newest first
};

KnownFiles& known_files() {
  static KnownFiles files;
  return files;
}

// The bytes on disk that a write is checked against.
struct Current {
  std::string hash;
  std::string_view bytes;
};

// Read (retrying while another program holds the file) unless the file still looks
// as this process left it. Read bytes go into one buffer per thread, kept between
// writes, so a save allocates nothing of the play's size.
Result<Current> read_current(const std::string& target, const KnownFile* known) {
  static thread_local std::string buffer;
  return with_retries<Current>(
      [&]() -> Result<Current> {
        if (known) {
          Fd fd(VTRY(fs().open(target, OpenMode::ReadOnly)));
          auto look = VTRY(fs().fstat(fd.get()));
          if (looks_same(look, known->look)) return Current{known->hash, known->bytes};
        }
        VTRY(read_file_into(target, buffer));
        return Current{content_hash(buffer), buffer};
      },
      is_sharing_error);
}

// Whether the file holds exactly these bytes, compared as it is read; none when
// nothing is there.
Result<std::optional<bool>> holds_bytes(const std::string& path, std::string_view bytes) {
  auto opened = fs().open(path, OpenMode::ReadOnly);
  if (!opened.ok()) {
    if (opened.error().kind == ErrorKind::NotFound) return std::optional<bool>();
    return opened.take_error();
  }
  Fd fd(*opened);
  std::size_t at = 0;
  bool same = true;
  VTRY(each_piece(fd.get(), [&](std::string_view piece) -> Status {
    same = same && at + piece.size() <= bytes.size() &&
           std::memcmp(piece.data(), bytes.data() + at, piece.size()) == 0;
    at += piece.size();
    return ok_status();
  }));
  return std::optional<bool>(same && at == bytes.size());
}

struct Bytes {
  bool present = false;
  std::string data;
};

Result<Bytes> read_if_present(const std::string& path) {
  auto r = read_file(path);
  if (r.ok()) return Bytes{true, std::move(*r)};
  if (r.error().kind == ErrorKind::NotFound) return Bytes{};
  return r.take_error();
}

std::uint64_t now_ms() {
  std::int64_t ns = fs().system_now_ns();
  return ns < 0 ? 0 : static_cast<std::uint64_t>(ns / 1'000'000);
}

std::string hex(std::uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace

std::string app_data_dir() {
  const char* x = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (x && *x == '/') {
    base = x;
  } else {
    const char* home = std::getenv("HOME");
    base = join_path(home ? home : "", ".local/share");
  }
  return join_path(base, "org.kestry.vorlandine");
}

bool is_practice_folder(const std::string& root, const std::string& app_data) {
  if (app_data.empty()) return false;
  const std::string tutorials = join_path(app_data, "tutorials");
  const std::string sessions = join_path(tutorials, "sessions");
  return (is_within(root, sessions) && root.size() > sessions.size()) ||
         is_within(root, join_path(tutorials, "practice"));
}

Result<VaultRef> current_vault(VaultState& state) { return state.current(); }

Result<VaultRef> VaultState::current() {
  std::lock_guard lk(mu_);
  if (!open_) return own_error(ErrorKind::Other, kNoVaultOpen);
  return open_;
}

Result<OpenResult> VaultState::open(const std::string& path, const std::string& app_data,
                                    const std::optional<std::string>& trash_folder,
                                    const WatcherStart& start_watcher) {
  std::lock_guard lk(mu_);
  watcher_.reset();
  open_.reset();
  auto vault = VTRY(open_vault_folder(path, own_writes_, trash_folder));
  // The program's own data is never a Plays folder, nor any folder inside it.
  auto app_real = fs().realpath(app_data);
  vault->app_data = app_real.ok() ? *app_real : app_data;
  if (is_within(vault->root, vault->app_data) && !is_practice_folder(vault->root, vault->app_data))
    return own_error(ErrorKind::PermissionDenied, kAppDataFolderRefusal);
  attach_journal_folders(*vault, app_data);
  VTRY(check_journal_folders(app_data, *vault));
  // A damaged record is set aside and named in the answer; it never keeps the folder closed.
  VTRY(check_same_folder(*vault));
  auto saves_aside = VTRY(set_aside_unreadable_intents(*vault->save_journal));
  std::vector<SettledSave> settled;
  auto moves = VTRY(recover_journals(*vault, &settled));
  settle_stray_temporaries(*vault);
  OpenResult out{vault->root, identity_text(vault->identity), std::move(moves),
                 list_conflict_copies(vault->root), vault->move_journal->take_set_aside(), std::move(settled)};
  out.set_aside.insert(out.set_aside.end(), saves_aside.begin(), saves_aside.end());
  VaultRef ref = vault;
  if (start_watcher) watcher_ = start_watcher(ref);
  open_ = ref;
  return out;
}

Result<std::shared_ptr<OpenVault>> open_vault_folder(const std::string& path,
                                                     std::shared_ptr<OwnWrites> own_writes,
                                                     const std::optional<std::string>& trash_folder) {
  auto canon = fs().realpath(path);
  std::string root = canon.ok() ? *canon : path;
  auto st = fs().stat(root);
  if (!st.ok() || st->type != FileType::Directory)
    return own_error(ErrorKind::NotFound, "vault folder does not exist");
  auto v = std::make_shared<OpenVault>();
  v->root = root;
  v->identity = VTRY(file_identity(root));
  v->confined = VTRY(confine_below(root));
  // What was opened is the folder whose identity was taken, not one swapped in since.
  if (v->confined->identity() != std::optional<FileIdentity>(v->identity))
    return own_error(ErrorKind::NotFound, "vault folder does not exist");
  v->trash_folder = trash_folder;
  v->own_writes = std::move(own_writes);
  return v;
}

void attach_journal_folders(OpenVault& vault, const std::string& app_data) {
  std::string dir = journal_dir_for(app_data, vault.identity);
  vault.move_journal = std::make_shared<MoveJournal>(dir);
  vault.save_journal = dir;
  vault.journal_confined = std::make_shared<ConfinedRoot>(dir);
}

Status check_same_folder(const OpenVault& vault) {
  if (!root_is_folder(vault)) return folder_gone();
  auto id = file_identity(vault.root);
  if (!id.ok() || !(*id == vault.identity)) return folder_gone();
  return ok_status();
}

Result<std::string> vault_path(const OpenVault& vault, std::string_view rel) {
  VTRY(check_same_folder(vault));
  std::string path = VTRY(resolve_inside(vault.root, rel, "vault"));
  // A practice play lives in app data; only a folder that holds app data keeps out of it.
  if (is_within(path, vault.app_data) && !is_within(vault.root, vault.app_data))
    return own_error(ErrorKind::PermissionDenied, kAppDataRefusal);
  return path;
}

Result<std::string> save_journal(const OpenVault& vault) {
  if (!vault.save_journal) return own_error(ErrorKind::Other, "The save journal is unavailable.");
  return *vault.save_journal;
}

Result<MoveJournal*> move_journal(const OpenVault& vault) {
  if (!vault.move_journal)
    return own_error(ErrorKind::Other, "The file-operation journal is unavailable.");
  return vault.move_journal.get();
}

Result<std::optional<MoveRecord>> move_in_vault(const OpenVault& vault, const std::string& from,
                                                const std::string& to,
                                                const std::optional<std::string>& manifest,
                                                const std::optional<std::string>& payload) {
  std::string abs_from = VTRY(vault_path(vault, from));
  std::string abs_to = VTRY(vault_path(vault, to));
  if (manifest) VTRY(vault_path(vault, *manifest));
  VTRY(refuse_icloud_placeholder(abs_from));
  MoveJournal* journal = VTRY(move_journal(vault));
  std::optional<OwnWriteTicket> ticket;
  auto st = fs().lstat(abs_from);
  if (st.ok() && st->type == FileType::Regular && vault.own_writes) {
    auto hash = file_content_hash(abs_from);
    if (hash.ok()) ticket = vault.own_writes->note(abs_to, *hash);
  }
  auto r = journal->start_move(vault.root, from, to, manifest, payload);
  if (ticket) {
    if (r.ok()) vault.own_writes->confirm(*ticket);
    else vault.own_writes->forget(*ticket);
  }
  return r;
}

Result<MoveRecord> begin_move(const OpenVault& vault, const std::string& from, const std::string& to,
                              const std::optional<std::string>& manifest,
                              const std::optional<std::string>& payload) {
  auto r = VTRY(move_in_vault(vault, from, to, manifest, payload));
  if (!r) return own_error(ErrorKind::Other, "The move has no metadata intent.");
  return *r;
}

Status finish_move(const OpenVault& vault, const std::string& id) {
  VTRY(check_same_folder(vault));
  MoveJournal* j = VTRY(move_journal(vault));
  return j->finish_journaled_move(vault.root, id);
}

Status rollback_move(const OpenVault& vault, const std::string& id) {
  VTRY(check_same_folder(vault));
  MoveJournal* j = VTRY(move_journal(vault));
  return j->roll_back_journaled_move(vault.root, id);
}

bool is_read_only_file(const std::string& path) {
  auto st = fs().stat(path);
  return st.ok() && st->type == FileType::Regular && (st->mode & 0222) == 0;
}

IoError classify_write_error(const OpenVault& vault, const std::string& path, IoError error) {
  if (!root_is_folder(vault)) return refused("folder-gone", error);
  if ((error.code == EACCES || error.code == EPERM) && is_read_only_file(path))
    return refused("locked", error);
  if (is_sharing_error(error)) return IoError{error.kind, 0, kInUseText};
  return error;
}

Result<WriteOutcome> write_guarded(const OpenVault& vault, const std::string& rel,
                                   std::string_view content,
                                   const std::optional<std::string>& expected, bool rebasable) {
  const char* mismatch = rebasable ? "stale" : "collision";
  // Each folder the save passes through is opened once, beneath the one above it.
  HeldFolders held_folders;
  std::string target = VTRY(vault_path(vault, rel));
  if (!root_is_folder(vault)) return folder_gone();
  std::string new_hash = content_hash(content);
  auto file_lock = write_lock_for(target);
  std::lock_guard in_process(*file_lock);
  VTRY(check_same_folder(vault));
  VTRY(refuse_icloud_placeholder(target));
  std::string journal = VTRY(save_journal(vault));
  VTRY(check_journal_folders(parent_of(parent_of(journal)), vault));
  MoveJournal* moves = VTRY(move_journal(vault));
  SavePermit permit = VTRY(moves->check_moves_before_save(rel));
  LockGuard lock = VTRY(take_write_lock(journal, rel));
  // What an earlier save of this file left after its swap is settled now, under its lock.
  for (const auto& in : VTRY(list_intents(journal)))
    if (in.rel == rel) VTRY(settle_unfinished_save(journal, vault.root, in));

  // Held under the file's in-process lock, which every writer of this path takes.
  std::shared_ptr<KnownFile> known = known_files().find(target);
  known_files().forget(target);
  std::optional<std::string> baseline;
  std::string_view baseline_bytes;
  auto seen = fs().stat(target);
  if (!seen.ok()) {
    if (expected && !expected->empty()) return WriteOutcome{mismatch, ""};
  } else {
    auto current = read_current(target, known.get());
    if (!current.ok()) return classify_write_error(vault, target, current.take_error());
    if (expected && *expected != current->hash) {
      if (current->hash != new_hash) return WriteOutcome{mismatch, current->hash};
      // The writer's own words already stand there (a save whose folder flush failed):
      // they have landed once their name is flushed.
      if (Status f = fs().fsync_dir(parent_of(target)); !f.ok())
        return classify_write_error(vault, target, f.take_error());
      return WriteOutcome{"ok", new_hash};
    }
    if (is_read_only_file(target)) return refused("locked", sys_error(EACCES));
    baseline = current->hash;
    baseline_bytes = current->bytes;
  }

  OwnWriteTicket ticket;
  if (vault.own_writes) ticket = vault.own_writes->note(target, new_hash);
  KnownBytes held{baseline_bytes, content, new_hash, std::nullopt};
  auto done = replace_through_journal(journal, vault.root, rel, content, baseline, &held);
  if (!done.ok()) {
    // Words that stand in the file are this process's own, whatever the answer.
    if (vault.own_writes) {
      if (held.unflushed) vault.own_writes->confirm(ticket);
      else vault.own_writes->forget(ticket);
    }
    return classify_write_error(vault, target, done.take_error());
  }
  if (*done == Settled::Replaced) {
    if (vault.own_writes) vault.own_writes->confirm(ticket);
    if (held.landed) {
      // The displaced bytes were compared already: the buffer may take the new ones.
      if (!known) known = std::make_shared<KnownFile>();
      known->look = *held.landed;
      known->hash = new_hash;
      known->bytes.assign(content);
      known_files().keep(target, std::move(known));
    }
    return WriteOutcome{"ok", new_hash};
  }
  if (vault.own_writes) vault.own_writes->forget(ticket);
  auto now = read_file(target);
  if (!now.ok()) {
    if (now.error().kind == ErrorKind::NotFound) return WriteOutcome{mismatch, ""};
    return now.take_error();
  }
  // The writer's own words on disk are never a collision.
  std::string on_disk = content_hash(*now);
  if (on_disk == new_hash) return WriteOutcome{"ok", new_hash};
  return WriteOutcome{mismatch, on_disk};
}

namespace {
// Once the staged file stands at the target the words are in the file: a later
// step that fails leaves its intent for the next save or opening to settle, and
// the answer follows what is on disk.
Result<Settled> by_what_is_on_disk(Result<Settled> settled, const Intent& in, const std::string& target) {
  if (settled.ok()) return settled;
  auto now = file_identity(target);
  if (now.ok() && *now == in.staged) return Settled::Replaced;
  return settled;
}
}  // namespace

Result<Settled> replace_through_journal(const std::string& journal, const std::string& root,
                                        const std::string& rel, std::string_view content,
                                        const std::optional<std::string>& baseline,
                                        KnownBytes* known) {
  for (const auto& in : VTRY(list_intents(journal)))
    if (in.rel == rel) return own_error(ErrorKind::Other, kUnfinishedSave);
  std::string target = VTRY(resolve_inside(root, rel, "vault"));
  std::string dir = parent_of(target);
  if (dir.empty()) return own_error(ErrorKind::Other, "no write parent");
  VTRY(ensure_journal_dir(dir));

  std::string tmp = temp_path_for(target);
  Fd fd(VTRY(fs().open(tmp, OpenMode::CreateNew, 0644)));
  Intent in;
  in.created_ms = now_ms();
  in.id = hex(in.created_ms) + unique_suffix();
  in.rel = rel;
  in.temporary = relative_text(root, tmp);
  in.baseline = baseline;
  in.new_hash = known && !known->new_hash.empty() ? std::string(known->new_hash) : content_hash(content);
  auto staged = fs().fstat(fd.get());
  if (!staged.ok()) {
    fd.reset();
    (void)fs().unlink(tmp);
    return staged.take_error();
  }
  in.staged = FileIdentity{staged->dev, staged->ino};
  // The record's folder is flushed once the temporary is filled, before the file
  // changes: one flush of the file system then carries both.
  if (auto w = write_intent_record(journal, in, false); !w.ok()) {
    fd.reset();
    (void)fs().unlink(tmp);
    return w.take_error();
  }
  std::string record = VTRY(intent_record_path(journal, in.id));

  Status filled = write_all(fd.get(), content);
  if (filled.ok()) {
    auto t = fs().lstat(target);
    if (t.ok() && t->type == FileType::Regular) filled = fs().fchmod(fd.get(), t->mode);
  }
  if (filled.ok()) filled = fs().fsync(fd.get());
  if (filled.ok()) filled = fd.close();
  if (filled.ok()) filled = fs().fsync_dir(parent_of(record));
  if (!filled.ok()) {
    fd.reset();
    VTRY(discard_intent(journal, root, in));
    return filled.take_error();
  }

  if (!baseline) {
    auto moved = move_file_retrying(tmp, target, false);
    // Where the system cannot rename without replacing, a link stands in and the
    // temporary's name is removed after it: the words may stand even so.
    auto now = file_identity(target);
    if (!moved.ok() && !(now.ok() && *now == in.staged)) {
      VTRY(discard_intent(journal, root, in));
      if (moved.error().kind == ErrorKind::AlreadyExists) return Settled::NotReplaced;
      return moved.take_error();
    }
    // A record or a second name left behind is settled by the next save or opening.
    if (moved.ok()) (void)remove_intent_record(journal, in.id);
    else (void)discard_intent(journal, root, in);
    return Settled::Replaced;
  }

  // Bytes this save displaces that are not the ones it was checked against must be
  // kept: a save that could not keep them is refused before the file changes.
  if (Status can_keep = check_saved_copies_writable(journal); !can_keep.ok()) {
    VTRY(discard_intent(journal, root, in));
    return can_keep.take_error();
  }
  Status folder_flushed = ok_status();
  auto replaced = replace_keeping_aside(tmp, target, false, &folder_flushed);
  if (!replaced.ok()) {
    // When the swap itself happened, the temporary holds the old bytes: settle, never discard.
    auto now = file_identity(target);
    if (now.ok() && *now == in.staged) return by_what_is_on_disk(settle_intent(journal, root, in, known), in, target);
    VTRY(restore_aside(tmp, target));
    VTRY(discard_intent(journal, root, in));
    if (replaced.error().kind == ErrorKind::NotFound) return Settled::NotReplaced;
    return replaced.take_error();
  }
  auto settled = known ? by_what_is_on_disk(settle_own_swap(journal, root, in, *known), in, target)
                       : by_what_is_on_disk(settle_intent(journal, root, in, known), in, target);
  // The words are in the file but the new name may not survive a power loss: the
  // writer keeps them unsaved and the next save writes them again.
  if (!folder_flushed.ok() && settled.ok() && *settled == Settled::Replaced) {
    if (known) known->unflushed = true;
    return folder_flushed.take_error();
  }
  return settled;
}

Result<Settled> settle_intent(const std::string& journal, const std::string& root,
                              const Intent& in, const KnownBytes* known) {
  std::string target = VTRY(resolve_inside(root, in.rel, "vault"));
  std::string tmp = VTRY(resolve_inside(root, in.temporary, "vault"));
  Bytes temp = VTRY(read_if_present(tmp));
  Bytes now = VTRY(read_if_present(target));
  bool landed = false;
  if (now.present) {
    auto id = file_identity(target);
    landed = id.ok() && *id == in.staged &&
             (known ? now.data == known->content : content_hash(now.data) == in.new_hash);
  }
  if (!temp.present) {
    VTRY(discard_intent(journal, root, in));
    return Settled::NotReplaced;
  }
  bool displaced_checked = in.baseline && (known ? temp.data == known->baseline
                                                 : content_hash(temp.data) == *in.baseline);
  if (displaced_checked) {
    if (parent_of(target).empty()) return own_error(ErrorKind::Other, "no target parent");
    // The bytes checked against live on in this save's words only while those stand.
    if (!landed) VTRY(keep_saved_copy(journal, in, temp.data));
    VTRY(discard_intent(journal, root, in));
    return landed ? Settled::Replaced : Settled::NotReplaced;
  }
  VTRY(keep_saved_copy(journal, in, temp.data));
  if (!landed) {
    VTRY(discard_intent(journal, root, in));
    return Settled::NotReplaced;
  }
  VTRY(replace_keeping_aside(tmp, target));
  if (parent_of(target).empty()) return own_error(ErrorKind::Other, "no target parent");
  // The writer's words leave the file again: kept too, so no crash can lose them.
  Bytes back = VTRY(read_if_present(tmp));
  if (back.present) VTRY(keep_saved_copy(journal, in, back.data));
  VTRY(discard_intent(journal, root, in));
  return Settled::NotReplaced;
}

namespace {

// The settling right after this process's own swap, while it still holds the bytes
// checked against and the new ones: both files are compared as they are read.
Result<Settled> settle_own_swap(const std::string& journal, const std::string& root,
                                const Intent& in, KnownBytes& known) {
  std::string target = VTRY(resolve_inside(root, in.rel, "vault"));
  std::string tmp = VTRY(resolve_inside(root, in.temporary, "vault"));
  if (parent_of(target).empty()) return own_error(ErrorKind::Other, "no target parent");
  auto displaced = VTRY(holds_bytes(tmp, known.baseline));
  // Nothing there, or bytes the write was not checked against: the full settling,
  // which keeps them.
  if (!displaced || !*displaced) return settle_intent(journal, root, in, &known);
  // The look is taken before the bytes are compared, so the bytes are never older.
  auto look = fs().lstat(target);
  bool landed = false;
  if (look.ok() && look->dev == in.staged.device && look->ino == in.staged.inode)
    landed = VTRY(holds_bytes(target, known.content)).value_or(false);
  // Another program's save took the place of this one's words: the bytes displaced,
  // another's saved words perhaps, have no successor left here and are kept.
  if (!landed) VTRY(keep_saved_copy(journal, in, known.baseline));
  VTRY(discard_intent(journal, root, in));
  if (!landed) return Settled::NotReplaced;
  known.landed = *look;
  return Settled::Replaced;
}

}  // namespace

Result<std::vector<PendingMove>> recover_journals(const OpenVault& vault, std::vector<SettledSave>* settled) {
  VTRY(check_same_folder(vault));
  MoveJournal* moves = VTRY(move_journal(vault));
  auto pending = VTRY(moves->recover_moves(vault.root));
  std::string journal = VTRY(save_journal(vault));
  VTRY(recover_unfinished_saves(journal, vault.root, vault, settled));
  return pending;
}

Status recover_unfinished_saves(const std::string& journal, const std::string& root,
                                const OpenVault& vault, std::vector<SettledSave>* settled) {
  auto intents = VTRY(list_intents(journal));
  for (const auto& in : intents) {
    MoveJournal* moves = VTRY(move_journal(vault));
    SavePermit permit = VTRY(moves->check_moves_before_recovery(in.rel));
    auto lock = take_write_lock(journal, in.rel);
    if (!lock.ok()) {
      if (lock.error().kind == ErrorKind::WouldBlock) continue;  // still being written elsewhere
      return lock.take_error();
    }
    std::string outcome;
    VTRY(settle_unfinished_save(journal, root, in, &outcome));
    if (settled && !outcome.empty()) settled->push_back({in.rel, outcome});
  }
  return ok_status();
}

Status settle_unfinished_save(const std::string& journal, const std::string& root, const Intent& in,
                              std::string* outcome) {
  std::string record = VTRY(intent_record_path(journal, in.id));
  if (!fs().lstat(record).ok()) return ok_status();  // settled elsewhere meanwhile
  std::string tmp = VTRY(resolve_inside(root, in.temporary, "vault"));
  std::string target = VTRY(resolve_inside(root, in.rel, "vault"));
  VTRY(restore_aside(tmp, target));
  auto id = file_identity(tmp);
  if (id.ok() && *id == in.staged) {
    std::string bytes = VTRY(read_file(tmp));
    const bool whole = content_hash(bytes) == in.new_hash;
    if (whole) VTRY(keep_saved_copy(journal, in, bytes));
    VTRY(discard_intent(journal, root, in));
    if (outcome) *outcome = whole ? "kept" : "dropped";
    return ok_status();
  }
  auto settled = VTRY(settle_intent(journal, root, in));
  if (outcome) {
    // Told by what is on disk now: the save's own file at the name, or a saved copy.
    auto now = file_identity(target);
    if (settled == Settled::Replaced || (now.ok() && *now == in.staged)) *outcome = "landed";
    else *outcome = saved_copy_exists(journal, in) ? "kept" : "dropped";
  }
  return ok_status();
}

namespace {

void remove_stray_temporaries(const std::string& dir, const std::string& app_data, const std::set<std::string>& named,
                              std::int64_t before_ns, int depth) {
  if (depth > 64 || (!app_data.empty() && is_within(dir, app_data))) return;
  auto entries = fs().list_dir(dir);
  if (!entries.ok()) return;
  for (const auto& e : *entries) {
    const std::string path = join_path(dir, e.name);
    if (e.stat.type == FileType::Directory) {
      remove_stray_temporaries(path, app_data, named, before_ns, depth + 1);
      continue;
    }
    if (e.stat.type != FileType::Regular || e.stat.size != 0 || !is_temp_name(e.name) || named.count(path)) continue;
    // Not one a save running elsewhere is filling right now.
    if (e.stat.mtime_sec * 1'000'000'000LL + e.stat.mtime_nsec > before_ns) continue;
    (void)fs().unlink(path);
  }
}

}  // namespace

void settle_stray_temporaries(const OpenVault& vault) {
  // A temporary is made before its save's record: a save killed between the two
  // leaves it empty and named by nothing. One with bytes always has a record.
  std::set<std::string> named;
  if (vault.save_journal) {
    auto intents = list_intents(*vault.save_journal);
    if (!intents.ok()) return;
    for (const auto& in : *intents) {
      auto tmp = resolve_inside(vault.root, in.temporary, "vault");
      if (!tmp.ok()) continue;
      named.insert(*tmp);
      if (auto aside = aside_path(*tmp); aside.ok()) named.insert(*aside);
    }
  }
  const std::int64_t before = fs().system_now_ns() - kStrayTemporaryAgeMs * 1'000'000LL;
  remove_stray_temporaries(vault.root, vault.app_data, named, before, 0);
}

Status check_journal_folders(const std::string& app_data, const OpenVault& vault) {
  // The journal's folder, opened beneath app data, and each folder the journals write
  // in beneath it: a link planted in their place refuses the save. App data itself is
  // trusted by its path; made when missing, as the journals make it.
  auto refusal = [](IoError e) -> IoError {
    if (e.code == ELOOP || e.code == EXDEV) return own_error(ErrorKind::PermissionDenied, kJournalLinkRefusal);
    return e;
  };
  if (auto st = fs().stat(app_data); !st.ok() && st.error().code == ENOENT) VTRY(ensure_journal_dir(app_data));
  auto journal = open_folder_beneath(app_data, {"transactions", identity_text(vault.identity)}, true);
  if (!journal.ok()) return refusal(journal.take_error());
  static constexpr const char* kSubs[] = {"writes", "saved-copies", "write-locks", "moves"};
  std::vector<Fd> subs;
  for (const char* sub : kSubs) {
    auto opened = folder_beneath(journal->get(), sub, true);
    if (!opened.ok()) return refusal(opened.take_error());
    subs.push_back(std::move(*opened));
  }
  if (!vault.journal_confined) return ok_status();
  // Anchored anew each time: the folder found now, even one made again since the last.
  VTRY(vault.journal_confined->anchor(std::move(*journal)));
  // A save holds them from here on rather than opening each again.
  for (std::size_t i = 0; i < subs.size(); ++i)
    hold_folder(join_path(vault.journal_confined->path(), kSubs[i]), std::move(subs[i]));
  return ok_status();
}

}  // namespace vorlandine::vault
