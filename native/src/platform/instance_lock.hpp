#pragma once
// The pieces of "one instance" that touch the system: a private folder under
// the runtime directory, a lock file held with flock for the life of the
// process, and Unix domain sockets whose peers are checked by user id.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <optional>
#include <string>
#include <variant>

namespace vorlandine::platform {

// $XDG_RUNTIME_DIR/<identifier>, or /tmp/<identifier>-<uid> when the variable
// is unset or unusable. Created 0700; an existing folder must be a real folder
// of ours, not reachable by others, else the error text.
std::variant<std::filesystem::path, std::string> private_runtime_dir(const std::string& identifier);

// Closes on destruction.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept;
  ~Fd();
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// An open file description holding an exclusive flock; closing it releases the lock.
class FileLock {
 public:
  FileLock() = default;
  explicit FileLock(int fd) : fd_(fd) {}
  bool held() const { return static_cast<bool>(fd_); }

 private:
  Fd fd_;
};

enum class LockResult { acquired, held_elsewhere, failed };
LockResult try_lock_file(const std::filesystem::path& path, FileLock& out);

Fd connect_unix(const std::filesystem::path& socket_path);
// Binds a fresh socket (an old socket file is removed first), mode 0600. Error text on failure.
std::variant<Fd, std::string> listen_unix(const std::filesystem::path& socket_path);

std::optional<uid_t> peer_uid(int fd);  // SO_PEERCRED
uid_t current_uid();

// Serves a listening Unix socket on a thread of its own: each connection is
// handed to `handle` in turn and closed afterwards. Destroying it stops the
// thread and removes the socket file.
class SocketServer {
 public:
  static std::variant<std::unique_ptr<SocketServer>, std::string> start(const std::filesystem::path& socket_path,
                                                                        std::function<void(int fd)> handle);
  ~SocketServer();
  SocketServer(const SocketServer&) = delete;
  SocketServer& operator=(const SocketServer&) = delete;

 private:
  SocketServer() = default;
  void serve();
  Fd listen_;
  int wake_[2] = {-1, -1};
  std::filesystem::path path_;
  std::function<void(int)> handle_;
  std::thread thread_;
};

void set_timeouts(int fd, std::chrono::milliseconds timeout);
bool send_all(int fd, const void* data, std::size_t size);
bool recv_all(int fd, void* data, std::size_t size);
// recv_all that gives up at `deadline`, however slowly the bytes trickle in.
bool recv_all_by(int fd, void* data, std::size_t size, std::chrono::steady_clock::time_point deadline);

}  // namespace vorlandine::platform
