/*
 * Starts the program under a private X server and drives it with JSON lines over a Unix socket. A
 * test makes an Xvfb and a home folder, constructs RunningProgram, then calls connect() before
 * send(), call() or eval(). Incoming lines go through read_once() into one queue, from which
 * call() takes answers by id and wait_note() takes notices without one, so neither loses what the
 * other reads past. Child processes are started by fork and reaped through wait_exit().
 * LoopbackListener stands apart and records connections made to its port.
 */
#pragma once
// Test helpers for the real window: a private X server, temporary folders, a loopback
// listener and the running program driven over its test socket.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vorlandine::testing_desktop {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// mkdtemp replaces the X's in place, so it needs a writable string. The folder is not removed
// here; that is left to the caller.
inline fs::path make_temp_dir(const std::string& tag) {
  std::string tmpl = (fs::temp_directory_path() / ("vorl-" + tag + "-XXXXXX")).string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

// Starts argv[0], looked up on PATH, with env laid over the inherited environment. A failed exec
// shows up later as exit code 127, not as an error from this call.
inline pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                   const std::string& stderr_path = "") {
  pid_t pid = fork();
  if (pid == 0) {
    // The child leads its own process group, so that a kill of the negative pid also reaches
    // helpers it starts.
    setpgid(0, 0);
    for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    if (!stderr_path.empty()) {
      int fd = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) dup2(fd, 2);
    }
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // _exit skips the exit handlers and stdio buffers copied from the test process, which would
    // otherwise run or be flushed twice.
    _exit(127);
  }
  return pid;
}

// Waits for a child; the exit code, or none when it is still running at the deadline.
inline std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  auto end = Clock::now() + limit;
  for (;;) {
    int status = 0;
    // The child is checked before the deadline, so even a zero limit gets one look. Success also
    // reaps the child, after which its pid must not be waited for or signalled again.
    pid_t r = waitpid(pid, &status, WNOHANG);
    // Death by signal is reported as a shell does it: SIGKILL, 9, gives 137.
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (Clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A private X server for one test.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      // With -displayfd the server picks a free display number itself and writes it with a newline
      // once it is ready, so tests running side by side need not agree on numbers.
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             "-noreset", nullptr);
      _exit(127);
    }
    // The parent gives up its copy of the write end, so that a server that dies early gives end of
    // file here instead of a full wait.
    close(fds[1]);
    std::string number;
    char c;
    // The wait of up to 20 seconds applies to each byte. Reading "99" and a newline makes the
    // display ":99"; no digits means the start failed.
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    display_ = ":" + number;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      // SIGTERM lets the server remove its lock file and socket before it is reaped.
      kill(pid_, SIGTERM);
      wait_exit(pid_, std::chrono::seconds(5));
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Counts every connection made to it.
class LoopbackListener {
 public:
  LoopbackListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, so the kernel picks a free one, and getsockname reads it back for
    // port().
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 64);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        // The short timeout is what lets the thread notice stop_, as a plain accept could block
        // for good.
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        int c = accept(fd_, nullptr, nullptr);
        if (c >= 0) {
          // Counted before anything is read, so a client that connects and stays silent still
          // shows up.
          ++connections_;
          pollfd q{c, POLLIN, 0};
          char buf[256] = {};
          // A silent client holds the loop for at most half a second. One byte of the zeroed
          // buffer is left unread as the string's terminator.
          if (poll(&q, 1, 500) > 0 && ::read(c, buf, sizeof buf - 1) > 0) {
            std::lock_guard lock(mu_);
            std::string line(buf);
            first_lines_.push_back(line.substr(0, line.find('\r')));
          }
          close(c);
        }
      }
    });
  }
  ~LoopbackListener() {
    // The thread must have ended before the socket is closed, since it polls that descriptor.
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }
  int connections() const { return connections_; }
  // The first line of what each connection sent, for failure messages.
  std::string seen() const {
    std::lock_guard lock(mu_);
    std::string out;
    for (auto& l : first_lines_) out += l + "; ";
    return out;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  // Guards first_lines_, which the listener thread writes while a test may call seen(). The
  // counter is atomic and needs no lock.
  mutable std::mutex mu_;
  std::vector<std::string> first_lines_;
  std::thread thread_;
};

// The real program under a private X server, with its own data folders.
class RunningProgram {
 public:
  struct Options {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
#ifdef VORLANDINE_EXE
    std::string exe = VORLANDINE_EXE;
#else
    std::string exe;
#endif
    // When false, no socket is made and the program is not told of one, so connect() times out and
    // the calls that need a connection cannot be used.
    bool driven = true;
  };

  RunningProgram(const Xvfb& x, const fs::path& home, Options o) : home_(home) {
    fs::create_directories(home / "data");
    fs::create_directories(home / "cache");
    fs::create_directories(home / "config");
    fs::create_directories(home / "run");
    // The runtime folder is meant to be open to its owner alone, and libraries may refuse or warn
    // about a looser one.
    fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
    std::map<std::string, std::string> env = {
        {"DISPLAY", x.display()},
        {"HOME", home.string()},
        {"XDG_DATA_HOME", (home / "data").string()},
        {"XDG_CACHE_HOME", (home / "cache").string()},
        {"XDG_CONFIG_HOME", (home / "config").string()},
        {"XDG_RUNTIME_DIR", (home / "run").string()},
        {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
        {"NO_AT_BRIDGE", "1"},
        // The program's requests go to the system's proxy, here a closed loopback port:
        // nothing a desktop test runs leaves the machine, not even a name lookup.
        {"https_proxy", "http://127.0.0.1:9"},
        {"HTTPS_PROXY", "http://127.0.0.1:9"},
        {"no_proxy", ""},
        {"NO_PROXY", ""},
    };
    // This changes the test process itself. The child still gets "disabled:" from env, unless the
    // options replace it.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Applied after the defaults, so a test can override them. The driver socket is set later and
    // wins over an entry of the same name.
    for (auto& [k, v] : o.env) env[k] = v;
    // The shared counter keeps names apart when one home serves several runs. It is raised here
    // and read again below, so the first run uses driver-0.sock and stderr-1.txt.
    std::string sock = (home / ("driver-" + std::to_string(counter()++) + ".sock")).string();
    if (o.driven) {
      listen_fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      // sun_path is a small fixed array, so home has to be short enough for the whole socket path
      // to fit.
      std::snprintf(a.sun_path, sizeof a.sun_path, "%s", sock.c_str());
      bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
      // The socket listens before the program is spawned, so its connection can queue until
      // connect() accepts it.
      listen(listen_fd_, 1);
      env["VORLANDINE_TEST_DRIVER"] = sock;
    }
    stderr_path_ = (home / ("stderr-" + std::to_string(counter()) + ".txt")).string();
    std::vector<std::string> argv = {o.exe};
    argv.insert(argv.end(), o.args.begin(), o.args.end());
    started_ = Clock::now();
    pid_ = spawn(argv, env, stderr_path_);
  }

  ~RunningProgram() {
    // exited_ means wait_exit_code() has already reaped the child, whose pid the system may have
    // given to another process.
    if (pid_ > 0 && !exited_) {
      // The group goes first, to catch helpers. The second kill covers a child that has not yet
      // reached its setpgid call.
      kill(-pid_, SIGKILL);
      kill(pid_, SIGKILL);
      wait_exit(pid_, std::chrono::seconds(5));
    }
    if (conn_ >= 0) close(conn_);
    if (listen_fd_ >= 0) close(listen_fd_);
  }

  // Waits for the program to reach its driver socket.
  bool connect(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (poll(&p, 1, int(limit.count())) <= 0) return false;
    conn_ = accept(listen_fd_, nullptr, nullptr);
    return conn_ >= 0;
  }

  // Sends a request without waiting for its answer (the program may end meanwhile).
  void send(const std::string& op, json fields = json::object()) {
    fields["op"] = op;
    fields["id"] = ++next_id_;
    std::string line = fields.dump() + "\n";
    if (::write(conn_, line.data(), line.size()) != ssize_t(line.size())) throw std::runtime_error("driver write");
  }

  // Sends a request and blocks until the message with the same id arrives. Notices and answers to
  // earlier send() calls met on the way stay queued. Throws with the exit code and stderr when the
  // connection ends or time runs out.
  json call(const std::string& op, json fields = json::object(),
            std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    fields["op"] = op;
    fields["id"] = ++next_id_;
    std::string line = fields.dump() + "\n";
    if (::write(conn_, line.data(), line.size()) != ssize_t(line.size())) throw std::runtime_error("driver write");
    auto end = Clock::now() + limit;
    for (;;) {
      for (size_t i = 0; i < notes_.size(); ++i)
        if (notes_[i].value("id", json()) == json(next_id_)) {
          json m = notes_[i];
          notes_.erase(notes_.begin() + long(i));
          return m;
        }
      if (!read_once(end)) {
        // A closed connection often means the program is ending, so it gets two seconds to yield
        // an exit code for the message.
        auto code = wait_exit(pid_, std::chrono::seconds(2));
        throw std::runtime_error("no answer to " + op + " (exit " + (code ? std::to_string(*code) : "none") +
                                 "); stderr: " + stderr_text());
      }
    }
  }

  // A page busy laying out or exporting on a loaded machine answers late, not never.
  json eval(const std::string& script) {
    json r = call("eval", {{"script", script}}, std::chrono::seconds(120));
    if (!r.value("ok", false)) throw std::runtime_error("script failed: " + r.value("error", std::string()));
    return r["value"];
  }

  // Waits for a notice such as {"event":"painted"}; its arrival time since the start.
  std::optional<json> wait_note(const std::function<bool(const json&)>& match,
                                std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    auto end = Clock::now() + limit;
    for (;;) {
      // The queue is searched before reading, so a notice that arrived during an earlier call() is
      // found at once. A match is removed, and a second wait needs a second notice.
      for (size_t i = 0; i < notes_.size(); ++i)
        if (!notes_[i].contains("id") && match(notes_[i])) {
          json m = notes_[i];
          notes_.erase(notes_.begin() + long(i));
          return m;
        }
      if (!read_once(end)) return std::nullopt;
    }
  }

  std::optional<json> wait_event(const std::string& name, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return wait_note([&](const json& m) { return m.value("event", "") == "emit" && m.value("name", "") == name; },
                     limit);
  }

  std::optional<json> wait_painted(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return wait_note([](const json& m) { return m.value("event", "") == "painted"; }, limit);
  }

  std::optional<int> wait_exit_code(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    auto code = wait_exit(pid_, limit);
    if (code) exited_ = true;
    return code;
  }

  std::string stderr_text() const {
    std::ifstream in(stderr_path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  pid_t pid() const { return pid_; }
  Clock::time_point started() const { return started_; }

 private:
  // One count for all instances in the process, kept in a function so the header needs no separate
  // definition.
  static int& counter() {
    static int c = 0;
    return c;
  }

  // Waits for one batch of bytes and queues the complete lines in it. True means bytes came, not
  // that a message did, so callers search again and loop. False means the deadline passed or the
  // connection is unusable.
  bool read_once(Clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0 || conn_ < 0) return false;
    pollfd p{conn_, POLLIN, 0};
    if (poll(&p, 1, int(left)) <= 0) return false;
    char buf[65536];
    ssize_t n = ::read(conn_, buf, sizeof buf);
    if (n <= 0) return false;  // the program closed its end, most often by ending
    // A read can end in the middle of a line. After {"id":1}, a newline and {"ev, one message is
    // queued and {"ev waits here for the rest.
    buffer_.append(buf, size_t(n));
    size_t pos;
    while ((pos = buffer_.find('\n')) != std::string::npos) {
      // With exceptions turned off, text that is not JSON gives a discarded value and is skipped
      // instead of ending the test.
      json m = json::parse(buffer_.substr(0, pos), nullptr, false);
      buffer_.erase(0, pos + 1);
      if (m.is_discarded()) continue;
      if (std::getenv("VORLANDINE_TEST_VERBOSE")) std::fprintf(stderr, "driver: %s\n", m.dump().c_str());
      notes_.push_back(m);
    }
    return true;
  }

  fs::path home_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int listen_fd_ = -1, conn_ = -1;
  int next_id_ = 0;
  std::string buffer_;
  // Messages received and not yet claimed, in order of arrival.
  std::vector<json> notes_;
  std::string stderr_path_;
  Clock::time_point started_;
};

// Reads one pixel of a PNG written by the program's screenshot (through GdkPixbuf).
}  // namespace vorlandine::testing_desktop
