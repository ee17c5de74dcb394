#pragma once
// A lock that every process of this program takes on one lock file before it reads
// and rewrites a small shared file (settings, the error log): a read-change-write
// of one process never crosses another's.

#include <string>

#include "platform/fs_ops.hpp"

namespace vorlandine {

class SharedFileLock {
 public:
  SharedFileLock() = default;
  explicit SharedFileLock(Fd fd) : fd_(std::move(fd)) {}
  SharedFileLock(SharedFileLock&&) = default;
  SharedFileLock& operator=(SharedFileLock&&) = default;
  ~SharedFileLock();
  bool held() const { return fd_.valid(); }

 private:
  Fd fd_;
};

// Waits up to wait_ms for a lock held elsewhere; the lock file is made when missing
// (owner only) and never followed through a link.
Result<SharedFileLock> take_shared_file_lock(const std::string& lock_path, int wait_ms = 5000);

}  // namespace vorlandine
