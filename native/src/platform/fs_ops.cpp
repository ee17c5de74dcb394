/*
 * Carries out file operations on Linux and turns failures into error results. Outside birth_time
 * and realpath, a path below a registered confined root is split by place_of: its folder is opened
 * from the root's descriptor without following links, and the operation then acts on the last name
 * within that folder. Other paths go to the kernel as they are. While a HeldFolders lives, its
 * thread reuses the folders it has opened, and renames drop those that may have moved. The roots
 * are shared by all threads under a mutex; the held folders belong to one thread. Callers reach
 * the layer through fs(), which set_fs redirects.
 */
#include "platform/fs_ops.hpp"

#include <dirent.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vorlandine {
namespace {

// A std::string may hold a null character, but the kernel would stop reading there and act on a
// shorter path.
bool has_nul(const std::string& p) { return p.find('\0') != std::string::npos; }

IoError nul_error() { return own_error(ErrorKind::InvalidInput, "a path contains a null character"); }

FileStat from_stat(const struct stat& st) {
  FileStat s;
  if (S_ISREG(st.st_mode)) s.type = FileType::Regular;
  else if (S_ISDIR(st.st_mode)) s.type = FileType::Directory;
  else if (S_ISLNK(st.st_mode)) s.type = FileType::Symlink;
  else s.type = FileType::Other;
  // Drops the file type and keeps the permission bits with setuid, setgid and sticky: 0100644
  // becomes 0644.
  s.mode = st.st_mode & 07777;
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.dev = static_cast<std::uint64_t>(st.st_dev);
  s.ino = static_cast<std::uint64_t>(st.st_ino);
  s.mtime_sec = st.st_mtim.tv_sec;
  s.mtime_nsec = st.st_mtim.tv_nsec;
  s.ctime_sec = st.st_ctim.tv_sec;
  s.ctime_nsec = st.st_ctim.tv_nsec;
  return s;
}

FsOps real_ops;
// Null stands for real_ops, so the layer works before anyone has called set_fs.
std::atomic<FsOps*> current{nullptr};

}  // namespace

// ---- confined roots

struct ConfinedAnchor {
  std::string path;
  // Owned. Operations share the anchor, so the descriptor closes when the last of them lets go,
  // even if the root is replaced or destroyed meanwhile.
  int fd = -1;
  // Device and inode, taken from the descriptor when the root was anchored.
  FileIdentity identity;
  ~ConfinedAnchor() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

// Every open the layer asks of the kernel, for the benchmarks' counts.
std::atomic<std::uint64_t> g_opens{0};
// Counts attempts, failed and repeated ones included, and hands the result through unchanged. The
// counter orders nothing else, so relaxed access is enough.
int counted(int fd) {
  g_opens.fetch_add(1, std::memory_order_relaxed);
  return fd;
}

// Set once the kernel has shown it has no openat2 (or a test asked for the walk).
std::atomic<bool> no_openat2{false};

// Guards the list of roots and the anchor_ of each ConfinedRoot.
std::mutex g_roots_mu;
// Weak, so that the list does not keep a root's descriptor open.
std::vector<std::weak_ptr<const ConfinedAnchor>> g_roots;

// Expects a call that answers a negative number and sets errno on failure; errno is left for the
// caller.
int retry_eintr(const std::function<int()>& f) {
  int r;
  do {
    r = f();
  } while (r < 0 && errno == EINTR);
  return r;
}

// The walk where the kernel has no openat2: every step opened with O_NOFOLLOW.
int walk_beneath(int dirfd, const std::string& rel, int flags, mode_t mode) {
  // The whole path is split and checked before anything is opened: a//b/./c becomes a, b, c.
  std::vector<std::string> names;
  std::size_t i = 0;
  while (i <= rel.size()) {
    std::size_t j = rel.find('/', i);
    if (j == std::string::npos) j = rel.size();
    std::string n = rel.substr(i, j - i);
    i = j + 1;
    if (n.empty() || n == ".") continue;
    // Refused even where it would stay beneath, as in a/../b, because the walk does not track how
    // deep it is.
    if (n == "..") {
      errno = EXDEV;
      return -1;
    }
    names.push_back(std::move(n));
  }
  // The path names the folder itself. The creation flags are taken off, since a folder is not
  // created by opening it.
  if (names.empty()) return retry_eintr([&] { return counted(::openat(dirfd, ".", flags & ~(O_CREAT | O_EXCL), mode)); });
  // Borrowed from the caller at first. Folders opened on the way are closed once the next step has
  // been tried, the caller's own never.
  int cur = dirfd;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const bool last = k + 1 == names.size();
    // For a/b/c, a and b are opened as plain folders and only c with the flags the caller asked
    // for.
    const int f = last ? (flags | O_NOFOLLOW) : (O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int next = retry_eintr([&] { return counted(::openat(cur, names[k].c_str(), f, mode)); });
    // Kept now, because the check and the close below may overwrite errno.
    int err = errno;
    // With O_DIRECTORY a link answers ENOTDIR; it is a link all the same.
    struct stat st;
    if (next < 0 && err == ENOTDIR && ::fstatat(cur, names[k].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode))
      err = ELOOP;
    if (cur != dirfd) ::close(cur);
    if (next < 0) {
      errno = err;
      return -1;
    }
    cur = next;
  }
  return cur;
}

// Beneath an open folder, never through a link: the kernel's openat2 where it has
// it, else the walk. -1 with errno on failure.
int open_raw_beneath(int dirfd, const std::string& rel, int flags, mode_t mode) {
  if (!no_openat2.load(std::memory_order_relaxed)) {
    struct open_how how {};
    how.flags = static_cast<std::uint64_t>(flags);
    // The kernel refuses a nonzero mode when nothing is to be created.
    how.mode = (flags & O_CREAT) ? mode : 0;
    // Refuses a path that leaves the folder and a link at any step, not just the last.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    const char* p = rel.empty() ? "." : rel.c_str();
    int fd = retry_eintr([&] { return counted(static_cast<int>(::syscall(SYS_openat2, dirfd, p, &how, sizeof how))); });
    // EAGAIN: a rename elsewhere crossed the resolution; the walk settles it.
    if (fd >= 0 || (errno != ENOSYS && errno != EAGAIN)) return fd;
    // Remembered for the whole process, so later calls go straight to the walk. EAGAIN is a
    // passing state and is not remembered.
    if (errno == ENOSYS) no_openat2.store(true, std::memory_order_relaxed);
  }
  return walk_beneath(dirfd, rel, flags, mode);
}

// The innermost confined root that `path` lies strictly below.
std::shared_ptr<const ConfinedAnchor> anchor_for(const std::string& path) {
  // The shared pointer returned keeps the root's descriptor open for as long as the caller uses
  // it.
  std::lock_guard lock(g_roots_mu);
  std::shared_ptr<const ConfinedAnchor> best;
  for (const auto& w : g_roots) {
    auto a = w.lock();
    if (!a || path.size() <= a->path.size() || path.compare(0, a->path.size(), a->path) != 0) continue;
    // The match must end at a name's boundary: the root /data/play does not contain /data/player.
    // The second half admits the root "/", which ends in the slash itself.
    if (path[a->path.size()] != '/' && a->path.back() != '/') continue;
    // The longest root wins; between two of the same path, the one registered later.
    if (!best || a->path.size() >= best->path.size()) best = a;
  }
  return best;
}

// Owns one descriptor, or none at -1. Moving leaves -1 behind, so no descriptor is closed twice.
class RawFd {
 public:
  explicit RawFd(int fd = -1) : fd_(fd) {}
  RawFd(RawFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  RawFd& operator=(RawFd&& o) noexcept {
    if (this != &o) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~RawFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// A path below a confined root: its folder, opened component by component from
// the root's descriptor, and its last name. No anchor: the path is not confined.
struct Place {
  // Holding the anchor here keeps the root's descriptor valid while the operation runs.
  std::shared_ptr<const ConfinedAnchor> anchor;
  // Set when the folder was opened for this operation alone; it closes together with the Place.
  RawFd dir;
  int held = -1;     // the folder's descriptor held for the thread's operation
  std::string leaf;  // "." for the root itself
  std::string rel;   // the folder's names beneath the root; empty for the root itself
  // Needs an anchor. With neither a folder of its own nor a held one, the name lies directly in
  // the root.
  int dir_fd() const { return dir.get() >= 0 ? dir.get() : held >= 0 ? held : anchor->fd; }
};

// The folders one operation of this thread has opened (a save, say), each once,
// kept until the outermost HeldFolders ends. A descriptor once opened never follows
// a link swapped in later, so holding it keeps every guard of the walk.
struct HeldFolder {
  std::shared_ptr<const ConfinedAnchor> anchor;
  std::string rel;
  RawFd fd;
};
// How many HeldFolders are alive on this thread; at zero nothing is kept between operations.
thread_local int t_held_depth = 0;
thread_local std::vector<HeldFolder> t_held;

// Compares the anchor itself, not its path, so a root anchored anew does not get descriptors of
// the old one.
int held_folder(const std::shared_ptr<const ConfinedAnchor>& anchor, const std::string& rel) {
  for (const auto& h : t_held)
    if (h.anchor == anchor && h.rel == rel) return h.fd.get();
  return -1;
}

// A folder moved or removed by this thread is resolved afresh: every held folder at
// or below `path` is let go.
void forget_held_below(const std::string& path) {
  if (t_held_depth == 0) return;
  std::erase_if(t_held, [&](const HeldFolder& h) {
    const std::string at = h.anchor->path + "/" + h.rel;
    // Letting go of /r/a also drops /r/a/b, but not /r/ab.
    return at.size() >= path.size() && at.compare(0, path.size(), path) == 0 &&
           (at.size() == path.size() || at[path.size()] == '/');
  });
}

// With the root /r, the path /r/a/b/c.txt gives the folder a/b, opened, and the leaf c.txt,
// untouched. The leaf need not exist, so the same split serves creating and removing.
Result<Place> place_of(const std::string& path) {
  Place p;
  p.anchor = anchor_for(path);
  // An empty Place is a success: the caller goes on with the whole path.
  if (!p.anchor) return p;
  std::vector<std::string> parts;
  std::size_t i = p.anchor->path.size();
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string comp = path.substr(i, j - i);
    i = j + 1;
    if (comp.empty() || comp == ".") continue;
    // The names are joined and opened as one, so a step upwards is refused before the kernel sees
    // it.
    if (comp == "..") return sys_error(EXDEV);
    parts.push_back(std::move(comp));
  }
  // The path was the root followed by slashes or dots, so it means the root itself.
  if (parts.empty()) {
    p.leaf = ".";
    return p;
  }
  p.leaf = parts.back();
  parts.pop_back();
  if (parts.empty()) return p;
  std::string rel = parts.front();
  for (std::size_t k = 1; k < parts.size(); ++k) rel += "/" + parts[k];
  if (t_held_depth > 0) {
    if (int fd = held_folder(p.anchor, rel); fd >= 0) {
      p.held = fd;
      p.rel = std::move(rel);
      return p;
    }
  }
  int fd = open_raw_beneath(p.anchor->fd, rel, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return sys_error(errno);
  if (t_held_depth > 0) {
    // The list now owns the descriptor and the Place only borrows it; outside a HeldFolders the
    // Place owns it.
    t_held.push_back(HeldFolder{p.anchor, rel, RawFd(fd)});
    p.held = fd;
  } else {
    p.dir = RawFd(fd);
  }
  p.rel = std::move(rel);
  return p;
}

// The folder at `p` itself (its leaf a folder beneath p's folder), held when the
// thread holds folders: its descriptor and whether the caller must close it.
std::pair<int, bool> folder_at(const Place& p) {
  // A failed open comes back as -1 with errno set, so callers test the descriptor first.
  if (p.leaf == ".") {
    // The root's own descriptor is lent out, so the caller must not close it.
    if (t_held_depth > 0) return {p.anchor->fd, false};
    return {counted(::openat(p.anchor->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), true};
  }
  const std::string rel = p.rel.empty() ? p.leaf : p.rel + "/" + p.leaf;
  if (t_held_depth > 0)
    if (int fd = held_folder(p.anchor, rel); fd >= 0) return {fd, false};
  // The leaf may have become a link since it was last looked at; O_NOFOLLOW refuses it.
  int fd = counted(::openat(p.dir_fd(), p.leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd < 0 || t_held_depth == 0) return {fd, true};
  t_held.push_back(HeldFolder{p.anchor, rel, RawFd(fd)});
  return {fd, false};
}

// What a listing does with an entry whose details cannot be read: list_dir fails as a whole,
// list_dir_fd lists it with a default FileStat.
enum class Unexaminable { Fail, ListUnknown };

// Reads and closes `d`. An entry gone since the folder was read is skipped.
Result<std::vector<DirEntryInfo>> read_entries(DIR* d, Unexaminable unexaminable) {
  std::vector<DirEntryInfo> out;
  const int dfd = ::dirfd(d);
  for (;;) {
    // readdir answers null both at the end and on an error; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    struct dirent* e = ::readdir(d);
    if (!e) {
      // Taken before closedir, which may overwrite it.
      int err = errno;
      ::closedir(d);
      if (err != 0) return sys_error(err);
      return out;
    }
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // Examined relative to the folder being read, so a rename of that folder meanwhile does not
    // matter. A link is described as itself.
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      int err = errno;
      if (err == ENOENT) continue;
      if (unexaminable == Unexaminable::ListUnknown) {
        // Listed as what it is not known to be.
        out.push_back(DirEntryInfo{std::move(name), FileStat{}});
        continue;
      }
      ::closedir(d);
      return sys_error(err);
    }
    out.push_back(DirEntryInfo{std::move(name), from_stat(st)});
  }
}

// Callers add O_CLOEXEC.
int flags_for(OpenMode mode) {
  switch (mode) {
    // Never waits on a fifo or device that sits where a file was expected.
    case OpenMode::ReadOnly: return O_RDONLY | O_NONBLOCK;
    case OpenMode::ReadNoFollow: return O_RDONLY | O_NOFOLLOW | O_NONBLOCK;
    // Fails if the name is already taken, so an existing file is never written over by this mode.
    case OpenMode::CreateNew: return O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
    case OpenMode::WriteExisting: return O_WRONLY;
    // Creates the file if needed but does not truncate it, so opening it for the lock leaves its
    // content alone.
    case OpenMode::LockFile: return O_RDWR | O_CREAT | O_NOFOLLOW;
    case OpenMode::Path: return O_PATH | O_NOFOLLOW;
    // Never waits on a fifo that sits where the file was.
    case OpenMode::RewriteNoFollow: return O_WRONLY | O_NOFOLLOW | O_NONBLOCK;
    case OpenMode::Directory: return O_RDONLY | O_DIRECTORY;
  }
  return O_RDONLY;
}

}  // namespace

// Trailing slashes go, since anchor_for compares paths as text; a lone "/" stays.
ConfinedRoot::ConfinedRoot(std::string path) : path_(std::move(path)) {
  while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
}

// Takes the root off the list, along with entries that have expired. An operation already under
// way keeps its anchor until it ends.
ConfinedRoot::~ConfinedRoot() {
  std::lock_guard lock(g_roots_mu);
  std::erase_if(g_roots, [&](const auto& w) {
    auto a = w.lock();
    return !a || a == anchor_;
  });
}

// Takes over the folder's descriptor and makes it the root. Calling it again replaces the former
// anchor under the lock, so lookups find either the old or the new one.
Status ConfinedRoot::anchor(Fd folder) {
  if (has_nul(path_)) return nul_error();
  struct stat st;
  // Asks the open descriptor, not the path, so type and identity belong to the very folder that is
  // kept.
  if (::fstat(folder.get(), &st) != 0) return sys_error(errno);
  if (!S_ISDIR(st.st_mode)) return sys_error(ENOTDIR);
  auto a = std::make_shared<ConfinedAnchor>();
  a->path = path_;
  // Released only after the checks; on an earlier return the descriptor is still the Fd's.
  a->fd = folder.release();
  a->identity = FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  std::shared_ptr<const ConfinedAnchor> shared = a;
  std::lock_guard lock(g_roots_mu);
  std::erase_if(g_roots, [&](const auto& w) {
    auto old = w.lock();
    return !old || old == anchor_;
  });
  g_roots.push_back(shared);
  anchor_ = std::move(shared);
  return ok_status();
}

std::optional<FileIdentity> ConfinedRoot::identity() const {
  std::lock_guard lock(g_roots_mu);
  if (!anchor_) return std::nullopt;
  return anchor_->identity;
}

Result<std::shared_ptr<ConfinedRoot>> confine_below(const std::string& root) {
  if (has_nul(root)) return nul_error();
  auto confined = std::make_shared<ConfinedRoot>(root);
  const std::string& path = confined->path();
  // Its last name beneath its parent, as every folder of the program's own is opened.
  const std::size_t slash = path.find_last_of('/');
  const bool top = slash == std::string::npos || path == "/";
  // For /a/b the parent is /a and the name b; for /b it is "/". A path without a slash, or "/"
  // itself, is opened whole.
  const std::string parent = top ? path : (slash == 0 ? "/" : path.substr(0, slash));
  std::vector<std::string> names;
  if (!top) names.push_back(path.substr(slash + 1));
  // The folder must exist, nothing is created here. The parent is opened through fs(), so an
  // enclosing confined root applies to it as well.
  VTRY(confined->anchor(VTRY(open_folder_beneath(parent, names, false))));
  return confined;
}

const char* fs_op_name(FsOp op) {
  static const char* names[] = {"lstat", "stat", "fstat", "open", "read", "write", "fsync",
                                "close", "fchmod", "rename", "link", "unlink", "mkdir",
                                "fsync_dir", "list_dir", "flock", "realpath", "sleep",
                                "truncate", "open_beneath", "mkdir_at", "rename_at", "unlink_at",
                                "stat_at", "list_dir_fd", "birth_time"};
  // The operation's number is the index, so the table must keep the order of FsOp.
  return names[static_cast<int>(op)];
}

FsOps& fs() {
  FsOps* p = current.load(std::memory_order_acquire);
  return p ? *p : real_ops;
}

// Answers the former layer so that the caller can put it back; null returns to the real one. The
// layer is not owned here and must outlive its use.
FsOps* set_fs(FsOps* ops) { return current.exchange(ops, std::memory_order_acq_rel); }

Result<FileStat> FsOps::lstat(const std::string& path) {
  if (has_nul(path)) return nul_error();
  Place p = VTRY(place_of(path));
  struct stat st;
  // The link itself is examined in either case; confinement concerns the folders before it.
  int rc = p.anchor ? ::fstatat(p.dir_fd(), p.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) : ::lstat(path.c_str(), &st);
  if (rc != 0) return sys_error(errno);
  return from_stat(st);
}

Result<FileStat> FsOps::stat(const std::string& path) {
  if (has_nul(path)) return nul_error();
  Place p = VTRY(place_of(path));
  struct stat st;
  // Below a confined root no link is followed, the last one neither.
  int rc = p.anchor ? ::fstatat(p.dir_fd(), p.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) : ::stat(path.c_str(), &st);
  if (rc != 0) return sys_error(errno);
  // The lookup described the link itself, so it is reported as an error rather than as its target.
  if (p.anchor && S_ISLNK(st.st_mode)) return sys_error(ELOOP);
  return from_stat(st);
}

// Looks the path up whole, links followed, without going through a confined root.
Result<std::int64_t> FsOps::birth_time(const std::string& path) {
  if (has_nul(path)) return nul_error();
  struct statx sx{};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) != 0) return sys_error(errno);
  // The call can succeed without a birth time; the mask says whether the file system gave one.
  if (!(sx.stx_mask & STATX_BTIME)) return sys_error(ENOTSUP);
  return static_cast<std::int64_t>(sx.stx_btime.tv_sec);
}

Result<FileStat> FsOps::fstat(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return sys_error(errno);
  return from_stat(st);
}

Result<int> FsOps::open(const std::string& path, OpenMode mode, mode_t create_mode) {
  if (has_nul(path)) return nul_error();
  int flags = O_CLOEXEC | flags_for(mode);
  Place p = VTRY(place_of(path));
  // Below a root even modes that would follow a final link, such as ReadOnly, refuse it.
  if (p.anchor) flags |= O_NOFOLLOW;
  int fd;
  do {
    fd = counted(p.anchor ? ::openat(p.dir_fd(), p.leaf.c_str(), flags, create_mode) : ::open(path.c_str(), flags, create_mode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return sys_error(errno);
  return fd;
}

// May deliver fewer bytes than asked for; zero means the end of the file.
Result<std::size_t> FsOps::read(int fd, char* buf, std::size_t len) {
  for (;;) {
    ssize_t n = ::read(fd, buf, len);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return sys_error(errno);
  }
}

// May write only part of the buffer; the count tells the caller where to go on.
Result<std::size_t> FsOps::write(int fd, const char* buf, std::size_t len) {
  for (;;) {
    ssize_t n = ::write(fd, buf, len);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return sys_error(errno);
  }
}

Status FsOps::fsync(int fd) {
  if (::fsync(fd) != 0) return sys_error(errno);
  return ok_status();
}

Status FsOps::fdatasync(int fd) {
  if (::fdatasync(fd) != 0) return sys_error(errno);
  return ok_status();
}

Status FsOps::ftruncate(int fd, std::uint64_t length) {
  int rc;
  do {
    rc = ::ftruncate(fd, static_cast<off_t>(length));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return sys_error(errno);
  return ok_status();
}

Status FsOps::close(int fd) {
  // On Linux an interrupted close has already given up the descriptor. Closing again could hit one
  // another thread has just been given.
  if (::close(fd) != 0 && errno != EINTR) return sys_error(errno);
  return ok_status();
}

Status FsOps::fchmod(int fd, mode_t mode) {
  if (::fchmod(fd, mode) != 0) return sys_error(errno);
  return ok_status();
}

Status FsOps::rename(const std::string& from, const std::string& to, RenameMode mode) {
  if (has_nul(from) || has_nul(to)) return nul_error();
  unsigned flags = 0;
  if (mode == RenameMode::NoReplace) flags = RENAME_NOREPLACE;
  if (mode == RenameMode::Exchange) flags = RENAME_EXCHANGE;
  // Both names are dropped before they are resolved, so neither side uses a folder held from
  // before the move; in an exchange both of them move.
  forget_held_below(from);
  forget_held_below(to);
  Place a = VTRY(place_of(from));
  Place b = VTRY(place_of(to));
  int rc;
  if (a.anchor || b.anchor) {
    // Either side may lie outside any root; it then keeps its full path, resolved in the ordinary
    // way.
    int fa = a.anchor ? a.dir_fd() : AT_FDCWD, fb = b.anchor ? b.dir_fd() : AT_FDCWD;
    const char* na = a.anchor ? a.leaf.c_str() : from.c_str();
    const char* nb = b.anchor ? b.leaf.c_str() : to.c_str();
    rc = ::renameat2(fa, na, fb, nb, flags);
    // Without renameat2's flags (some file systems) a plain replace still goes through the folders.
    if (rc != 0 && errno == EINVAL && flags == 0) rc = ::renameat(fa, na, fb, nb);
  } else {
    rc = flags ? ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) : ::rename(from.c_str(), to.c_str());
  }
  if (rc != 0) return sys_error(errno);
  return ok_status();
}

Status FsOps::link(const std::string& from, const std::string& to) {
  if (has_nul(from) || has_nul(to)) return nul_error();
  Place a = VTRY(place_of(from));
  Place b = VTRY(place_of(to));
  // Without flags linkat gives the new name to a link itself, not to its target.
  int rc = ::linkat(a.anchor ? a.dir_fd() : AT_FDCWD, a.anchor ? a.leaf.c_str() : from.c_str(),
                    b.anchor ? b.dir_fd() : AT_FDCWD, b.anchor ? b.leaf.c_str() : to.c_str(), 0);
  if (rc != 0) return sys_error(errno);
  return ok_status();
}

Status FsOps::unlink(const std::string& path) {
  if (has_nul(path)) return nul_error();
  Place p = VTRY(place_of(path));
  // Removes files and links; a folder is refused and goes through unlink_at.
  int rc = p.anchor ? ::unlinkat(p.dir_fd(), p.leaf.c_str(), 0) : ::unlink(path.c_str());
  if (rc != 0) return sys_error(errno);
  return ok_status();
}

// Makes one level only; the parent must exist and an existing name is an error. The process's
// umask narrows 0755.
Status FsOps::mkdir(const std::string& path) {
  if (has_nul(path)) return nul_error();
  Place p = VTRY(place_of(path));
  int rc = p.anchor ? ::mkdirat(p.dir_fd(), p.leaf.c_str(), 0755) : ::mkdir(path.c_str(), 0755);
  if (rc != 0) return sys_error(errno);
  return ok_status();
}

Status FsOps::fsync_dir(const std::string& path) {
  if (has_nul(path)) return nul_error();
  Place p = VTRY(place_of(path));
  auto [fd, own] = p.anchor ? folder_at(p) : std::pair<int, bool>{counted(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), true};
  if (fd < 0) return sys_error(errno);
  int rc = ::fsync(fd);
  // Saved because the close may overwrite errno.
  int err = errno;
  if (own) ::close(fd);
  // Some file systems cannot flush a folder; the rename itself stands.
  if (rc != 0 && err != EINVAL && err != EROFS) return sys_error(err);
  return ok_status();
}

Result<std::vector<DirEntryInfo>> FsOps::list_dir(const std::string& path) {
  if (has_nul(path)) return nul_error();
  Place p = VTRY(place_of(path));
  DIR* d = nullptr;
  if (p.anchor) {
    auto [at, own] = folder_at(p);
    if (at < 0) return sys_error(errno);
    // A held folder is listed through a second descriptor of its own, read from the start.
    int fd = own ? at : ::fcntl(at, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return sys_error(errno);
    // The duplicate shares its reading position with the held descriptor, so without this a second
    // listing would start where the first one ended.
    if (!own && ::lseek(fd, 0, SEEK_SET) < 0) {
      int err = errno;
      ::close(fd);
      return sys_error(err);
    }
    // From here the stream owns the descriptor, and read_entries closes both together.
    d = ::fdopendir(fd);
    if (!d) {
      int err = errno;
      ::close(fd);
      return sys_error(err);
    }
  } else {
    g_opens.fetch_add(1, std::memory_order_relaxed);
    d = ::opendir(path.c_str());
  }
  if (!d) return sys_error(errno);
  return read_entries(d, Unexaminable::Fail);
}

Status FsOps::flock(int fd, bool exclusive) {
  for (;;) {
    // Does not wait: a lock held elsewhere comes back as an error at once.
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return ok_status();
    if (errno != EINTR) return sys_error(errno);
  }
}

Status FsOps::unlock(int fd) {
  if (::flock(fd, LOCK_UN) != 0) return sys_error(errno);
  return ok_status();
}

// Resolves links over the whole path, confined or not; each part must exist.
Result<std::string> FsOps::realpath(const std::string& path) {
  if (has_nul(path)) return nul_error();
  char* r = ::realpath(path.c_str(), nullptr);
  if (!r) return sys_error(errno);
  std::string s(r);
  // The resolved text was allocated by the C library, which leaves freeing it to the caller.
  std::free(r);
  return s;
}

std::uint64_t opens_so_far() { return g_opens.load(std::memory_order_relaxed); }

// False forces the walk. True lets the next call try openat2 again, which turns itself off if the
// kernel lacks it.
void use_openat2(bool use) { no_openat2.store(!use, std::memory_order_relaxed); }

Result<int> FsOps::open_beneath(int dirfd, const std::string& rel, OpenMode mode, mode_t create_mode) {
  if (has_nul(rel)) return nul_error();
  // The walk skips empty names and would take /a for a beneath the folder, so an absolute path is
  // turned away for both ways of opening.
  if (!rel.empty() && rel[0] == '/') return sys_error(EXDEV);
  int fd = open_raw_beneath(dirfd, rel, O_CLOEXEC | flags_for(mode), create_mode);
  if (fd < 0) return sys_error(errno);
  return fd;
}

Status FsOps::mkdir_at(int dirfd, const std::string& name) {
  if (has_nul(name)) return nul_error();
  if (::mkdirat(dirfd, name.c_str(), 0755) != 0) return sys_error(errno);
  return ok_status();
}

Status FsOps::rename_at(int dirfd, const std::string& from, const std::string& to, RenameMode mode) {
  if (has_nul(from) || has_nul(to)) return nul_error();
  // Which held folder the names lie in is not known here: all are resolved afresh.
  if (t_held_depth > 0) t_held.clear();
  unsigned flags = 0;
  if (mode == RenameMode::NoReplace) flags = RENAME_NOREPLACE;
  if (mode == RenameMode::Exchange) flags = RENAME_EXCHANGE;
  if (::renameat2(dirfd, from.c_str(), dirfd, to.c_str(), flags) != 0) return sys_error(errno);
  return ok_status();
}

Status FsOps::unlink_at(int dirfd, const std::string& name, bool folder) {
  if (has_nul(name)) return nul_error();
  // Only removing a folder can leave a held descriptor pointing at something gone; removing a file
  // drops nothing.
  if (folder && t_held_depth > 0) t_held.clear();
  if (::unlinkat(dirfd, name.c_str(), folder ? AT_REMOVEDIR : 0) != 0) return sys_error(errno);
  return ok_status();
}

Result<FileStat> FsOps::stat_at(int dirfd, const std::string& name) {
  if (has_nul(name)) return nul_error();
  struct stat st;
  if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return sys_error(errno);
  return from_stat(st);
}

Result<std::vector<DirEntryInfo>> FsOps::list_dir_fd(int dirfd) {
  // A descriptor of its own, so closing the listing leaves the caller's open.
  int own = counted(::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (own < 0) return sys_error(errno);
  DIR* d = ::fdopendir(own);
  if (!d) {
    int err = errno;
    ::close(own);
    return sys_error(err);
  }
  return read_entries(d, Unexaminable::ListUnknown);
}

std::int64_t FsOps::system_now_ns() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t FsOps::steady_now_ms() {
  using namespace std::chrono;
  // Counts from an arbitrary start and does not jump when the system time is set, so it suits
  // measuring spans.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void FsOps::sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Goes through fs(), so a replaced layer is asked too. For a link it is the link's own identity.
Result<FileIdentity> file_identity(const std::string& path) {
  auto st = VTRY(fs().lstat(path));
  return FileIdentity{st.dev, st.ino};
}

std::string identity_text(const FileIdentity& id) {
  // Two numbers of up to 16 hex digits, the dash and the end mark make 34. Device 2049 with inode
  // 255 reads 801-ff.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%llx-%llx", static_cast<unsigned long long>(id.device),
                static_cast<unsigned long long>(id.inode));
  return buf;
}

HeldFolders::HeldFolders() { ++t_held_depth; }

// An inner scope leaves the folders for the outer one; the last to end closes them all. A scope
// must end on the thread that began it.
HeldFolders::~HeldFolders() {
  if (--t_held_depth == 0) t_held.clear();
}

// Lets the thread's later operations below this path use a folder that is already open. Outside a
// HeldFolders, for a path below no root, for the root itself or for a folder already held, nothing
// is taken over.
void hold_folder(const std::string& path, Fd folder) {
  if (t_held_depth == 0 || !folder.valid()) return;
  auto anchor = anchor_for(path);
  if (!anchor) return;
  std::string rel = path.substr(anchor->path.size());
  while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
  if (rel.empty() || held_folder(anchor, rel) >= 0) return;
  t_held.push_back(HeldFolder{std::move(anchor), std::move(rel), RawFd(folder.release())});
}

Result<Fd> folder_beneath(int dirfd, const std::string& name, bool create) {
  auto next = fs().open_beneath(dirfd, name, OpenMode::Directory);
  if (create && !next.ok() && next.error().code == ENOENT) {
    auto made = fs().mkdir_at(dirfd, name);
    // Someone else may have made the folder in between; that is as good as having made it here.
    if (!made.ok() && made.error().code != EEXIST) return made.take_error();
    // Flushes the parent so that the new name survives a crash; a failure here does not stop the
    // descent.
    if (made.ok()) (void)fs().fsync(dirfd);
    // Opened again by the same guarded way, so a link put in the folder's place is refused.
    next = fs().open_beneath(dirfd, name, OpenMode::Directory);
  }
  if (!next.ok()) return next.take_error();
  return Fd(*next);
}

// Tries the whole path in one open and goes name by name only if something is missing and may be
// created. With a present and b and c missing, a is opened, then b and c are made in turn.
Result<Fd> descend_beneath(Fd from, const std::vector<std::string>& names, bool create) {
  if (names.empty()) return Result<Fd>(std::move(from));
  std::string whole;
  for (const auto& n : names) whole += (whole.empty() ? "" : "/") + n;
  auto at_once = fs().open_beneath(from.get(), whole, OpenMode::Directory);
  if (at_once.ok()) return Fd(*at_once);
  // Errors other than a missing name, such as a link on the way, are final; creating would not
  // help.
  if (!create || at_once.error().code != ENOENT) return at_once.take_error();
  Fd cur = std::move(from);
  for (const auto& name : names) cur = VTRY(folder_beneath(cur.get(), name, true));
  return cur;
}

// The base is opened as an ordinary path and must exist; the names below it are never followed
// through a link.
Result<Fd> open_folder_beneath(const std::string& base, const std::vector<std::string>& names, bool create) {
  auto opened = fs().open(base, OpenMode::Directory);
  if (!opened.ok()) return opened.take_error();
  return descend_beneath(Fd(*opened), names, create);
}

}  // namespace vorlandine
