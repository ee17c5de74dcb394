/*
 * Wraps a few system calls for installing an update: who owns an open descriptor, what uname calls
 * the machine, and an execv that returns only to report failure.
 */
#include "platform/install_support.hpp"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorlandine::platform {

bool owned_by_this_user(int fd) {
  struct stat st {};
  // Asking the descriptor, not a path, ties the answer to what was opened; a failed fstat counts
  // as not ours.
  return ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid();
}

std::string machine_architecture() {
  struct utsname u {};
  if (::uname(&u) != 0) return "unknown";
  return u.machine;
}

std::string exec_replacing(const std::string& path, const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // execv finds the end of the arguments by this null pointer.
  args.push_back(nullptr);
  // The instance lock, the hand-over socket and the display all close at the exec.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  ::execv(path.c_str(), args.data());
  return std::string("the new version could not be started: ") + std::strerror(errno);
}

}  // namespace vorlandine::platform
