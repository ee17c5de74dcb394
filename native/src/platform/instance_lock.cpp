/*
 * Provides a private folder, a non-blocking file lock and Unix stream sockets with a thread to
 * serve them. SocketServer::start opens the listening socket through listen_unix and passes it to
 * a thread that polls it beside a wake pipe; the destructor writes to that pipe and then joins.
 * The sending and receiving helpers loop until the full size has moved, since one call may move
 * less.
 */
#include "platform/instance_lock.hpp"

#include "platform/process.hpp"

#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vorlandine::platform {

namespace fs = std::filesystem;

namespace {

std::variant<fs::path, std::string> ensure_private(const fs::path& dir) {
  // Creating first and accepting EEXIST leaves no gap between a check and the creation; whatever
  // already stood there is examined below.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return io_error_text("the instance folder could not be created", errno);
  }
  struct stat st {};
  // lstat does not follow a symbolic link, so a link at this path fails the folder test even if it
  // leads to a folder of ours.
  if (::lstat(dir.c_str(), &st) != 0) return io_error_text("the instance folder could not be read", errno);
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    return std::string("the instance folder belongs to someone else");
  }
  // The mask 077 keeps the group and other bits: 0755 leaves 055 and is narrowed, 0700 leaves 0
  // and is not touched.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    return io_error_text("the instance folder could not be made private", errno);
  }
  return dir;
}

}  // namespace

std::variant<fs::path, std::string> private_runtime_dir(const std::string& identifier) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    struct stat st {};
    if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
      return ensure_private(fs::path(runtime) / identifier);
    }
  }
  // The user id in the name keeps users apart in the shared temporary folder: "app" for user 1000
  // becomes "app-1000".
  return ensure_private(fs::temp_directory_path() / (identifier + "-" + std::to_string(::geteuid())));
}

LockResult try_lock_file(const fs::path& path, FileLock& out) {
  // The file's existence means nothing; only the flock on it does, so a file left by an earlier
  // run is simply opened again.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return LockResult::failed;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Kept before close, which may overwrite errno.
    int e = errno;
    ::close(fd);
    return e == EWOULDBLOCK ? LockResult::held_elsewhere : LockResult::failed;
  }
  // A lock that `out` already held is released by this assignment.
  out = FileLock(fd);
  return LockResult::acquired;
}

Fd& Fd::operator=(Fd&& o) noexcept {
  // Without this test, moving an Fd onto itself would close its descriptor and leave it empty.
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {
bool fill_address(const fs::path& p, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string s = p.string();
  // Equality is refused too, because the terminating zero needs a byte: a 108-byte sun_path takes
  // at most 107 characters.
  if (s.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return true;
}
}  // namespace

Fd connect_unix(const fs::path& socket_path) {
  sockaddr_un addr;
  if (!fill_address(socket_path, addr)) return Fd();
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return Fd();
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return Fd();
  return fd;
}

std::variant<Fd, std::string> listen_unix(const fs::path& socket_path) {
  sockaddr_un addr;
  if (!fill_address(socket_path, addr)) return std::string("the socket's path is too long");
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return io_error_text("the socket could not be made", errno);
  ::unlink(socket_path.c_str());
  // bind refuses a path that exists, hence the unlink before it. That also removes the socket file
  // of a server still running, so the caller must already know it is the only instance.
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    return io_error_text("the socket could not be bound", errno);
  }
  // The folder is already 0700; the socket itself is narrowed too (no umask
  // games, which would touch every thread's file creation).
  ::chmod(socket_path.c_str(), 0600);
  if (::listen(fd.get(), 16) != 0) return io_error_text("the socket could not listen", errno);
  return fd;
}

std::optional<uid_t> peer_uid(int fd) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return std::nullopt;
  return cred.uid;
}

uid_t current_uid() { return ::geteuid(); }

std::variant<std::unique_ptr<SocketServer>, std::string> SocketServer::start(const fs::path& socket_path,
                                                                             std::function<void(int)> handle) {
  auto listening = listen_unix(socket_path);
  if (auto* error = std::get_if<std::string>(&listening)) return *error;
  std::unique_ptr<SocketServer> s(new SocketServer());
  if (::pipe2(s->wake_, O_CLOEXEC) != 0) return io_error_text("the receiver could not be made", errno);
  s->listen_ = std::move(std::get<Fd>(listening));
  s->path_ = socket_path;
  s->handle_ = std::move(handle);
  // Started last, once every member serve() reads is set. The raw pointer stays good because the
  // object does not move with its unique_ptr and the destructor joins the thread.
  s->thread_ = std::thread([raw = s.get()] {
    prepare_thread_for_fatal_signals();
    raw->serve();
  });
  return s;
}

SocketServer::~SocketServer() {
  if (wake_[1] >= 0) {
    char b = 1;
    [[maybe_unused]] auto n = ::write(wake_[1], &b, 1);
  }
  // The pipe is closed only after the join, as the thread still polls it until then. A running
  // `handle` is waited for, so it must not destroy the server itself.
  if (thread_.joinable()) thread_.join();
  for (int fd : wake_) {
    if (fd >= 0) ::close(fd);
  }
  if (!path_.empty()) ::unlink(path_.c_str());
}

void SocketServer::serve() {
  for (;;) {
    pollfd fds[2] = {{listen_.get(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before the listening socket, so a stop wins over connections still waiting.
    if (fds[1].revents) return;
    if (fds[0].revents & POLLIN) {
      Fd client(::accept4(listen_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      // The client closes at the end of this block, so `handle` must neither close the descriptor
      // nor keep it. The next connection waits until it returns.
      if (client) handle_(client.get());
    }
  }
}

void set_timeouts(int fd, std::chrono::milliseconds timeout) {
  timeval tv{};
  // 1500 ms becomes 1 s and 500000 µs. A zero timeout means waiting without limit to the system.
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool send_all(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE, which would end
    // the process by default.
    ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool recv_all_by(int fd, void* data, std::size_t size, std::chrono::steady_clock::time_point deadline) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    // Worked out anew each turn, so arriving bytes never extend the deadline. Less than a whole
    // millisecond left rounds to 0 and counts as expired.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd one{fd, POLLIN, 0};
    int ready = ::poll(&one, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    // Readiness from poll is no promise of data, so the read must not block past the deadline;
    // finding nothing leads back to poll.
    ssize_t n = ::recv(fd, p, size, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool recv_all(int fd, void* data, std::size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = ::recv(fd, p, size, 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the peer closed early. A timeout set by set_timeouts also ends up here, and the
    // bytes read so far stay in `data`.
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace vorlandine::platform
