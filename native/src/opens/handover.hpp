#pragma once
// A later start hands its paths to the running instance and ends. The running
// instance serves a Unix domain socket in a private folder; a message is the
// tag "VORL", the payload's length in bytes (32-bit little-endian), then the
// payload: each path in UTF-16LE followed by one 0 unit. The answer is one
// byte, 1 when the paths were taken.

#include "base/event_sink.hpp"
#include "opens/pending_opens.hpp"
#include "platform/instance_lock.hpp"


#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace vorlandine::opens {

inline constexpr std::uint32_t kTag = 0x564F524C;  // "VORL" read big-endian
inline constexpr std::size_t kMaxPayload = 16 * 1024 * 1024;
// What one message may hand over; longer or relative paths are dropped.
inline constexpr std::size_t kMaxPathsPerMessage = 1024;
inline constexpr std::size_t kMaxHandedPath = 4096;

// Bytes that are not UTF-8 travel as lone surrogates U+DC80..U+DCFF and come
// back as the same bytes, so every Linux path survives the trip.
std::string encode_payload(const std::vector<std::string>& paths);
// Split at every 0 unit, empty pieces skipped; an odd last byte is ignored.
std::vector<std::string> decode_payload(std::string_view payload);
std::string encode_message(const std::vector<std::string>& paths);

struct InstanceOptions {
  std::string identifier = "org.kestry.vorlandine";
  std::chrono::milliseconds wait{5000};   // for the running instance's socket
  std::chrono::milliseconds poll{100};
  std::chrono::milliseconds timeout{5000};  // to send and to hear the answer
  // The whole of one client's message, however it trickles in: the one serving
  // thread is never held longer, so a later start always gets through.
  std::chrono::milliseconds client_deadline{2000};
  // Who is at the other end of a socket; a seam for tests.
  std::function<std::optional<uid_t>(int fd)> peer_uid;
};

// True when a running instance took the paths: this process then ends at
// once. False makes this the first instance (the lock is kept for the life of
// the process) or a start that carries on on its own.
bool hand_over_to_running_instance(const std::vector<std::string>& paths, const InstanceOptions& options = {});

// Start-up's step: the exit code to end with now, or nullopt to go on.
std::optional<int> hand_over_or_continue(const std::vector<std::string>& paths, const InstanceOptions& options = {});

// The running instance's side: serves the socket on a thread of its own.
// Each accepted message from this user queues its paths, emits app://opened
// and asks for the main window to come forward.
class OpenReceiver {
 public:
  ~OpenReceiver();
  OpenReceiver(const OpenReceiver&) = delete;
  OpenReceiver& operator=(const OpenReceiver&) = delete;

  // The answer for one message: 1 taken, 0 refused.
  std::uint8_t receive(std::uint32_t tag, std::string_view payload);

  friend std::variant<std::unique_ptr<OpenReceiver>, std::string> start_open_receiver(
      PendingOpens&, EventSink&, std::function<void()>, const InstanceOptions&);

 private:
  OpenReceiver(PendingOpens& pending, EventSink& sink, std::function<void()> bring_forward, InstanceOptions options);
  void serve_one(int fd);

  PendingOpens& pending_;
  EventSink& sink_;
  std::function<void()> bring_forward_;
  InstanceOptions options_;
  std::unique_ptr<platform::SocketServer> server_;  // last: stops before the rest goes
};

// Answers the receiver, or the error text for the line
// "Vorlandine will not receive files opened while it runs: {}".
std::variant<std::unique_ptr<OpenReceiver>, std::string> start_open_receiver(
    PendingOpens& pending, EventSink& sink, std::function<void()> bring_forward = {},
    const InstanceOptions& options = {});

}  // namespace vorlandine::opens
