/*
 * Passes the paths of a later start to the instance already running over a Unix domain socket, and
 * serves that socket in the running one. A lock file decides the roles: the process that gets it
 * is the first instance, and one that finds it held connects, sends a single message and waits for
 * one byte. On the serving side serve_one checks the peer and the header, receive filters and
 * queues the paths, and its answer goes back. Start-up tries the hand-over first;
 * start_open_receiver takes the lock itself if that step left it free.
 */
#include "opens/handover.hpp"

#include "base/text.hpp"
#include <utf8proc.h>

#include <cstdio>

#include <mutex>

namespace vorlandine::opens {

namespace fs = std::filesystem;

namespace {

// Guards g_instance_lock, which both the hand-over and the receiver's start may set.
std::mutex g_lock_mu;
platform::FileLock g_instance_lock;  // held for the life of the first instance

void put_unit(std::string& out, std::uint16_t u) {
  out.push_back(static_cast<char>(u & 0xFF));
  out.push_back(static_cast<char>(u >> 8));
}

// Both callers treat an unknown peer, an empty answer, like a foreign user.
std::optional<uid_t> who(const InstanceOptions& o, int fd) {
  return o.peer_uid ? o.peer_uid(fd) : platform::peer_uid(fd);
}

// Both sides build these names from the same folder and identifier, so another identifier means a
// separate lock and socket.
fs::path lock_path(const fs::path& dir, const InstanceOptions& o) { return dir / (o.identifier + ".running"); }
fs::path socket_path(const fs::path& dir, const InstanceOptions& o) { return dir / (o.identifier + ".opens"); }

}  // namespace

std::string encode_payload(const std::vector<std::string>& paths) {
  std::string out;
  for (const auto& p : paths) {
    const auto* s = reinterpret_cast<const utf8proc_uint8_t*>(p.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(p.size());
    while (left > 0) {
      utf8proc_int32_t cp = 0;
      utf8proc_ssize_t n = utf8proc_iterate(s, left, &cp);
      // An invalid byte becomes one unit, 0xFF for example 0xDCFF, and reading resumes at the next
      // byte. A NUL is escaped as well, since a 0 unit would end the path early.
      if (n <= 0 || cp == 0) {
        put_unit(out, static_cast<std::uint16_t>(0xDC00 + *s));
        n = 1;
      } else if (cp < 0x10000) {
        put_unit(out, static_cast<std::uint16_t>(cp));
      } else {
        // U+1F600 gives v = 0xF600, so the units are 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 =
        // 0xDE00.
        std::uint32_t v = static_cast<std::uint32_t>(cp) - 0x10000;
        put_unit(out, static_cast<std::uint16_t>(0xD800 + (v >> 10)));
        put_unit(out, static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
      }
      s += n;
      left -= n;
    }
    put_unit(out, 0);
  }
  return out;
}

std::vector<std::string> decode_payload(std::string_view payload) {
  std::vector<std::uint16_t> units;
  for (std::size_t i = 0; i + 1 < payload.size(); i += 2) {
    // Without the casts a byte of 0x80 or more could widen to a negative number and fill the high
    // byte with ones.
    units.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(payload[i]) |
                                               (static_cast<unsigned char>(payload[i + 1]) << 8)));
  }
  std::vector<std::string> paths;
  std::string current;
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint16_t u = units[i];
    if (u == 0) {
      if (!current.empty()) paths.push_back(std::move(current));
      // A moved-from string has no specified content, so it is emptied before the next path.
      current.clear();
      continue;
    }
    // Pairs must be tried first, as the second half of one may lie in the range of escaped bytes
    // below. encode_payload writes no high surrogate on its own, so an escaped byte is not taken
    // for a second half.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      text::append_utf8(current, cp);
      ++i;
    } else if (u >= 0xDC80 && u <= 0xDCFF) {
      current.push_back(static_cast<char>(u - 0xDC00));
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      // A lone surrogate outside the escape range stands for no byte and has no UTF-8 form, so it
      // becomes the replacement character.
      text::append_utf8(current, 0xFFFD);
    } else {
      text::append_utf8(current, u);
    }
  }
  if (!current.empty()) paths.push_back(std::move(current));
  return paths;
}

std::string encode_message(const std::vector<std::string>& paths) {
  std::string payload = encode_payload(paths);
  std::string out = "VORL";
  auto n = static_cast<std::uint32_t>(payload.size());
  // Lowest byte first: a length of 258 goes out as 02 01 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  return out + payload;
}

bool hand_over_to_running_instance(const std::vector<std::string>& paths, const InstanceOptions& options) {
  auto dir = platform::private_runtime_dir(options.identifier);
  if (!std::holds_alternative<fs::path>(dir)) return false;
  const fs::path& folder = std::get<fs::path>(dir);

  platform::FileLock lock;
  switch (platform::try_lock_file(lock_path(folder, options), lock)) {
    case platform::LockResult::acquired: {
      std::lock_guard guard(g_lock_mu);
      // The local variable ends with this call, so the lock moves to the global to stay held.
      g_instance_lock = std::move(lock);
      return false;
    }
    case platform::LockResult::failed:
      return false;
    case platform::LockResult::held_elsewhere:
      break;
  }

  // The first instance takes the lock before its socket is up, so a failed connection is tried
  // again until the deadline. The deadline is tested after the attempt, so even a wait of zero
  // tries once.
  const auto deadline = std::chrono::steady_clock::now() + options.wait;
  platform::Fd fd;
  for (;;) {
    fd = platform::connect_unix(socket_path(folder, options));
    if (fd || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(options.poll);
  }
  if (!fd) return false;
  // Hand paths only to an instance of this same user.
  auto uid = who(options, fd.get());
  if (!uid || *uid != platform::current_uid()) return false;

  platform::set_timeouts(fd.get(), options.timeout);
  std::string message = encode_message(paths);
  if (!platform::send_all(fd.get(), message.data(), message.size())) return false;
  unsigned char answer = 0;
  // A closed connection, a timeout or a 0 all give false, and this start then opens its files
  // itself.
  if (!platform::recv_all(fd.get(), &answer, 1)) return false;
  return answer == 1;
}

std::optional<int> hand_over_or_continue(const std::vector<std::string>& paths, const InstanceOptions& options) {
  if (hand_over_to_running_instance(paths, options)) return 0;
  return std::nullopt;
}

// Keeps references to pending and sink, so both must outlive the receiver.
OpenReceiver::OpenReceiver(PendingOpens& pending, EventSink& sink, std::function<void()> bring_forward,
                           InstanceOptions options)
    : pending_(pending), sink_(sink), bring_forward_(std::move(bring_forward)), options_(std::move(options)) {}

OpenReceiver::~OpenReceiver() = default;

std::uint8_t OpenReceiver::receive(std::uint32_t tag, std::string_view payload) {
  if (tag != kTag) return 0;
  std::vector<std::string> paths;
  // Dropped paths neither refuse the message nor count towards the limit below.
  for (auto& p : decode_payload(payload)) {
    // Only whole paths: a relative one would be read against this process's folder.
    if (p.empty() || p[0] != '/' || p.size() > kMaxHandedPath) continue;
    paths.push_back(std::move(p));
  }
  // Never "taken" for paths that would be dropped: refused, the later start opens them itself.
  if (paths.size() > kMaxPathsPerMessage) {
    std::fprintf(stderr, "vorlandine: %zu files handed over at once, more than %zu; not taken\n", paths.size(),
                 kMaxPathsPerMessage);
    return 0;
  }
  // With no paths left the queue is skipped but the answer is still 1, so a start without files
  // brings the running window forward.
  if (!paths.empty() && !pending_.add_pending_opens(paths)) {
    std::fprintf(stderr, "vorlandine: %zu files handed over while %zu wait already; not taken\n", paths.size(),
                 kMaxPendingOpens);
    return 0;
  }
  // The paths are queued before the event goes out, so a listener that fetches them at once finds
  // them. Both calls run on the thread that serves the socket.
  sink_.emit("app://opened", nullptr);
  if (bring_forward_) bring_forward_();
  return 1;
}

void OpenReceiver::serve_one(int fd) {
  platform::set_timeouts(fd, options_.timeout);
  unsigned char refuse = 0;
  auto uid = who(options_, fd);
  // The peer is checked before anything is read, and the 0 spares it waiting for its timeout.
  if (!uid || *uid != platform::current_uid()) {
    platform::send_all(fd, &refuse, 1);
    return;
  }
  // One deadline covers header and payload: with the default of 2 seconds, a header that takes 1.5
  // leaves 0.5 for the rest.
  const auto deadline = std::chrono::steady_clock::now() + options_.client_deadline;
  unsigned char header[8];
  if (!platform::recv_all_by(fd, header, sizeof header, deadline)) return;
  // The tag is read highest byte first and the size lowest byte first, as encode_message writes
  // them.
  std::uint32_t tag = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                      (std::uint32_t{header[2]} << 8) | std::uint32_t{header[3]};
  std::uint32_t size = std::uint32_t{header[4]} | (std::uint32_t{header[5]} << 8) | (std::uint32_t{header[6]} << 16) |
                       (std::uint32_t{header[7]} << 24);
  // Must come before the payload is allocated, since the 32-bit size could ask for nearly 4 GiB.
  if (tag != kTag || size > kMaxPayload) {
    platform::send_all(fd, &refuse, 1);
    return;
  }
  std::string payload(size, '\0');
  if (size > 0 && !platform::recv_all_by(fd, payload.data(), size, deadline)) return;
  unsigned char answer = receive(tag, payload);
  platform::send_all(fd, &answer, 1);
}

std::variant<std::unique_ptr<OpenReceiver>, std::string> start_open_receiver(PendingOpens& pending, EventSink& sink,
                                                                             std::function<void()> bring_forward,
                                                                             const InstanceOptions& options) {
  auto dir = platform::private_runtime_dir(options.identifier);
  if (auto* error = std::get_if<std::string>(&dir)) return *error;
  const fs::path& folder = std::get<fs::path>(dir);
  {
    std::lock_guard guard(g_lock_mu);
    if (!g_instance_lock.held()) {
      // A start whose hand-over failed may find the first instance gone by now.
      platform::FileLock lock;
      // Failing to get the lock here means no server is started, so two instances do not serve the
      // same socket path.
      if (platform::try_lock_file(lock_path(folder, options), lock) != platform::LockResult::acquired) {
        return std::string("another instance is receiving them");
      }
      g_instance_lock = std::move(lock);
    }
  }
  // The constructor is private, so make_unique cannot reach it; this friend function can.
  std::unique_ptr<OpenReceiver> r(new OpenReceiver(pending, sink, std::move(bring_forward), options));
  // The handler keeps a raw pointer, which stays good when r is moved to the caller. A client may
  // be served before server_ is set below, so serve_one must not use that field.
  auto server = platform::SocketServer::start(socket_path(folder, options), [raw = r.get()](int fd) { raw->serve_one(fd); });
  if (auto* error = std::get_if<std::string>(&server)) return *error;
  r->server_ = std::move(std::get<std::unique_ptr<platform::SocketServer>>(server));
  return r;
}

}  // namespace vorlandine::opens
