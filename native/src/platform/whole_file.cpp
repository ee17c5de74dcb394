#include "platform/whole_file.hpp"

#include <cerrno>
#include <vector>

namespace vorlandine {

Result<std::string> read_whole_file(const std::string& path, std::size_t limit) {
  Fd fd(VTRY(fs().open(path, OpenMode::ReadNoFollow)));
  FileStat st = VTRY(fs().fstat(fd.get()));
  // A folder in the file's place is only unreadable; anything else is no file of ours.
  if (st.type == FileType::Directory) return sys_error(EISDIR);
  if (st.type != FileType::Regular) return sys_error(EINVAL);
  if (st.size > limit) return sys_error(EFBIG);
  std::string out;
  char buf[65536];
  for (;;) {
    std::size_t n = VTRY(fs().read(fd.get(), buf, sizeof buf));
    if (n == 0) break;
    // A file that grows while it is read is held to the same bound.
    if (out.size() + n > limit) return sys_error(EFBIG);
    out.append(buf, n);
  }
  VTRY(fd.close());
  return out;
}

bool is_unusable_file_error(const IoError& e) {
  return e.code == ELOOP || e.code == EINVAL || e.code == EFBIG;
}

Status make_directories(const std::string& path) {
  if (path.empty()) return ok_status();
  // The folders from the outermost missing one inwards.
  std::vector<std::string> missing;
  std::string at = path;
  while (!at.empty()) {
    auto st = fs().stat(at);
    if (st.ok()) {
      if (st->type != FileType::Directory) return sys_error(EEXIST);
      break;
    }
    if (st.error().code != ENOENT) return st.take_error();
    missing.push_back(at);
    while (at.size() > 1 && at.back() == '/') at.pop_back();
    std::size_t cut = at.rfind('/');
    if (cut == std::string::npos) break;
    at = cut == 0 ? "/" : at.substr(0, cut);
    if (at == missing.back()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    auto made = fs().mkdir(*it);
    if (made.ok()) continue;
    auto st = fs().stat(*it);
    if (made.error().code == EEXIST && st.ok() && st->type == FileType::Directory) continue;
    return made;
  }
  return ok_status();
}

}  // namespace vorlandine
