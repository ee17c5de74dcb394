#pragma once
// Primitive file operations of the engine: short retries while another program
// holds a file, the replace that keeps the old file aside, the journal's own files.

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

#include "platform/fs_ops.hpp"

namespace vorlandine::vault {

// Access denied, sharing and lock violations pass; everything else is answered at once.
bool is_passing_error(const IoError& e);
bool is_sharing_error(const IoError& e);

// Runs op until it succeeds, fails with an error that does not pass, or 2 s have gone:
// sleeps 10 ms, then twice the previous sleep, at most 250 ms.
template <class T>
Result<T> with_retries(const std::function<Result<T>()>& op,
                       const std::function<bool(const IoError&)>& passing) {
  std::int64_t deadline = fs().steady_now_ms() + 2000;
  int delay = 10;
  for (;;) {
    Result<T> r = op();
    if (r.ok() || !passing(r.error()) || fs().steady_now_ms() >= deadline) return r;
    fs().sleep_ms(delay);
    delay = std::min(delay * 2, 250);
  }
}

Status move_file_retrying(const std::string& from, const std::string& to, bool replace);
Result<std::string> aside_path(const std::string& path);
// flush_target false: the caller already flushed the replacement's bytes.
// folder_flushed: where the flush of the target's folder after the swap is answered;
// without it a failed one is dropped, since the swap stood either way.
Status replace_keeping_aside(const std::string& replacement, const std::string& target,
                             bool flush_target = true, Status* folder_flushed = nullptr);
Status restore_aside(const std::string& replacement, const std::string& target);
Result<Fd> open_retrying(const std::string& path);
Status flush_and_close(Fd fd);
// The most a document may hold; the engine reads nothing larger.
inline constexpr std::uint64_t kMaxDocumentBytes = 16'777'216;
// "This file is larger than Vorlandine's 16 MiB document limit. ..."
IoError document_too_large();
// The file's bytes, refused past kMaxDocumentBytes before they are all read (a
// device node where a file was would otherwise be read without end).
Result<std::string> read_file(const std::string& path);
// The whole file into `out`, whose room is kept from one call to the next.
Status read_file_into(const std::string& path, std::string& out, FileStat* look = nullptr);
// Reads an open file to its end through one buffer per thread, so that going over
// a long play allocates nothing of its size.
Status each_piece(int fd, const std::function<Status(std::string_view)>& take);
Result<std::string> read_retrying(const std::string& path,
                                  const std::function<bool(const IoError&)>& passing);
Result<std::string> read_text_retrying(const std::string& path,
                                       const std::function<bool(const IoError&)>& passing);
Status ensure_journal_dir(const std::string& folder);
Status write_all(int fd, std::string_view bytes);
// flush_folder false: the caller flushes the record's folder itself before relying on it.
Status write_journal_record(const std::string& path, std::string_view bytes, bool flush_folder = true);
// The same, refilling the file a retired record left at `spare` when there is one:
// no block of the disk is freed or taken per record, and the flush of bytes of an
// unchanged length writes nothing else.
Status write_journal_record_reusing(const std::string& path, std::string_view bytes,
                                    const std::string& spare, bool flush_folder = true);
// Takes a record out of its folder, keeping its file at `spare` for the next one.
Status retire_journal_record(const std::string& path, const std::string& spare);

// A whole-file flock on a lock file; dropping it unlocks and closes.
class LockGuard {
 public:
  LockGuard() = default;
  explicit LockGuard(Fd fd) : fd_(std::move(fd)) {}
  LockGuard(LockGuard&&) = default;
  LockGuard& operator=(LockGuard&& o) noexcept {
    release();
    fd_ = std::move(o.fd_);
    return *this;
  }
  ~LockGuard() { release(); }
  bool held() const { return fd_.valid(); }
  void release();

 private:
  Fd fd_;
};

// Never waits: a lock held elsewhere answers a would-block error.
Result<LockGuard> lock_file(const std::string& path, bool exclusive);

// Replaces a file whole (app-data files): a reader sees the old bytes or the new.
Status write_atomically(const std::string& path, std::string_view bytes);
// The same, the temporary filled by `fill` (which writes to the descriptor it is given).
Status write_atomically_with(const std::string& path, const std::function<Status(int fd)>& fill);

}  // namespace vorlandine::vault
