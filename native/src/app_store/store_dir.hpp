#pragma once
// One of the program's own folders in app data (a play's store, the formats
// folder). Every name inside it is opened beneath the folder's descriptor and
// never through a link, so a name the page sends cannot reach past it, not even
// through a link made after a check.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs_ops.hpp"
#include "vault/file_ops.hpp"

namespace vorlandine::app_store {

// The words of a refused name: "path escapes the {label}" and "path goes through
// a symbolic link, which the {label} does not follow".
IoError escape_error(std::string_view label);
IoError link_error(std::string_view label);

// The plain names of a relative path ("/" and "\" both separate, "." skipped);
// "..", a root or a drive prefix escapes.
Result<std::vector<std::string>> split_names(std::string_view rel, std::string_view label);

class StoreDir {
 public:
  // `base`: a folder the program trusts by path (app data); `sub`: the store's
  // own names below it, already checked ("plays/<playId>", "formats").
  StoreDir(std::string base, std::string sub, std::string label);

  const std::string& label() const { return label_; }
  std::string path() const;  // for the system's own calls that take a path
  std::string path_of(const std::vector<std::string>& names) const;

  // Nothing there (at any step) answers none; a file past `limit` bytes answers EFBIG
  // before more than the limit is read.
  Result<std::optional<std::string>> read(const std::vector<std::string>& names,
                                          std::uint64_t limit = UINT64_MAX) const;
  Result<std::optional<FileStat>> stat(const std::vector<std::string>& names) const;
  // Replaces the file whole through a temporary beside it; missing folders are made.
  Status write(const std::vector<std::string>& names, std::string_view bytes) const;
  // A folder with everything in it, or a file; nothing there is no failure.
  Status remove(const std::vector<std::string>& names) const;
  // The entries of a folder; none when it is missing or not a folder.
  Result<std::vector<DirEntryInfo>> list(const std::vector<std::string>& names) const;
  // An exclusive lock on a lock file, made with its folders when missing; never
  // waits: a lock held elsewhere answers the lock-violation words.
  Result<vault::LockGuard> lock(const std::vector<std::string>& names) const;
  // Only a file (a link or a folder stays); nothing there is no failure.
  Status remove_file(const std::vector<std::string>& names) const;

  // Removes the temporaries of writes that never finished (killed before their
  // rename), older than `age_ms` so that none a write is filling now goes.
  void settle_temporaries(std::int64_t age_ms) const;

  // The store's folder itself, or of the given names; made when `create`.
  Result<Fd> open_folder(const std::vector<std::string>& names, bool create) const;

 private:
  Result<Fd> open_root(bool create) const;
  IoError words(IoError e) const;  // a link or a step out in the store's own words
  std::string base_, sub_, label_;
};

}  // namespace vorlandine::app_store
