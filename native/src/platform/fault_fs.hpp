/*
 * The file operations overridden here describe themselves in an FsCall, pass it to ask, and return
 * the hook's error without touching the file system, or forward to the same FsOps method when the
 * hook gives none. Closing and sleeping depart from this: a close takes place even when an error
 * is answered, and a sleep ignores the answer. With the fake clock on, sleep_ms and steady_now_ms
 * share now_ms instead of real time. FsOps::unlock and FsOps::system_now_ns have no override here,
 * so the hook does not hear of them.
 */
#pragma once
// A file layer that asks a hook before every operation: the hook may answer an
// error in the operation's place, run outside work in between, or end the process.

#include <functional>
#include <optional>
#include <string>

#include "platform/fs_ops.hpp"

namespace vorlandine {

// What the hook is told. Buffers, lengths, permissions and open modes are not passed on, so a hook
// cannot tell a creating open from a reading one.
struct FsCall {
  FsOp op;
  // For the operations relative to a folder it is the name beneath that folder, and for a sleep
  // the milliseconds as text.
  std::string path;   // first path, empty for descriptor operations
  std::string path2;  // second path of rename and link
  // Stays -1 for operations named by path alone; for those relative to a folder it is the folder's
  // descriptor.
  int fd = -1;
  RenameMode mode = RenameMode::Replace;  // of a rename
};

class HookedFs : public FsOps {
 public:
  using Hook = std::function<std::optional<IoError>(const FsCall&)>;
  // An empty hook is allowed: every operation is then forwarded.
  explicit HookedFs(Hook hook) : hook_(std::move(hook)) {}

  // The pattern for the overrides below: an answered error becomes the result, and the real call
  // is never made.
  Result<FileStat> lstat(const std::string& p) override {
    if (auto e = ask({FsOp::Lstat, p, {}})) return *e;
    return FsOps::lstat(p);
  }
  Result<FileStat> stat(const std::string& p) override {
    if (auto e = ask({FsOp::Stat, p, {}})) return *e;
    return FsOps::stat(p);
  }
  Result<FileStat> fstat(int fd) override {
    if (auto e = ask({FsOp::Fstat, {}, {}, fd})) return *e;
    return FsOps::fstat(fd);
  }
  Result<std::int64_t> birth_time(const std::string& p) override {
    if (auto e = ask({FsOp::BirthTime, p, {}})) return *e;
    return FsOps::birth_time(p);
  }
  Result<int> open(const std::string& p, OpenMode m, mode_t cm) override {
    if (auto e = ask({FsOp::Open, p, {}})) return *e;
    return FsOps::open(p, m, cm);
  }
  Result<std::size_t> read(int fd, char* b, std::size_t n) override {
    if (auto e = ask({FsOp::Read, {}, {}, fd})) return *e;
    return FsOps::read(fd, b, n);
  }
  Result<std::size_t> write(int fd, const char* b, std::size_t n) override {
    if (auto e = ask({FsOp::Write, {}, {}, fd})) return *e;
    return FsOps::write(fd, b, n);
  }
  Status fsync(int fd) override {
    if (auto e = ask({FsOp::Fsync, {}, {}, fd})) return *e;
    return FsOps::fsync(fd);
  }
  // A flush to the fault layer, whichever kind.
  Status fdatasync(int fd) override {
    // Reported as Fsync, so a hook that counts or fails flushes covers this call without a case of
    // its own.
    if (auto e = ask({FsOp::Fsync, {}, {}, fd})) return *e;
    return FsOps::fdatasync(fd);
  }
  Status ftruncate(int fd, std::uint64_t length) override {
    if (auto e = ask({FsOp::Truncate, {}, {}, fd})) return *e;
    return FsOps::ftruncate(fd, length);
  }
  Status close(int fd) override {
    // Without the real close a hook that fails closes would leak one descriptor a time.
    if (auto e = ask({FsOp::Close, {}, {}, fd})) {
      (void)FsOps::close(fd);  // the descriptor is gone either way
      return *e;
    }
    return FsOps::close(fd);
  }
  Status fchmod(int fd, mode_t m) override {
    if (auto e = ask({FsOp::Fchmod, {}, {}, fd})) return *e;
    return FsOps::fchmod(fd, m);
  }
  Status rename(const std::string& a, const std::string& b, RenameMode m) override {
    // The -1 fills the descriptor's place so that the mode can follow it by position.
    if (auto e = ask({FsOp::Rename, a, b, -1, m})) return *e;
    return FsOps::rename(a, b, m);
  }
  Status link(const std::string& a, const std::string& b) override {
    if (auto e = ask({FsOp::Link, a, b})) return *e;
    return FsOps::link(a, b);
  }
  Status unlink(const std::string& p) override {
    if (auto e = ask({FsOp::Unlink, p, {}})) return *e;
    return FsOps::unlink(p);
  }
  Status mkdir(const std::string& p) override {
    if (auto e = ask({FsOp::Mkdir, p, {}})) return *e;
    return FsOps::mkdir(p);
  }
  Status fsync_dir(const std::string& p) override {
    if (auto e = ask({FsOp::FsyncDir, p, {}})) return *e;
    return FsOps::fsync_dir(p);
  }
  Result<std::vector<DirEntryInfo>> list_dir(const std::string& p) override {
    if (auto e = ask({FsOp::ListDir, p, {}})) return *e;
    return FsOps::list_dir(p);
  }
  // The hook is not told whether the lock is exclusive or shared.
  Status flock(int fd, bool ex) override {
    if (auto e = ask({FsOp::Flock, {}, {}, fd})) return *e;
    return FsOps::flock(fd, ex);
  }
  Result<std::string> realpath(const std::string& p) override {
    if (auto e = ask({FsOp::Realpath, p, {}})) return *e;
    return FsOps::realpath(p);
  }
  Result<int> open_beneath(int dfd, const std::string& rel, OpenMode m, mode_t cm) override {
    // The hook sees the relative path together with the folder's descriptor, not a full path.
    if (auto e = ask({FsOp::OpenBeneath, rel, {}, dfd})) return *e;
    return FsOps::open_beneath(dfd, rel, m, cm);
  }
  Status mkdir_at(int dfd, const std::string& n) override {
    if (auto e = ask({FsOp::MkdirAt, n, {}, dfd})) return *e;
    return FsOps::mkdir_at(dfd, n);
  }
  Status rename_at(int dfd, const std::string& a, const std::string& b, RenameMode m) override {
    if (auto e = ask({FsOp::RenameAt, a, b, dfd, m})) return *e;
    return FsOps::rename_at(dfd, a, b, m);
  }
  Status unlink_at(int dfd, const std::string& n, bool folder) override {
    if (auto e = ask({FsOp::UnlinkAt, n, {}, dfd})) return *e;
    return FsOps::unlink_at(dfd, n, folder);
  }
  Result<FileStat> stat_at(int dfd, const std::string& n) override {
    if (auto e = ask({FsOp::StatAt, n, {}, dfd})) return *e;
    return FsOps::stat_at(dfd, n);
  }
  Result<std::vector<DirEntryInfo>> list_dir_fd(int dfd) override {
    if (auto e = ask({FsOp::ListDirFd, {}, {}, dfd})) return *e;
    return FsOps::list_dir_fd(dfd);
  }
  // Nothing can be returned from here, so an error from the hook is dropped; its other effects
  // still happen.
  void sleep_ms(int ms) override {
    (void)ask({FsOp::Sleep, std::to_string(ms), {}});
    if (fake_clock) {
      // From 1,000,000 a sleep of 250 makes the next steady_now_ms answer 1,000,250, without any
      // waiting.
      now_ms += ms;
      return;
    }
    FsOps::sleep_ms(ms);
  }
  std::int64_t steady_now_ms() override { return fake_clock ? now_ms : FsOps::steady_now_ms(); }

  // With a fake clock, sleeps advance time at once.
  bool fake_clock = false;
  // Used only while fake_clock is set; public, so a test can also move time on by itself.
  std::int64_t now_ms = 1'000'000;

 private:
  // Runs the hook on the calling thread, before the operation. None means go ahead.
  std::optional<IoError> ask(FsCall c) { return hook_ ? hook_(c) : std::nullopt; }
  Hook hook_;
};

}  // namespace vorlandine
