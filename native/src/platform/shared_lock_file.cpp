/*
 * Opens the lock file and tries for the lock every 2 ms while another holder keeps it.
 */
#include "platform/shared_lock_file.hpp"

#include <cerrno>

namespace vorlandine {

SharedFileLock::~SharedFileLock() {
  if (fd_.valid()) (void)fs().unlock(fd_.get());
}

Result<SharedFileLock> take_shared_file_lock(const std::string& lock_path, int wait_ms) {
  Fd fd(VTRY(fs().open(lock_path, OpenMode::LockFile, 0600)));
  for (int waited = 0;; waited += 2) {
    Status l = fs().flock(fd.get(), true);
    if (l.ok()) return SharedFileLock(std::move(fd));
    // Other errors end the wait at once; with `wait_ms` 0 the lock is tried exactly once.
    if (l.error().code != EWOULDBLOCK || waited >= wait_ms) return l.take_error();
    fs().sleep_ms(2);
  }
}

}  // namespace vorlandine
