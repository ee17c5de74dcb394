/*
 * Unpacks an update archive held in memory into a fresh folder under the staging root, exchanges
 * that folder with the install folder, and runs the new program from the install path.
 * LinuxInstaller::install drives it: the private root is opened, a random `next.` folder is filled
 * by unpack_into, the content and version are checked, the marker is written, and then the swap
 * happens. Unpacking and removal work relative to open folder descriptors instead of rebuilt
 * paths. Failures travel back as text, with nullopt meaning success. After the exchange the
 * staging name refers to the old version, so cleanup before and after that point deletes different
 * things.
 */
#include "updates/install.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <variant>

#include "platform/fs_ops.hpp"
#include "platform/install_support.hpp"
#include "platform/process.hpp"
#include "platform/whole_file.hpp"
#include "updates/semver.hpp"

namespace vorlandine::updates {

namespace stdfs = std::filesystem;

namespace {

constexpr std::size_t kBlock = 512;

// Reads at most `n` bytes, because a header field that is completely filled carries no NUL: a name
// of exactly 100 bytes ends where the field ends.
std::string field(const char* p, std::size_t n) {
  std::size_t len = 0;
  while (len < n && p[len]) ++len;
  return std::string(p, len);
}

// Accepts leading spaces, octal digits, then only spaces or NULs. "0000644" followed by a NUL
// gives 420, while a field without digits or with any other byte gives nullopt. The longest field
// passed in has 12 bytes, so the value stays below 2^36 and can't overflow.
std::optional<std::uint64_t> octal(const char* p, std::size_t n) {
  std::uint64_t v = 0;
  std::size_t i = 0;
  while (i < n && p[i] == ' ') ++i;
  bool any = false;
  for (; i < n && p[i] >= '0' && p[i] <= '7'; ++i) {
    v = v * 8 + static_cast<std::uint64_t>(p[i] - '0');
    any = true;
  }
  for (; i < n; ++i)
    if (p[i] != ' ' && p[i] != '\0') return std::nullopt;
  if (!any) return std::nullopt;
  return v;
}

bool zero_block(const char* p) {
  for (std::size_t i = 0; i < kBlock; ++i)
    if (p[i]) return false;
  return true;
}

// The entry's path split into its names; none when it could leave the folder.
std::optional<std::vector<std::string>> safe_parts(const std::string& path) {
  // "./share//notes" gives {"share", "notes"}, since empty names and "." are dropped, while any
  // ".." is refused even where it would stay inside. A result is never empty, which lets
  // unpack_into use front(), back() and size() - 1 without checking.
  if (path.empty() || path[0] == '/') return std::nullopt;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto slash = path.find('/', start);
    std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (name == "..") return std::nullopt;
    if (!name.empty() && name != ".") parts.push_back(name);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (parts.empty()) return std::nullopt;
  return parts;
}

std::string failure(const std::string& what, const IoError& e) {
  return what + ": " + (e.code ? std::string(std::strerror(e.code)) : e.text);
}

// The folder `name` in `dir`, made when asked and missing; never through a link.
Result<Fd> folder_in(int dir, const std::string& name, bool make) {
  if (make) {
    // A name that already exists is accepted here, because several entries share their folders.
    // The open below then decides whether it really is a folder.
    Status made = fs().mkdir_at(dir, name);
    if (!made.ok() && made.error().code != EEXIST) return made.take_error();
  }
  return Fd(VTRY(fs().open_beneath(dir, name, OpenMode::Directory)));
}

// The folder that holds the last name (none: `root` itself), making the folders on the way.
Result<std::optional<Fd>> open_parent(int root, const std::vector<std::string>& parts, std::size_t count) {
  std::optional<Fd> cur;
  // The child is opened through the current folder's descriptor before `cur` is replaced by it.
  // With `count` 0 nothing is opened and the caller falls back to `root`.
  for (std::size_t i = 0; i < count; ++i) cur = VTRY(folder_in(cur ? cur->get() : root, parts[i], true));
  return cur;
}

Status write_whole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t n = VTRY(fs().write(fd, bytes.data(), bytes.size()));
    // A write may take only part of the bytes, hence the loop. One that takes none becomes an
    // error, as the loop would otherwise never end.
    if (n == 0) return sys_error(EIO);
    bytes.remove_prefix(n);
  }
  return ok_status();
}

Result<std::string> read_small(int dir, const std::string& name, std::uint64_t limit) {
  Fd fd(VTRY(fs().open_beneath(dir, name, OpenMode::ReadNoFollow)));
  auto st = VTRY(fs().fstat(fd.get()));
  // The size is checked before the buffer is allocated, so a huge file costs no memory. Anything
  // but a regular file gets the same EFBIG.
  if (st.type != FileType::Regular || st.size > limit) return sys_error(EFBIG);
  std::string out(static_cast<std::size_t>(st.size), '\0');
  std::size_t used = 0;
  while (used < out.size()) {
    std::size_t n = VTRY(fs().read(fd.get(), out.data() + used, out.size() - used));
    if (n == 0) break;
    used += n;
  }
  // The file may have become shorter since fstat; only the bytes actually read are kept.
  out.resize(used);
  return out;
}

// Removes a name and, for a folder, all it holds, never following a link.
void remove_tree_at(int dir, const std::string& name, int depth = 0) {
  auto st = fs().stat_at(dir, name);
  if (!st.ok()) return;
  // Each level of recursion keeps one folder open, so the depth limit bounds both the stack and
  // the open descriptors. Results of the removals are ignored: a name that can't be removed
  // doesn't stop the others.
  if (st->type == FileType::Directory && depth < 64) {
    if (auto sub = fs().open_beneath(dir, name, OpenMode::Directory); sub.ok()) {
      Fd folder(*sub);
      if (auto entries = fs().list_dir_fd(folder.get()); entries.ok())
        for (const auto& e : *entries) remove_tree_at(folder.get(), e.name, depth + 1);
    }
    (void)fs().unlink_at(dir, name, true);
    return;
  }
  (void)fs().unlink_at(dir, name, false);
}

// Has to agree with the prefix in random_name, since remove_earlier_installs deletes by this test
// alone.
bool is_staging_name(const std::string& name) { return name.rfind("next.", 0) == 0; }

// `<app data>/updates`, this user's own and private: a link in its place is refused
// before anything about it changes.
std::variant<Fd, std::string> open_staging_root(const stdfs::path& root) {
  const std::string refused = "the update folder is not this user's own";
  if (auto made = make_directories(root.parent_path().string()); !made.ok())
    return failure("the update folder could not be made", made.error());
  auto parent = fs().open(root.parent_path().string(), OpenMode::Directory);
  if (!parent.ok()) return failure("the update folder could not be made", parent.error());
  Fd above(*parent);
  // The last name is opened relative to its parent, so that a link there shows up as an error
  // instead of being followed. The three codes below get the refusal text; other failures keep
  // their own reason.
  auto opened = folder_in(above.get(), root.filename().string(), true);
  if (!opened.ok()) {
    const int code = opened.error().code;
    if (code == ELOOP || code == EXDEV || code == ENOTDIR) return refused;
    return failure("the update folder could not be made", opened.error());
  }
  Fd folder = std::move(*opened);
  // Ownership is tested before the mode is changed, and both act on the same descriptor, so the
  // folder made private is the one that was checked.
  if (!platform::owned_by_this_user(folder.get())) return refused;
  if (Status m = fs().fchmod(folder.get(), 0700); !m.ok()) return failure("the update folder could not be made private", m.error());
  return folder;
}

std::string random_name() {
  unsigned char bytes[6];
  // Six bytes become twelve hex digits, high half first: a byte of 0x3f adds "3f".
  platform::random_bytes(bytes, sizeof bytes);
  static const char* hex = "0123456789abcdef";
  std::string out = "next.";
  for (unsigned char b : bytes) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

}  // namespace

namespace {

// Walks the archive header by header, with `pos` staying at or below tar.size(). On a refusal the
// entries already unpacked remain, and removing them is the caller's task.
std::optional<std::string> unpack_into(std::string_view tar, int root) {
  std::size_t pos = 0;
  bool ended = false, any = false;
  while (pos + kBlock <= tar.size()) {
    const char* h = tar.data() + pos;
    // The first zero block ends the archive, and whatever follows it is ignored.
    if (zero_block(h)) {
      ended = true;
      break;
    }
    // The header's checksum: its bytes summed with the checksum field read as spaces.
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < kBlock; ++i)
      sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
    auto stored = octal(h + 148, 8);
    if (!stored || *stored != sum) return "the update archive is damaged (a header's checksum is wrong)";
    if (std::memcmp(h + 257, "ustar", 5) != 0) return "the update archive is not a ustar archive";
    auto size = octal(h + 124, 12);
    auto mode = octal(h + 100, 8);
    if (!size || !mode) return "the update archive is damaged (a header's number is malformed)";
    // A long path is split over two fields: prefix "a/b" and name "c" make "a/b/c".
    std::string name = field(h + 345, 155);
    name = name.empty() ? field(h, 100) : name + "/" + field(h, 100);
    const char type = h[156];
    pos += kBlock;
    // Data fills whole blocks: 1500 bytes take 1536, and 0 bytes take none. Comparing with what is
    // left after `pos`, instead of adding to `pos`, keeps the check free of overflow.
    const std::uint64_t padded = (*size + kBlock - 1) / kBlock * kBlock;
    if (padded > tar.size() - pos) return "the update archive is cut short";
    auto parts = safe_parts(name);
    if (!parts) return "the update archive holds an entry outside its folder: " + name;
    // Only the top level is reserved, because write_marker creates its file there and insists on a
    // new one.
    if (parts->front() == kInstallMarker) return "the update archive holds an install folder's marker";
    if (type == '5') {
      // The full count makes the entry's own folder too, not just those above it. The archive's
      // mode for a folder is not used.
      auto dir = open_parent(root, *parts, parts->size());
      if (!dir.ok()) return failure("the update's folder " + name + " could not be made", dir.error());
    } else if (type == '0' || type == '\0') {
      auto parent = open_parent(root, *parts, parts->size() - 1);
      if (!parent.ok()) return failure("the update's folder for " + name + " could not be made", parent.error());
      const int at = *parent ? (*parent)->get() : root;
      // 0755 becomes 0700 and 0644 becomes 0600, so group and others get nothing.
      const mode_t m = (*mode & 0100) ? 0700 : 0600;
      // CreateNew fails on a name that exists, so a second entry for the same file ends the
      // unpacking instead of overwriting the first.
      auto made = fs().open_beneath(at, parts->back(), OpenMode::CreateNew, m);
      if (!made.ok()) return failure("the update's file " + name + " could not be made", made.error());
      Fd file(*made);
      // Created with the umask's say; the archive's executable bit alone is taken.
      Status s = fs().fchmod(file.get(), m);
      if (s.ok()) s = write_whole(file.get(), tar.substr(pos, static_cast<std::size_t>(*size)));
      if (!s.ok()) return failure("the update's file " + name + " could not be written", s.error());
      // The contents are flushed before the folder can be exchanged into place.
      if (Status f = fs().fsync(file.get()); !f.ok())
        return failure("the update's file " + name + " could not be flushed", f.error());
    } else {
      return "the update archive holds an entry that is not a file or a folder: " + name;
    }
    any = true;
    pos += padded;
  }
  // Reaching the end of the bytes without a zero block means a truncated archive. One that starts
  // with a zero block holds no entry and is refused as well.
  if (!ended || !any) return "the update archive is cut short";
  return std::nullopt;
}

// What the install put in its folder, named in the marker beside it.
std::optional<std::string> write_marker(int folder) {
  // Listed before the marker is created, so the marker doesn't name itself. Only top-level names
  // count: "vorlandine" and "lib/x" give the lines "lib" and "vorlandine".
  auto entries = fs().list_dir_fd(folder);
  if (!entries.ok()) return failure("the update's folder could not be listed", entries.error());
  std::vector<std::string> names;
  for (const auto& e : *entries) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  std::string text = std::string(kInstallMarkerFirstLine) + "\n";
  for (const auto& n : names) text += n + "\n";
  auto made = fs().open_beneath(folder, kInstallMarker, OpenMode::CreateNew, 0644);
  if (!made.ok()) return failure("the install folder's marker could not be made", made.error());
  Fd fd(*made);
  Status s = write_whole(fd.get(), text);
  if (s.ok()) s = fs().fsync(fd.get());
  if (!s.ok()) return failure("the install folder's marker could not be written", s.error());
  return std::nullopt;
}

}  // namespace

std::optional<std::string> unpack_archive(std::string_view tar, const stdfs::path& dest) {
  auto root = fs().open(dest.string(), OpenMode::Directory);
  if (!root.ok()) return failure("the install folder could not be opened", root.error());
  Fd folder(*root);
  return unpack_into(tar, folder.get());
}

bool is_install_folder(const stdfs::path& dir) {
  // lstat comes first so that a link to an install folder is not taken for one.
  auto look = fs().lstat(dir.string());
  if (!look.ok() || look->type != FileType::Directory) return false;
  auto opened = fs().open(dir.string(), OpenMode::Directory);
  if (!opened.ok()) return false;
  Fd folder(*opened);
  if (!platform::owned_by_this_user(folder.get())) return false;
  auto marker_fd = fs().open_beneath(folder.get(), kInstallMarker, OpenMode::ReadNoFollow);
  if (!marker_fd.ok()) return false;
  {
    Fd m(*marker_fd);
    if (!platform::owned_by_this_user(m.get())) return false;
  }
  auto text = read_small(folder.get(), kInstallMarker, 65536);
  if (!text.ok()) return false;
  std::set<std::string> named;
  std::size_t at = 0;
  bool first = true;
  for (std::size_t end; (end = text->find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = text->substr(at, end - at);
    if (first && line != kInstallMarkerFirstLine) return false;
    if (!first) named.insert(std::move(line));
    first = false;
  }
  // An empty marker leaves `first` set, and a last line without its line end leaves `at` short of
  // the size. Both are refused, so a half-written marker doesn't count.
  if (first || at != text->size()) return false;
  auto entries = fs().list_dir_fd(folder.get());
  if (!entries.ok()) return false;
  // Checked in one direction only: an extra file makes the folder not an install folder, while a
  // named file that is gone does not.
  for (const auto& e : *entries)
    if (e.name != kInstallMarker && !named.count(e.name)) return false;
  return true;
}

std::string install_channel(const stdfs::path& program_dir) {
  return is_install_folder(program_dir) ? "download" : "local";
}

void remove_earlier_installs(const stdfs::path& staging_root) {
  // If the root is refused, nothing is removed. Opening it also creates the folder when it is
  // missing.
  auto root = open_staging_root(staging_root);
  if (auto* folder = std::get_if<Fd>(&root)) {
    auto entries = fs().list_dir_fd(folder->get());
    if (!entries.ok()) return;
    for (const auto& e : *entries)
      if (is_staging_name(e.name)) remove_tree_at(folder->get(), e.name);
  }
}

LinuxInstaller::LinuxInstaller(Plan plan, Exec exec) : plan_(std::move(plan)), exec_(std::move(exec)) {}

std::optional<std::string> LinuxInstaller::exec_program(const std::string& path, const std::vector<std::string>& argv) {
  return platform::exec_replacing(path, argv);
}

std::optional<std::string> LinuxInstaller::install(const PendingUpdate& update) {
  if (!update.archive) return "there is no verified archive to install";
  // Comes before any staging work, so a copy run from another folder leaves no trace under app
  // data.
  if (!is_install_folder(plan_.install_dir)) return std::string(kNotAnInstallFolder);
  auto opened_root = open_staging_root(plan_.staging_root);
  if (auto* e = std::get_if<std::string>(&opened_root)) return *e;
  Fd root = std::move(std::get<Fd>(opened_root));

  std::string name;
  // A name already taken is tried again with new random bytes, up to ten attempts in all; any
  // other error ends it at once.
  for (int attempt = 0; name.empty(); ++attempt) {
    std::string tried = random_name();
    Status made = fs().mkdir_at(root.get(), tried);
    if (made.ok()) name = tried;
    else if (made.error().code != EEXIST || attempt > 8) return failure("the update folder could not be made", made.error());
  }
  const stdfs::path staging = plan_.staging_root / name;
  // For use only while `name` still holds the new version. After a successful exchange the same
  // call would delete the version that was running.
  auto abandon = [&](std::string why) {
    remove_tree_at(root.get(), name);
    return std::optional<std::string>(std::move(why));
  };
  auto staged = fs().open_beneath(root.get(), name, OpenMode::Directory);
  if (!staged.ok()) return abandon(failure("the update folder could not be opened", staged.error()));
  Fd folder(*staged);
  if (auto e = unpack_into(update.archive->view(), folder.get())) return abandon(*e);
  auto program = fs().stat_at(folder.get(), plan_.program);
  if (!program.ok() || program->type != FileType::Regular || !(program->mode & 0100))
    return abandon("the update holds no program named " + plan_.program);
  // The version the signed archive names for itself, checked against the unsigned offer.
  auto named_file = read_small(folder.get(), "version", 64);
  if (!named_file.ok()) return abandon(kNotTheVersionOffered);
  std::string named = std::move(*named_file);
  // One line end is dropped, so "1.0.5\n" matches an offer of "1.0.5". Anything else around the
  // version makes the comparison fail.
  if (named.ends_with("\n")) named.pop_back();
  if (named.empty() || named != update.update.version) return abandon(kNotTheVersionOffered);
  const auto running = parse_semver(plan_.running_version);
  const auto offered = parse_semver(named);
  // Index 0 is the parsed Semver; if either version can't be parsed, the update counts as not
  // newer.
  if (running.index() != 0 || offered.index() != 0 ||
      !newer_than_running(std::get<Semver>(running), std::get<Semver>(offered)))
    return abandon(kNotNewer);
  // Written after unpacking so that it lists everything, and before the exchange so that the new
  // folder qualifies for the next update.
  if (auto e = write_marker(folder.get())) return abandon(*e);
  // Opens the install folder to other users for reading; until the exchange the 0700 root above it
  // still keeps them out.
  if (Status m = fs().fchmod(folder.get(), 0755); !m.ok()) return abandon(failure("the update folder could not be opened", m.error()));

  Status swapped = fs().rename(staging.string(), plan_.install_dir.string(), RenameMode::Exchange);
  if (!swapped.ok()) return abandon(failure("the update could not be moved into place", swapped.error()));
  // `staging` now holds the version that was running.
  std::vector<std::string> argv{(plan_.install_dir / plan_.program).string()};
  argv.insert(argv.end(), plan_.arguments.begin(), plan_.arguments.end());
  auto failed = exec_(argv[0], argv);
  // A successful real exec doesn't return, so this branch serves an Exec that reports a start.
  // Otherwise the old version stays in staging until remove_earlier_installs runs.
  if (!failed) {
    remove_tree_at(root.get(), name);
    return std::nullopt;
  }
  Status back = fs().rename(staging.string(), plan_.install_dir.string(), RenameMode::Exchange);
  // Nothing is removed here, because staging still holds the earlier version, the only copy of it.
  if (!back.ok()) return *failed + "; the earlier version could not be put back: " + std::strerror(back.error().code);
  // The folders are back in their places, so `name` is the new version again and can go.
  remove_tree_at(root.get(), name);
  return failed;
}

}  // namespace vorlandine::updates
