#include "updates/install.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "updates/semver.hpp"

namespace vorlandine::updates {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlock = 512;

std::string field(const char* p, std::size_t n) {
  std::size_t len = 0;
  while (len < n && p[len]) ++len;
  return std::string(p, len);
}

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

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Opens the folder that holds the last name, making the folders on the way
// (never following a link); answers its descriptor.
int open_parent(int root, const std::vector<std::string>& parts, std::size_t count, bool make) {
  int cur = ::dup(root);
  for (std::size_t i = 0; i < count && cur >= 0; ++i) {
    if (make && ::mkdirat(cur, parts[i].c_str(), 0700) != 0 && errno != EEXIST) {
      ::close(cur);
      return -1;
    }
    int next = ::openat(cur, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(cur);
    cur = next;
  }
  return cur;
}

std::string sys_error(const std::string& what) { return what + ": " + std::strerror(errno); }

int exchange(const fs::path& a, const fs::path& b) {
  return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE));
}

}  // namespace

std::optional<std::string> unpack_archive(std::string_view tar, const fs::path& dest) {
  Fd root{::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
  if (root.fd < 0) return sys_error("the install folder could not be opened");
  std::size_t pos = 0;
  bool ended = false, any = false;
  while (pos + kBlock <= tar.size()) {
    const char* h = tar.data() + pos;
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
    std::string name = field(h + 345, 155);
    name = name.empty() ? field(h, 100) : name + "/" + field(h, 100);
    const char type = h[156];
    pos += kBlock;
    const std::uint64_t padded = (*size + kBlock - 1) / kBlock * kBlock;
    if (padded > tar.size() - pos) return "the update archive is cut short";
    auto parts = safe_parts(name);
    if (!parts) return "the update archive holds an entry outside its folder: " + name;
    if (type == '5') {
      Fd dir{open_parent(root.fd, *parts, parts->size(), true)};
      if (dir.fd < 0) return sys_error("the update's folder " + name + " could not be made");
    } else if (type == '0' || type == '\0') {
      Fd parent{open_parent(root.fd, *parts, parts->size() - 1, true)};
      if (parent.fd < 0) return sys_error("the update's folder for " + name + " could not be made");
      const mode_t m = (*mode & 0100) ? 0700 : 0600;
      Fd file{::openat(parent.fd, parts->back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, m)};
      if (file.fd < 0) return sys_error("the update's file " + name + " could not be made");
      const char* p = tar.data() + pos;
      std::uint64_t left = *size;
      while (left > 0) {
        ssize_t n = ::write(file.fd, p, left);
        if (n <= 0) return sys_error("the update's file " + name + " could not be written");
        p += n;
        left -= static_cast<std::uint64_t>(n);
      }
      if (::fsync(file.fd) != 0) return sys_error("the update's file " + name + " could not be flushed");
    } else {
      return "the update archive holds an entry that is not a file or a folder: " + name;
    }
    any = true;
    pos += padded;
  }
  if (!ended || !any) return "the update archive is cut short";
  return std::nullopt;
}

LinuxInstaller::LinuxInstaller(Plan plan, Exec exec) : plan_(std::move(plan)), exec_(std::move(exec)) {}

std::optional<std::string> LinuxInstaller::exec_program(const std::string& path, const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execv(path.c_str(), args.data());
  return sys_error("the new version could not be started");
}

std::optional<std::string> LinuxInstaller::install(const PendingUpdate& update) {
  if (!update.archive) return "there is no verified archive to install";
  std::error_code ec;
  fs::create_directories(plan_.staging_root, ec);
  if (ec) return "the update folder could not be made: " + ec.message();
  ::chmod(plan_.staging_root.c_str(), 0700);
  struct stat st{};
  if (::lstat(plan_.staging_root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return "the update folder is not this user's own";

  std::string tmpl = (plan_.staging_root / "next.XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return sys_error("the update folder could not be made");
  const fs::path staging = tmpl;
  auto abandon = [&](std::string why) {
    fs::remove_all(staging, ec);
    return std::optional<std::string>(std::move(why));
  };
  if (auto e = unpack_archive(update.archive->view(), staging)) return abandon(*e);
  const fs::path program = staging / plan_.program;
  if (::lstat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR))
    return abandon("the update holds no program named " + plan_.program);
  // The version the signed archive names for itself, checked against the unsigned offer.
  const fs::path named_file = staging / "version";
  if (::lstat(named_file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 64)
    return abandon(kNotTheVersionOffered);
  std::string named;
  {
    std::ifstream in(named_file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    named = text.str();
  }
  if (named.ends_with("\n")) named.pop_back();
  if (named.empty() || named != update.update.version) return abandon(kNotTheVersionOffered);
  const auto running = parse_semver(plan_.running_version);
  const auto offered = parse_semver(named);
  if (running.index() != 0 || offered.index() != 0 ||
      !newer_than_running(std::get<Semver>(running), std::get<Semver>(offered)))
    return abandon(kNotNewer);
  ::chmod(staging.c_str(), 0755);

  if (exchange(staging, plan_.install_dir) != 0) return abandon(sys_error("the update could not be moved into place"));
  // `staging` now holds the version that was running.
  std::vector<std::string> argv{(plan_.install_dir / plan_.program).string()};
  argv.insert(argv.end(), plan_.arguments.begin(), plan_.arguments.end());
  auto failed = exec_(argv[0], argv);
  if (!failed) {
    fs::remove_all(staging, ec);
    return std::nullopt;
  }
  if (exchange(staging, plan_.install_dir) != 0)
    return *failed + "; the earlier version could not be put back: " + std::strerror(errno);
  fs::remove_all(staging, ec);
  return failed;
}

}  // namespace vorlandine::updates
