#pragma once
// Writes refused beneath chosen folders, reads untouched: a folder the writer can read but not
// save into, which a test running as root cannot make with permission bits. Reached only
// through the test driver; the program installs nothing of it otherwise.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs_ops.hpp"

namespace vorlandine {

class RefusingFs : public FsOps {
 public:
  // Every write beneath one of `folders` (absolute, resolved) answers the error number `code`;
  // no folders, no refusal.
  void refuse(std::vector<std::string> folders, int code);

  Result<int> open(const std::string& path, OpenMode mode, mode_t create_mode) override;
  Result<int> open_beneath(int dirfd, const std::string& rel, OpenMode mode, mode_t create_mode) override;
  Status fchmod(int fd, mode_t mode) override;
  Status rename(const std::string& from, const std::string& to, RenameMode mode) override;
  Status link(const std::string& from, const std::string& to) override;
  Status unlink(const std::string& path) override;
  Status mkdir(const std::string& path) override;
  Status mkdir_at(int dirfd, const std::string& name) override;
  Status rename_at(int dirfd, const std::string& from, const std::string& to, RenameMode mode) override;
  Status unlink_at(int dirfd, const std::string& name, bool folder) override;

 private:
  // The refusal for a write touching `path`, if it lies beneath a refused folder.
  std::optional<IoError> refusal(const std::string& path) const;
  std::optional<IoError> refusal_at(int dirfd, const std::string& rel) const;

  mutable std::mutex mu_;
  std::vector<std::string> folders_;
  int code_ = 0;
};

// The program's one refusing layer: installed in place of the real one while it refuses
// anything, the real one put back when `folders` is empty.
void refuse_writes_beneath(std::vector<std::string> folders, int code);

}  // namespace vorlandine
