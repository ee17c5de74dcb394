/*
 * Moves, swaps, reads and writes files through the fs() layer. Whole-file writes and journal
 * records share one path: a temporary in the target's folder is filled, flushed, closed and then
 * renamed, so the final name shows complete bytes. Moves and swaps that may meet a file held by
 * another program run inside with_retries, while a record is put in place with a single try and
 * not over an existing name. A retired record can leave its file at a spare name, from which the
 * next record takes it. Folder flushes follow the rename, because they make the new name itself
 * last.
 */
#include "vault/file_ops.hpp"

#include <algorithm>
#include <array>
#include <cerrno>

#include "vault/core.hpp"
#include "vault/io_error.hpp"

namespace vorlandine::vault {
namespace {

// A folder flush that fails after the rename stood does not undo it.
void flush_dir_quietly(const std::string& dir) {
  if (!dir.empty()) (void)fs().fsync_dir(dir);
}

// Looks with lstat, so a link that points nowhere still counts as existing. False alone does not
// mean that the name is free: err is set when the look itself failed and left as it was for
// NotFound.
bool exists_nofollow(const std::string& p, IoError* err) {
  auto st = fs().lstat(p);
  if (st.ok()) return true;
  if (err && st.error().kind != ErrorKind::NotFound) *err = st.error();
  return false;
}

// The link call is both the check and the move: it fails with EEXIST when `to` is taken. Until the
// unlink, both names stand for the one file, so a crash in between loses no bytes.
Status rename_noreplace_fallback(const std::string& from, const std::string& to) {
  // File systems without RENAME_NOREPLACE: a hard link never replaces.
  auto l = fs().link(from, to);
  if (l.ok()) return fs().unlink(from);
  if (l.error().code == EEXIST) return l;
  auto st = fs().lstat(to);
  if (st.ok()) return sys_error(EEXIST);
  return fs().rename(from, to, RenameMode::Replace);
}

}  // namespace

// EACCES counts as passing, so a lasting permission refusal is answered only once the two seconds
// of with_retries are gone.
bool is_passing_error(const IoError& e) {
  return e.code == EACCES || e.code == kSharingViolation || e.code == kLockViolation;
}

// Leaves EACCES out: given to with_retries, it lets a permission refusal come back after one try.
bool is_sharing_error(const IoError& e) {
  return e.code == kSharingViolation || e.code == kLockViolation;
}

Status move_file_retrying(const std::string& from, const std::string& to, bool replace) {
  Status r = with_retries<std::monostate>(
      [&]() -> Status {
        auto s = fs().rename(from, to, replace ? RenameMode::Replace : RenameMode::NoReplace);
        // EINVAL on a no-replace rename is taken as a file system without that mode, so the
        // fallback runs within the same try.
        if (!s.ok() && !replace && s.error().code == EINVAL) return rename_noreplace_fallback(from, to);
        return s;
      },
      is_passing_error);
  if (r.ok()) {
    // The new name is flushed before the old folder: a crash between the two flushes may then show
    // the file under both names, but not under neither.
    flush_dir_quietly(parent_of(to));
    if (parent_of(from) != parent_of(to)) flush_dir_quietly(parent_of(from));
  }
  return r;
}

// The x goes before .tmp so that an aside file still ends in .tmp: ".a.md.3f2a1.tmp" gives
// ".a.md.3f2a1x.tmp", while "A.md" gives "A.mdx". The result depends on the path alone, which lets
// restore_aside find the file again after a crash.
Result<std::string> aside_path(const std::string& path) {
  std::string name = last_name(path);
  if (name.empty() || !is_valid_utf8(name)) return own_error(ErrorKind::InvalidInput, "no file name");
  std::string aside = name.size() >= 4 && name.compare(name.size() - 4, 4, ".tmp") == 0
                          ? name.substr(0, name.size() - 4) + "x.tmp"
                          : name + "x";
  return join_path(parent_of(path), aside);
}

// On success the target has the new bytes and the replacement's name has the old ones, whether by
// exchange or by the three-step fallback. Both files must exist beforehand.
Status replace_keeping_aside(const std::string& replacement, const std::string& target,
                             bool flush_target, Status* folder_flushed) {
  // Worked out before anything moves, so an unusable name is refused with both files as they were.
  std::string aside = VTRY(aside_path(replacement));
  // One atomic swap: the new bytes take the target's name, the old ones the replacement's.
  Status swapped = with_retries<std::monostate>(
      [&]() { return fs().rename(replacement, target, RenameMode::Exchange); }, is_passing_error);
  if (!swapped.ok()) {
    // Only these two codes lead to the fallback; a missing target, for one, is answered as it is.
    if (swapped.error().code != EINVAL && swapped.error().code != ENOSYS) return swapped;
    // No exchange on this file system: keep the old file under the aside name first.
    VTRY(fs().link(target, aside));
    // The old file now has two names, so this rename takes one away and its bytes stay reachable
    // under the aside name.
    VTRY(with_retries<std::monostate>(
        [&]() { return fs().rename(replacement, target, RenameMode::Replace); }, is_passing_error));
    // The replacement's name became free with the rename above, so nothing needs replacing. For
    // `r` and `t` the whole fallback is: link t as rx, rename r to t, move rx to r.
    VTRY(move_file_retrying(aside, replacement, false));
  }
  if (flush_target) {
    // The target's name now stands for the new file, so this flushes the new bytes. An error from
    // here on does not mean that the swap was undone.
    Fd fd = VTRY(open_retrying(target));
    VTRY(flush_and_close(std::move(fd)));
  }
  if (folder_flushed) {
    std::string dir = parent_of(target);
    if (!dir.empty()) *folder_flushed = fs().fsync_dir(dir);
  } else {
    flush_dir_quietly(parent_of(target));
  }
  return ok_status();
}

// Settles an interrupted fallback of replace_keeping_aside by which names exist. Without an aside
// file there is nothing to do, and a missing target gets the aside file back. When target, aside
// and replacement are three different files, nothing is moved and the error is left to the caller.
Status restore_aside(const std::string& replacement, const std::string& target) {
  std::string aside = VTRY(aside_path(replacement));
  IoError err;
  // -1 marks err as unset. Since NotFound does not touch it, one variable can serve all three
  // checks.
  err.code = -1;
  if (!exists_nofollow(aside, &err)) {
    if (err.code != -1) return err;
    return ok_status();
  }
  if (!exists_nofollow(target, &err)) {
    if (err.code != -1) return err;
    return move_file_retrying(aside, target, false);
  }
  // Where the system cannot exchange, the aside name starts as a second link to
  // the target: nothing was replaced yet.
  auto a = fs().lstat(aside);
  auto t = fs().lstat(target);
  // Here the replacement still exists, so without this check the case would end in the refusal
  // below. Unlinking drops a name, not the bytes.
  if (a.ok() && t.ok() && a->dev == t->dev && a->ino == t->ino) return fs().unlink(aside);
  if (!exists_nofollow(replacement, &err)) {
    if (err.code != -1) return err;
    // The target already has the new bytes, so this is the fallback's last step, done late.
    return move_file_retrying(aside, replacement, false);
  }
  return own_error(ErrorKind::Other,
                   "An interrupted save left a file aside. Reopen the play to recover it.");
}

Result<Fd> open_retrying(const std::string& path) {
  auto r = with_retries<int>([&]() { return fs().open(path, OpenMode::WriteExisting); },
                             is_passing_error);
  if (!r.ok()) return r.take_error();
  return Fd(*r);
}

// Closes even when the flush failed, so the descriptor is not leaked, and answers the earlier of
// two errors.
Status flush_and_close(Fd fd) {
  Status s = fs().fsync(fd.get());
  Status c = fd.close();
  if (!s.ok()) return s;
  return c;
}

IoError document_too_large() {
  return own_error(ErrorKind::InvalidData,
                   "This file is larger than Vorlandine's 16 MiB document limit. Its original has "
                   "not been changed.");
}

// With `look` given, a failed fstat fails the read. Without it, the size merely counts as unknown
// and the loop finds the end.
Status read_file_into(const std::string& path, std::string& out, FileStat* look) {
  Fd fd(VTRY(fs().open(path, OpenMode::ReadOnly)));
  auto st = fs().fstat(fd.get());
  if (look) {
    if (!st.ok()) return st.take_error();
    *look = *st;
  }
  const bool regular = st.ok() && st->type == FileType::Regular;
  if (regular && st->size > kMaxDocumentBytes) return document_too_large();
  // Read straight into a buffer of the file's size; growing only if it grew.
  out.resize(regular ? st->size + 1 : 65536);
  std::size_t used = 0;
  for (;;) {
    if (used > kMaxDocumentBytes) return document_too_large();
    // The buffer starts one byte larger than the file: 100 bytes fill 100 of 101, and the next
    // read finds the end without growing. The cap of one byte over the limit is just enough to
    // notice a file that is too large.
    if (used == out.size()) out.resize(std::min<std::size_t>(out.size() * 2, kMaxDocumentBytes + 1));
    std::size_t n = VTRY(fs().read(fd.get(), out.data() + used, out.size() - used));
    if (n == 0) break;
    used += n;
  }
  if (used > kMaxDocumentBytes) return document_too_large();
  out.resize(used);
  return ok_status();
}

Result<std::string> read_file(const std::string& path) {
  std::string out;
  VTRY(read_file_into(path, out));
  return out;
}

// Hands over pieces of at most 65536 bytes in file order, starting at the descriptor's current
// position. A view is good only until `take` returns, and `take` must not call each_piece itself,
// since the inner call would overwrite the piece. A failing `take` ends the reading.
Status each_piece(int fd, const std::function<Status(std::string_view)>& take) {
  static thread_local std::array<char, 1 << 16> buf;
  for (;;) {
    std::size_t n = VTRY(fs().read(fd, buf.data(), buf.size()));
    if (n == 0) return ok_status();
    VTRY(take(std::string_view(buf.data(), n)));
  }
}

Result<std::string> read_retrying(const std::string& path,
                                  const std::function<bool(const IoError&)>& passing) {
  return with_retries<std::string>([&]() { return read_file(path); }, passing);
}

// The UTF-8 check comes after the retries, so bad bytes are answered at once instead of being read
// again.
Result<std::string> read_text_retrying(const std::string& path,
                                       const std::function<bool(const IoError&)>& passing) {
  std::string bytes = VTRY(read_retrying(path, passing));
  if (!is_valid_utf8(bytes))
    return own_error(ErrorKind::InvalidData, "stream did not contain valid UTF-8");
  return bytes;
}

// Climbs until a folder exists, then creates on the way back down. For /a/b/c with only /a
// present, b is made and /a flushed, then c is made and /a/b flushed.
Status ensure_journal_dir(const std::string& folder) {
  auto st = fs().stat(folder);
  if (st.ok() && st->type == FileType::Directory) return ok_status();
  std::string parent = parent_of(folder);
  if (parent.empty()) return own_error(ErrorKind::Other, "no journal parent");
  VTRY(ensure_journal_dir(parent));
  auto made = fs().mkdir(folder);
  if (!made.ok()) {
    // Another process may create the folder between the stat and the mkdir; that is success as
    // long as a folder stands there.
    if (made.error().code == EEXIST) {
      auto again = fs().stat(folder);
      if (again.ok() && again->type == FileType::Directory) return ok_status();
    }
    return made;
  }
  flush_dir_quietly(parent);
  return ok_status();
}

Status write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  // A write may take fewer bytes than offered: 5000 bytes may go as 4096 and then 904. A count of
  // zero would repeat forever, so it is an error.
  while (done < bytes.size()) {
    std::size_t n = VTRY(fs().write(fd, bytes.data() + done, bytes.size() - done));
    if (n == 0) return own_error(ErrorKind::WriteZero, "failed to write whole buffer");
    done += n;
  }
  return ok_status();
}

namespace {

// Puts a filled and flushed record file in place under its name, never over another.
Status place_record(const std::string& tmp, const std::string& path, const std::string& dir,
                    bool flush_folder) {
  Status s = fs().rename(tmp, path, RenameMode::NoReplace);
  if (!s.ok() && s.error().code == EINVAL) s = rename_noreplace_fallback(tmp, path);
  // Unlike in move_file_retrying, a failed folder flush fails the whole write, although the record
  // already stands at its name by then.
  if (s.ok() && flush_folder) s = fs().fsync_dir(dir);
  return s;
}

void remove_failed_record(const std::string& tmp, const std::string& path, const Status& s) {
  (void)fs().unlink(tmp);
  // EEXIST means that the name belongs to an earlier record, which must stay.
  if (s.error().code != EEXIST && fs().lstat(path).ok()) (void)fs().unlink(path);
}

}  // namespace

Status write_journal_record(const std::string& path, std::string_view bytes, bool flush_folder) {
  std::string dir = parent_of(path);
  if (dir.empty()) return own_error(ErrorKind::Other, "no journal directory");
  VTRY(ensure_journal_dir(dir));
  // Filled under a temporary name and put in place whole, so that a crash never
  // leaves a partial record that would stop every later opening.
  std::string tmp = join_path(dir, "." + temp_base_name(path) + "." + unique_suffix() + ".tmp");
  Fd fd(VTRY(fs().open(tmp, OpenMode::CreateNew, 0600)));
  // Each step runs only if the ones before it held, so the first error is the one answered and the
  // record gets its name only after its bytes are flushed.
  Status s = write_all(fd.get(), bytes);
  if (s.ok()) s = fs().fsync(fd.get());
  if (s.ok()) s = fd.close();
  if (s.ok()) s = place_record(tmp, path, dir, flush_folder);
  if (!s.ok()) {
    fd.reset();
    remove_failed_record(tmp, path, s);
    return s;
  }
  return ok_status();
}

Status write_journal_record_reusing(const std::string& path, std::string_view bytes,
                                    const std::string& spare, bool flush_folder) {
  std::string dir = parent_of(path);
  // The spare must lie in the record's own folder, so that one folder flush covers both renames.
  if (dir.empty() || parent_of(spare) != dir) return write_journal_record(path, bytes, flush_folder);
  // Renaming the spare away takes it: of two writers only one can.
  std::string tmp = join_path(dir, "." + temp_base_name(path) + "." + unique_suffix() + ".tmp");
  if (!fs().rename(spare, tmp, RenameMode::NoReplace).ok()) return write_journal_record(path, bytes, flush_folder);
  auto opened = fs().open(tmp, OpenMode::RewriteNoFollow);
  // A link at the spare's name is not followed. Unlinking then removes the link, not the file it
  // points to.
  if (!opened.ok()) {
    (void)fs().unlink(tmp);
    return write_journal_record(path, bytes, flush_folder);
  }
  Fd fd(*opened);
  auto st = fs().fstat(fd.get());
  Status s = st.ok() ? ok_status() : Status(st.take_error());
  if (s.ok() && st->type != FileType::Regular) s = own_error(ErrorKind::Other, "not a record file");
  if (s.ok()) s = write_all(fd.get(), bytes);
  // The old length is cut only after the new bytes are written: refilling 5000 bytes with 10
  // leaves 4990 to drop. With equal lengths the size stays unchanged and fdatasync has only data
  // to flush.
  if (s.ok() && st->size != bytes.size()) s = fs().ftruncate(fd.get(), bytes.size());
  if (s.ok()) s = fs().fdatasync(fd.get());
  if (s.ok()) s = fd.close();
  if (s.ok()) s = place_record(tmp, path, dir, flush_folder);
  if (!s.ok()) {
    fd.reset();
    remove_failed_record(tmp, path, s);
    return s;
  }
  return ok_status();
}

Status retire_journal_record(const std::string& path, const std::string& spare) {
  // Not flushed: a removal lost to a crash only settles the record once more.
  Status kept = fs().rename(path, spare, RenameMode::NoReplace);
  // NotFound tells the caller that there was no record. Other failures, such as a spare already
  // being there, fall through to deleting the record.
  if (kept.ok() || kept.error().kind == ErrorKind::NotFound) return kept;
  return fs().unlink(path);
}

void LockGuard::release() {
  if (!fd_.valid()) return;
  (void)fs().unlock(fd_.get());
  fd_.reset();
}

// The lock file stays after release: removing it would let two holders lock different files under
// one name.
Result<LockGuard> lock_file(const std::string& path, bool exclusive) {
  std::string dir = parent_of(path);
  if (!dir.empty()) VTRY(ensure_journal_dir(dir));
  Fd fd(VTRY(fs().open(path, OpenMode::LockFile, 0600)));
  auto l = fs().flock(fd.get(), exclusive);
  if (!l.ok()) {
    if (l.error().code == EWOULDBLOCK) return lock_held_error();
    return l.take_error();
  }
  return LockGuard(std::move(fd));
}

Status write_atomically(const std::string& path, std::string_view bytes) {
  return write_atomically_with(path, [&](int fd) { return write_all(fd, bytes); });
}

// `fill` can run up to eight times, because an AlreadyExists after it also starts a new try. It
// must therefore write the full content on each call.
Status write_atomically_with(const std::string& path, const std::function<Status(int fd)>& fill) {
  std::string dir = parent_of(path);
  if (dir.empty()) return own_error(ErrorKind::InvalidInput, "no parent directory");
  VTRY(ensure_journal_dir(dir));
  std::string base = temp_base_name(path);
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string tmp = join_path(dir, "." + base + "." + unique_suffix() + ".tmp");
    auto opened = fs().open(tmp, OpenMode::CreateNew, 0644);
    if (!opened.ok()) {
      if (opened.error().code == EEXIST) continue;
      return opened.take_error();
    }
    Fd fd(*opened);
    Status s = fill(fd.get());
    if (s.ok()) {
      // The temporary takes the mode of the regular file it replaces, so 0600 stays 0600. A rename
      // asks for write permission on the folder, not on the file, so a 0444 target has to be
      // refused here.
      auto target = fs().lstat(path);
      if (target.ok() && target->type == FileType::Regular) {
        s = fs().fchmod(fd.get(), target->mode);
        // A read-only file is not replaced behind the writer's back.
        if (s.ok() && (target->mode & 0222) == 0) s = sys_error(EACCES);
      }
    }
    if (s.ok()) s = fs().fsync(fd.get());
    // Closed before the rename: once the bytes stand at the name, nothing after
    // may answer a failure for them.
    Status c = fd.close();
    if (s.ok()) s = c;
    if (s.ok()) s = move_file_retrying(tmp, path, true);
    if (s.ok()) return ok_status();
    (void)fs().unlink(tmp);
    if (s.error().kind == ErrorKind::AlreadyExists) continue;
    return s;
  }
  return own_error(ErrorKind::AlreadyExists, "every temp name tried was already taken");
}

}  // namespace vorlandine::vault
