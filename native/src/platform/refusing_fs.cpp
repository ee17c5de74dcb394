/*
 * Puts a check in front of the real file operations: a write at or beneath a listed folder answers
 * a chosen error, and other calls pass on to `FsOps`. Calls relative to a descriptor first look up
 * the path that descriptor names, so both forms end in the same test in `refusal`. The folder list
 * and the error code change together under the mutex `refusal` also takes, so a check never sees a
 * new list with an old code.
 */
#include "platform/refusing_fs.hpp"

#include <unistd.h>

#include <climits>

namespace vorlandine {
namespace {

// A mode not listed as reading counts as writing, so a mode added to the enum later is refused
// until it is named here.
bool writes(OpenMode mode) {
  switch (mode) {
    case OpenMode::ReadOnly:
    case OpenMode::ReadNoFollow:
    case OpenMode::Path:
    case OpenMode::Directory:
      return false;
    default:
      return true;
  }
}

bool beneath(const std::string& path, const std::string& folder) {
  if (path.compare(0, folder.size(), folder) != 0) return false;
  // The prefix must end at a path boundary: for `/t/Plays`, `/t/Plays/a` and the folder itself
  // match, but `/t/Plays Elsewhere` does not. A folder that ends in a slash, such as `/`, has its
  // boundary already. `back()` needs a folder that is not empty, which `refusal` checks first.
  return path.size() == folder.size() || path[folder.size()] == '/' || folder.back() == '/';
}

// The folder an open descriptor names; empty when the system cannot say.
std::string path_of_fd(int fd) {
  char buf[PATH_MAX];
  // readlink writes no terminating null, so the string is built from the returned length.
  ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, std::size_t(n)) : std::string();
}

}  // namespace

void RefusingFs::refuse(std::vector<std::string> folders, int code) {
  std::lock_guard lock(mu_);
  folders_ = std::move(folders);
  code_ = code;
}

std::optional<IoError> RefusingFs::refusal(const std::string& path) const {
  std::lock_guard lock(mu_);
  for (const auto& f : folders_)
    if (!f.empty() && beneath(path, f)) return sys_error(code_);
  return std::nullopt;
}

std::optional<IoError> RefusingFs::refusal_at(int dirfd, const std::string& rel) const {
  const std::string dir = path_of_fd(dirfd);
  // Without a name for the descriptor nothing can be matched, and the call goes on to the real
  // operation.
  if (dir.empty()) return std::nullopt;
  return refusal(rel.empty() || rel == "." ? dir : dir + "/" + rel);
}

Result<int> RefusingFs::open(const std::string& path, OpenMode mode, mode_t create_mode) {
  if (writes(mode))
    if (auto e = refusal(path)) return *e;
  return FsOps::open(path, mode, create_mode);
}

Result<int> RefusingFs::open_beneath(int dirfd, const std::string& rel, OpenMode mode, mode_t create_mode) {
  if (writes(mode))
    if (auto e = refusal_at(dirfd, rel)) return *e;
  return FsOps::open_beneath(dirfd, rel, mode, create_mode);
}

Status RefusingFs::fchmod(int fd, mode_t mode) {
  if (auto e = refusal(path_of_fd(fd))) return *e;
  return FsOps::fchmod(fd, mode);
}

Status RefusingFs::rename(const std::string& from, const std::string& to, RenameMode mode) {
  // A rename changes the folder it leaves as well as the one it enters, so either end can refuse
  // it.
  if (auto e = refusal(from)) return *e;
  if (auto e = refusal(to)) return *e;
  return FsOps::rename(from, to, mode);
}

Status RefusingFs::link(const std::string& from, const std::string& to) {
  // Only the new name is checked, because a link leaves the folder of `from` unchanged.
  if (auto e = refusal(to)) return *e;
  return FsOps::link(from, to);
}

Status RefusingFs::unlink(const std::string& path) {
  if (auto e = refusal(path)) return *e;
  return FsOps::unlink(path);
}

Status RefusingFs::mkdir(const std::string& path) {
  if (auto e = refusal(path)) return *e;
  return FsOps::mkdir(path);
}

Status RefusingFs::mkdir_at(int dirfd, const std::string& name) {
  if (auto e = refusal_at(dirfd, name)) return *e;
  return FsOps::mkdir_at(dirfd, name);
}

Status RefusingFs::rename_at(int dirfd, const std::string& from, const std::string& to, RenameMode mode) {
  if (auto e = refusal_at(dirfd, from)) return *e;
  if (auto e = refusal_at(dirfd, to)) return *e;
  return FsOps::rename_at(dirfd, from, to, mode);
}

Status RefusingFs::unlink_at(int dirfd, const std::string& name, bool folder) {
  if (auto e = refusal_at(dirfd, name)) return *e;
  return FsOps::unlink_at(dirfd, name, folder);
}

void refuse_writes_beneath(std::vector<std::string> folders, int code) {
  static RefusingFs layer;
  const bool any = !folders.empty();
  layer.refuse(std::move(folders), code);
  // The layer lives for the whole run, so a call already inside it finishes safely.
  set_fs(any ? &layer : nullptr);
}

}  // namespace vorlandine
