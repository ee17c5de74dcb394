/*
 * Reads, writes, lists, locks and removes files below one folder of app data, working from open
 * descriptors rather than from whole paths. open_root opens the base by its path and walks down
 * the store's own names; open_folder goes on from there, and writes, locks and removals then act
 * on the last name within the folder it returned. Missing things become empty answers or quiet
 * success through is_missing, while link and escape errors pass through words() to name the store.
 * A write fills a temporary beside its target and renames it; settle_temporaries clears what a
 * killed write left.
 */
#include "app_store/store_dir.hpp"

#include <algorithm>
#include <cerrno>

#include "vault/core.hpp"
#include "vault/io_error.hpp"
#include "vault/sync_names.hpp"

namespace vorlandine::app_store {

IoError escape_error(std::string_view label) {
  return own_error(ErrorKind::PermissionDenied, "path escapes the " + std::string(label));
}

IoError link_error(std::string_view label) {
  return own_error(ErrorKind::PermissionDenied,
                   "path goes through a symbolic link, which the " + std::string(label) + " does not follow");
}

// Works on the text alone and never touches the disk. "a/./b\c/" gives a, b, c: the "." and the
// empty name after the last slash are dropped. An empty path gives an empty list, which callers
// take as the store's folder itself.
Result<std::vector<std::string>> split_names(std::string_view rel, std::string_view label) {
  // System calls take names that end at the first null, so a longer name would be cut short and
  // mean another file than the one checked.
  if (rel.find('\0') != std::string_view::npos)
    return own_error(ErrorKind::InvalidInput, "a path contains a null character");
  if (!rel.empty() && (rel[0] == '/' || rel[0] == '\\')) return escape_error(label);
  // Both "C:\a" and "c:a" are refused; a colon anywhere but second after a letter is an ordinary
  // character.
  if (rel.size() >= 2 && rel[1] == ':' &&
      ((rel[0] >= 'A' && rel[0] <= 'Z') || (rel[0] >= 'a' && rel[0] <= 'z')))
    return escape_error(label);
  std::vector<std::string> out;
  std::size_t i = 0;
  // The bound includes rel.size() so that the name after the last separator is taken too; j then
  // equals the size, i moves one past it and the loop ends.
  while (i <= rel.size()) {
    std::size_t j = rel.find_first_of("/\\", i);
    if (j == std::string_view::npos) j = rel.size();
    std::string_view n = rel.substr(i, j - i);
    i = j + 1;
    if (n.empty() || n == ".") continue;
    // Refused wherever it stands, so "a/../b" fails although it would end up inside: nothing is
    // resolved by text.
    if (n == "..") return escape_error(label);
    out.emplace_back(n);
  }
  return out;
}

namespace {

std::string joined(const std::vector<std::string>& names, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += '/';
    out += names[i];
  }
  return out;
}

// ENOTDIR counts as missing because a path that runs through a plain file, such as "a/d/x" where d
// is a file, cannot lead to anything.
bool is_missing(const IoError& e) { return e.code == ENOENT || e.code == ENOTDIR; }

Result<Fd> descend(Fd from, const std::vector<std::string>& names, std::size_t count, bool create) {
  return descend_beneath(std::move(from), std::vector<std::string>(names.begin(), names.begin() + count), create);
}

// Deletes depth first, since a folder can only be removed once it is empty. Each level works from
// the descriptor of its parent, so a folder renamed or swapped higher up does not redirect the
// deletion. One descriptor per level stays in use during the recursion.
Status remove_tree(int dirfd, const std::string& name) {
  auto opened = fs().open_beneath(dirfd, name, OpenMode::Directory);
  if (!opened.ok()) return is_missing(opened.error()) ? ok_status() : Status(opened.take_error());
  Fd sub(*opened);
  auto entries = VTRY(fs().list_dir_fd(sub.get()));
  for (const auto& e : entries) {
    Status s = e.stat.type == FileType::Directory ? remove_tree(sub.get(), e.name)
                                                   : fs().unlink_at(sub.get(), e.name, false);
    // An entry that vanished since the listing is what was wanted, so ENOENT does not stop the
    // walk; any other error does, leaving the tree partly removed.
    if (!s.ok() && s.error().code != ENOENT) return s;
  }
  auto gone = fs().unlink_at(dirfd, name, true);
  if (!gone.ok() && gone.error().code != ENOENT) return gone;
  return ok_status();
}

}  // namespace

StoreDir::StoreDir(std::string base, std::string sub, std::string label)
    : base_(std::move(base)), sub_(std::move(sub)), label_(std::move(label)) {}

std::string StoreDir::path() const { return sub_.empty() ? base_ : vault::join_path(base_, sub_); }

std::string StoreDir::path_of(const std::vector<std::string>& names) const {
  return names.empty() ? path() : vault::join_path(path(), joined(names, names.size()));
}

// openat2 reports a refused link as ELOOP and a step above the starting folder as EXDEV. Other
// errors pass unchanged, so callers can still test their codes with is_missing.
IoError StoreDir::words(IoError e) const {
  if (e.code == ELOOP) return link_error(label_);
  if (e.code == EXDEV) return escape_error(label_);
  return e;
}

Result<Fd> StoreDir::open_root(bool create) const {
  auto base = fs().open(base_, OpenMode::Directory);
  // The base is made only when it is absent and the caller asked for it; reading methods pass
  // false, so a lookup leaves no empty folders behind.
  if (!base.ok() && base.error().code == ENOENT && create) {
    VTRY(vault::ensure_journal_dir(base_));
    base = fs().open(base_, OpenMode::Directory);
  }
  if (!base.ok()) return base.take_error();
  auto sub = split_names(sub_, label_);
  if (!sub.ok()) return sub.take_error();
  auto root = descend(Fd(*base), *sub, sub->size(), create);
  if (!root.ok()) return words(root.take_error());
  return root;
}

// Empty names give the store's own folder. The root's descriptor is moved into descend, which
// takes over its ownership.
Result<Fd> StoreDir::open_folder(const std::vector<std::string>& names, bool create) const {
  Fd root = VTRY(open_root(create));
  auto folder = descend(std::move(root), names, names.size(), create);
  if (!folder.ok()) return words(folder.take_error());
  return folder;
}

Result<std::optional<std::string>> StoreDir::read(const std::vector<std::string>& names, std::uint64_t limit) const {
  if (names.empty()) return sys_error(EISDIR);
  auto root = open_root(false);
  if (!root.ok()) {
    if (is_missing(root.error())) return std::optional<std::string>();
    return root.take_error();
  }
  auto opened = fs().open_beneath(root->get(), joined(names, names.size()), OpenMode::ReadNoFollow);
  if (!opened.ok()) {
    if (is_missing(opened.error())) return std::optional<std::string>();
    return words(opened.take_error());
  }
  Fd fd(*opened);
  // Type and size are asked of the open descriptor, not of the name, so they describe the very
  // file that is read below even if the name is replaced meanwhile.
  auto st = VTRY(fs().fstat(fd.get()));
  if (st.type == FileType::Directory) return sys_error(EISDIR);
  if (st.type != FileType::Regular) return sys_error(EINVAL);
  // Checked before the reserve, so an oversized file is refused without first allocating room for
  // it.
  if (st.size > limit) return sys_error(EFBIG);
  std::string out;
  out.reserve(static_cast<std::size_t>(st.size));
  char buf[65536];
  for (;;) {
    std::size_t n = VTRY(fs().read(fd.get(), buf, sizeof buf));
    if (n == 0) break;
    out.append(buf, n);
    // The file can grow after the fstat, so the limit is tested again on the bytes that really
    // came.
    if (out.size() > limit) return sys_error(EFBIG);
  }
  return std::optional<std::string>(std::move(out));
}

Result<std::optional<FileStat>> StoreDir::stat(const std::vector<std::string>& names) const {
  // For empty names the end is not moved back, which would step before the beginning; the parent
  // is then the store's folder and the fstat below answers for it.
  std::vector<std::string> parent(names.begin(), names.end() - (names.empty() ? 0 : 1));
  auto folder = open_folder(parent, false);
  if (!folder.ok()) {
    if (is_missing(folder.error())) return std::optional<FileStat>();
    return folder.take_error();
  }
  if (names.empty()) return std::optional<FileStat>(VTRY(fs().fstat(folder->get())));
  auto st = fs().stat_at(folder->get(), names.back());
  if (!st.ok()) {
    if (is_missing(st.error())) return std::optional<FileStat>();
    return st.take_error();
  }
  return std::optional<FileStat>(*st);
}

Status StoreDir::write(const std::vector<std::string>& names, std::string_view bytes) const {
  if (names.empty()) return sys_error(EISDIR);
  std::vector<std::string> parent(names.begin(), names.end() - 1);
  Fd folder = VTRY(open_folder(parent, true));
  const std::string& name = names.back();
  // A fresh suffix is drawn on each pass. Only EEXIST leads to another try, up to eight; CreateNew
  // makes sure two writers never fill the same temporary.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string tmp = "." + vault::temp_base_name(name) + "." + vault::unique_suffix() + ".tmp";
    auto opened = fs().open_beneath(folder.get(), tmp, OpenMode::CreateNew, 0644);
    if (!opened.ok()) {
      if (opened.error().code == EEXIST) continue;
      return words(opened.take_error());
    }
    Fd fd(*opened);
    Status s = vault::write_all(fd.get(), bytes);
    // The bytes are flushed before the rename; in the other order a power cut could leave the name
    // pointing at a file whose contents never reached the disk.
    if (s.ok()) s = fs().fsync(fd.get());
    // The close runs even after a failed write, but its own error counts only if nothing failed
    // earlier, so the first cause is the one reported.
    Status c = fd.close();
    if (s.ok()) s = c;
    // The temporary lies in the target's folder, so this is a rename within one folder: a reader
    // finds the old file or the new one whole. On failure the old file still stands.
    if (s.ok()) s = fs().rename_at(folder.get(), tmp, name, RenameMode::Replace);
    if (!s.ok()) {
      (void)fs().unlink_at(folder.get(), tmp, false);
      return s;
    }
    // The bytes stand at the name: that is the answer, whatever the flush of the
    // folder says (a caller that tried again would only write them twice).
    (void)fs().fsync(folder.get());
    return ok_status();
  }
  return own_error(ErrorKind::AlreadyExists, "every temp name tried was already taken");
}

Status StoreDir::remove(const std::vector<std::string>& names) const {
  // Empty names would mean the whole store, which may not be removed through here.
  if (names.empty()) return escape_error(label_);
  std::vector<std::string> parent(names.begin(), names.end() - 1);
  auto folder = open_folder(parent, false);
  if (!folder.ok()) return is_missing(folder.error()) ? ok_status() : Status(folder.take_error());
  auto st = fs().stat_at(folder->get(), names.back());
  if (!st.ok()) return is_missing(st.error()) ? ok_status() : Status(st.take_error());
  if (st->type == FileType::Directory) return remove_tree(folder->get(), names.back());
  auto gone = fs().unlink_at(folder->get(), names.back(), false);
  if (!gone.ok() && gone.error().code != ENOENT) return gone;
  return ok_status();
}

Result<std::vector<DirEntryInfo>> StoreDir::list(const std::vector<std::string>& names) const {
  auto folder = open_folder(names, false);
  if (!folder.ok()) {
    if (is_missing(folder.error())) return std::vector<DirEntryInfo>();
    return folder.take_error();
  }
  auto entries = VTRY(fs().list_dir_fd(folder->get()));
  // Directory order is up to the file system; sorting by bytes gives callers a stable order.
  std::sort(entries.begin(), entries.end(), [](const DirEntryInfo& a, const DirEntryInfo& b) { return a.name < b.name; });
  return entries;
}

Result<vault::LockGuard> StoreDir::lock(const std::vector<std::string>& names) const {
  if (names.empty()) return sys_error(EISDIR);
  std::vector<std::string> parent(names.begin(), names.end() - 1);
  Fd folder = VTRY(open_folder(parent, true));
  for (int attempt = 0;; ++attempt) {
    auto opened = fs().open_beneath(folder.get(), names.back(), OpenMode::LockFile, 0600);
    if (!opened.ok()) return words(opened.take_error());
    Fd fd(*opened);
    auto l = fs().flock(fd.get(), true);
    if (!l.ok()) {
      if (l.error().code == EWOULDBLOCK) return vault::lock_held_error();
      return l.take_error();
    }
    // The holder before us may have removed the file as it let go: a lock on a
    // file no longer at the name guards nothing.
    auto mine = VTRY(fs().fstat(fd.get()));
    auto there = fs().stat_at(folder.get(), names.back());
    // Device and inode together identify a file. If they match, the locked file is still the one
    // others will open by this name; if not, the next pass opens the name anew.
    if (there.ok() && there->dev == mine.dev && there->ino == mine.ino) return vault::LockGuard(std::move(fd));
    // Four passes in all, attempts 0 to 3, so a lock file that keeps being replaced cannot hold
    // the caller here without end.
    if (attempt >= 3) return there.ok() ? vault::lock_held_error() : there.take_error();
  }
}

Status StoreDir::remove_file(const std::vector<std::string>& names) const {
  if (names.empty()) return ok_status();
  std::vector<std::string> parent(names.begin(), names.end() - 1);
  auto folder = open_folder(parent, false);
  if (!folder.ok()) return is_missing(folder.error()) ? ok_status() : Status(folder.take_error());
  auto st = fs().stat_at(folder->get(), names.back());
  if (!st.ok() || st->type != FileType::Regular) return ok_status();
  auto gone = fs().unlink_at(folder->get(), names.back(), false);
  if (!gone.ok() && gone.error().code != ENOENT) return gone;
  return ok_status();
}

namespace {

// Best effort: a folder that cannot be listed or opened is passed over, so one bad entry does not
// keep the rest from being cleared. The depth limit bounds the recursion and the descriptors it
// holds.
void settle_below(int dirfd, std::int64_t before_ns, int depth) {
  if (depth > 16) return;
  auto entries = fs().list_dir_fd(dirfd);
  if (!entries.ok()) return;
  for (const auto& e : *entries) {
    if (e.stat.type == FileType::Directory) {
      auto sub = fs().open_beneath(dirfd, e.name, OpenMode::Directory);
      if (!sub.ok()) continue;
      Fd fd(*sub);
      settle_below(fd.get(), before_ns, depth + 1);
      continue;
    }
    if (e.stat.type != FileType::Regular || !vault::is_temp_name(e.name)) continue;
    // The age goes by the last modification, so a temporary still being written keeps a recent
    // time and stays.
    if (e.stat.mtime_sec * 1'000'000'000LL + e.stat.mtime_nsec > before_ns) continue;
    (void)fs().unlink_at(dirfd, e.name, false);
  }
}

}  // namespace

void StoreDir::settle_temporaries(std::int64_t age_ms) const {
  auto root = open_root(false);
  if (!root.ok()) return;
  // Wall clock time is needed here because file times use it. An age of 60,000 ms becomes
  // 60,000,000,000 ns, so files last changed within the past minute are kept.
  settle_below(root->get(), fs().system_now_ns() - age_ms * 1'000'000LL, 0);
}

}  // namespace vorlandine::app_store
