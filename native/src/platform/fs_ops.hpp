#pragma once
// The one layer through which the vault engine touches the file system and the
// clock. Tests install a layer of their own to fail any step or stop between two.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/io_error.hpp"

namespace vorlandine {

enum class FileType { Regular, Directory, Symlink, Other };

struct FileStat {
  FileType type = FileType::Other;
  mode_t mode = 0;
  std::uint64_t size = 0;
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  std::int64_t mtime_sec = 0;
  std::int64_t mtime_nsec = 0;
  std::int64_t ctime_sec = 0;  // changed on every write, rename or mode change; not settable
  std::int64_t ctime_nsec = 0;
};

struct DirEntryInfo {
  std::string name;
  FileStat stat;  // of the entry itself, links not followed
};

enum class RenameMode { Replace, NoReplace, Exchange };

// The operations, named so that a fault layer can pick them out.
enum class FsOp {
  Lstat, Stat, Fstat, Open, Read, Write, Fsync, Close, Fchmod, Rename, Link, Unlink,
  Mkdir, FsyncDir, ListDir, Flock, Realpath, Sleep, Truncate,
  OpenBeneath, MkdirAt, RenameAt, UnlinkAt, StatAt, ListDirFd, BirthTime,
};
const char* fs_op_name(FsOp op);

// Open modes the engine needs; every open is close-on-exec.
enum class OpenMode {
  ReadOnly,          // existing file, read
  ReadNoFollow,      // existing file, read, final link refused
  CreateNew,         // new file, write, fails when the name exists, final link refused
  WriteExisting,     // existing file, write, never truncated
  LockFile,          // read and write, created when missing, final link refused
  Path,              // no data access, final link not followed (identity)
  RewriteNoFollow,   // existing file, write, never truncated, final link refused
  Directory,         // an existing folder, for the *_at operations below
};

class FsOps {
 public:
  virtual ~FsOps() = default;
  virtual Result<FileStat> lstat(const std::string& path);
  virtual Result<FileStat> stat(const std::string& path);
  virtual Result<FileStat> fstat(int fd);
  // When `path` (links followed) was made, in seconds since the epoch; fails where the file
  // system keeps no birth time.
  virtual Result<std::int64_t> birth_time(const std::string& path);
  virtual Result<int> open(const std::string& path, OpenMode mode, mode_t create_mode = 0644);
  virtual Result<std::size_t> read(int fd, char* buf, std::size_t len);
  virtual Result<std::size_t> write(int fd, const char* buf, std::size_t len);
  virtual Status fsync(int fd);
  // The bytes and what reading them needs (the length), not the times.
  virtual Status fdatasync(int fd);
  virtual Status ftruncate(int fd, std::uint64_t length);
  virtual Status close(int fd);
  virtual Status fchmod(int fd, mode_t mode);
  virtual Status rename(const std::string& from, const std::string& to, RenameMode mode);
  virtual Status link(const std::string& from, const std::string& to);
  virtual Status unlink(const std::string& path);
  virtual Status mkdir(const std::string& path);
  virtual Status fsync_dir(const std::string& path);
  virtual Result<std::vector<DirEntryInfo>> list_dir(const std::string& path);
  // Non-blocking whole-file lock (flock); a held lock answers EWOULDBLOCK.
  virtual Status flock(int fd, bool exclusive);
  virtual Status unlock(int fd);
  virtual Result<std::string> realpath(const std::string& path);
  // Names beneath an open folder, never through a link on the way: openat2 with
  // RESOLVE_BENEATH and RESOLVE_NO_SYMLINKS, else a walk with O_NOFOLLOW. A link
  // answers ELOOP, a step out of the folder EXDEV.
  virtual Result<int> open_beneath(int dirfd, const std::string& rel, OpenMode mode, mode_t create_mode = 0644);
  // One plain name in an open folder; links are never followed.
  virtual Status mkdir_at(int dirfd, const std::string& name);
  virtual Status rename_at(int dirfd, const std::string& from, const std::string& to, RenameMode mode);
  virtual Status unlink_at(int dirfd, const std::string& name, bool folder);
  virtual Result<FileStat> stat_at(int dirfd, const std::string& name);
  virtual Result<std::vector<DirEntryInfo>> list_dir_fd(int dirfd);
  // Clock
  virtual std::int64_t system_now_ns();
  virtual std::int64_t steady_now_ms();
  virtual void sleep_ms(int ms);
};

// Whether open_beneath asks the kernel's openat2 first (true unless the kernel lacks it);
// tests turn it off to run the walk that stands in for it.
void use_openat2(bool use);

// How many opens the layer has asked of the kernel in this process (folders walked
// through included), for the benchmarks.
std::uint64_t opens_so_far();

// A file's identity: its device and inode, the final link not followed.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
Result<FileIdentity> file_identity(const std::string& path);  // through the layer
std::string identity_text(const FileIdentity& id);             // "<device hex>-<inode hex>"

class Fd;

// While one is held, every path below its path is resolved from one open folder's
// descriptor, one component at a time, no link followed (a final one included): a
// folder swapped for a link between a check and the act never leads out. The
// operations then act on the resolved folder (openat, renameat2, unlinkat, ...).
// Where two hold the same path, the one anchored last wins.
struct ConfinedAnchor;
class ConfinedRoot {
 public:
  // Confines nothing until anchored.
  explicit ConfinedRoot(std::string path);
  ~ConfinedRoot();
  ConfinedRoot(const ConfinedRoot&) = delete;
  ConfinedRoot& operator=(const ConfinedRoot&) = delete;
  const std::string& path() const { return path_; }
  // From now on paths below path() resolve from `folder`, which it keeps open; a later
  // call moves them to the folder given then (the same name opened again after it was
  // removed and made anew, say).
  Status anchor(Fd folder);
  // The folder they resolve from; none before the first anchor.
  std::optional<FileIdentity> identity() const;

 private:
  std::string path_;
  std::shared_ptr<const ConfinedAnchor> anchor_;  // under the roots' lock
};
// The root opened as open_folder_beneath opens its base, no final link followed, and
// anchored. `root` must be a resolved folder path (no link in it).
Result<std::shared_ptr<ConfinedRoot>> confine_below(const std::string& root);

// While one lives on a thread, each folder below a confined root that the thread's
// operations pass through is opened once, never through a link, and held until the
// outermost one ends: one save walks beneath its folders instead of opening them
// again for each step. A folder the thread moves or removes is opened afresh.
class HeldFolders {
 public:
  HeldFolders();
  ~HeldFolders();
  HeldFolders(const HeldFolders&) = delete;
  HeldFolders& operator=(const HeldFolders&) = delete;
};
// Hands a folder already opened beneath its root (as `path` below a confined root
// names it) to the thread's held folders; closed at once when none are held.
void hold_folder(const std::string& path, Fd folder);

// The one form of a folder of the program's own below a trusted folder: `base` is
// opened by its path, each of `names` beneath it one step at a time, never
// through a link (ELOOP) and never out of it (EXDEV); missing folders are made
// when `create` (not `base` itself). Every later name is then opened beneath the
// descriptor, so a link planted after this cannot lead out either.
Result<Fd> open_folder_beneath(const std::string& base, const std::vector<std::string>& names, bool create);
// The same from an open folder.
Result<Fd> descend_beneath(Fd from, const std::vector<std::string>& names, bool create);
// One plain name beneath an open folder, made when missing and `create`.
Result<Fd> folder_beneath(int dirfd, const std::string& name, bool create);

// The layer in use (the real one unless a test installed another).
FsOps& fs();
FsOps* set_fs(FsOps* ops);  // answers the previous layer; nullptr restores the real one

class ScopedFs {
 public:
  explicit ScopedFs(FsOps* ops) : prev_(set_fs(ops)) {}
  ~ScopedFs() { set_fs(prev_); }
  ScopedFs(const ScopedFs&) = delete;
  ScopedFs& operator=(const ScopedFs&) = delete;

 private:
  FsOps* prev_;
};

// Closes a descriptor through the layer when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.release();
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }
  void reset() {
    if (fd_ >= 0) (void)fs().close(fd_);
    fd_ = -1;
  }
  Status close() {
    int f = release();
    if (f < 0) return ok_status();
    return fs().close(f);
  }

 private:
  int fd_ = -1;
};

}  // namespace vorlandine
