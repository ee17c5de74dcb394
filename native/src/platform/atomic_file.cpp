#include "platform/atomic_file.hpp"

#include <cstdio>
#include <random>

#include "platform/fs_ops.hpp"

namespace vorlandine {

std::string io_error_text(std::string_view what, int error_number) {
  std::string out(what);
  // Only the numbers the page's table shares with Linux are given.
  if (error_number >= 1 && error_number <= 34) out += " (os error " + std::to_string(error_number) + ")";
  return out;
}

namespace {

std::string temp_name(const std::filesystem::path& target) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(rng()));
  return "." + target.filename().string() + "." + buf + ".tmp";
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t n = VTRY(fs().write(fd, bytes.data(), bytes.size()));
    bytes.remove_prefix(n);
  }
  return ok_status();
}

}  // namespace

std::optional<std::string> write_atomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode) {
  const std::filesystem::path dir = target.parent_path().empty() ? "." : target.parent_path();
  const std::string temp = (dir / temp_name(target)).string();
  // A new file (the name must not exist), so the umask can only narrow `mode`.
  auto opened = fs().open(temp, OpenMode::CreateNew, mode);
  if (!opened.ok()) return io_error_text("the file could not be created", opened.error().code);
  Fd fd(*opened);
  Status written = write_all(fd.get(), bytes);
  if (written.ok()) written = fs().fsync(fd.get());
  if (!written.ok()) {
    fd.reset();
    (void)fs().unlink(temp);
    return io_error_text("the file could not be written", written.error().code);
  }
  if (auto closed = fd.close(); !closed.ok()) {
    (void)fs().unlink(temp);
    return io_error_text("the file could not be written", closed.error().code);
  }
  if (auto renamed = fs().rename(temp, target.string(), RenameMode::Replace); !renamed.ok()) {
    (void)fs().unlink(temp);
    return io_error_text("the file could not be replaced", renamed.error().code);
  }
  // The new file stands; a folder that cannot be flushed changes nothing of that.
  (void)fs().fsync_dir(dir.string());
  return std::nullopt;
}

}  // namespace vorlandine
