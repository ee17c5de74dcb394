#pragma once
// The floor the write benchmarks measure against: write a temporary, flush it, rename it
// over the file, flush the folder.

#include <fcntl.h>
#include <unistd.h>

#include <string>

inline bool plain_replace(const std::string& dir, const std::string& path, const std::string& bytes) {
  std::string tmp = dir + "/.plain.tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) return false;
  ::close(fd);
  if (::rename(tmp.c_str(), path.c_str()) != 0) return false;
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return false;
  ::fsync(dfd);
  ::close(dfd);
  return true;
}
