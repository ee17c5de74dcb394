#pragma once
// The program's one way onto the network: one HTTPS request at a time per call,
// peer and host always verified against the system's certificate authorities,
// the proxy taken from the environment as the system's. Redirects are never
// followed here: a 3xx comes back as it is, with its Location, and the caller
// judges each hop by its own rules. Body limits hold as the bytes arrive, so a
// false Content-Length reserves nothing.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vorlandine::net {

using Headers = std::vector<std::pair<std::string, std::string>>;

// What came back before the body: status, headers (names as sent), the length
// the server announced, and where a redirect points.
struct ResponseHead {
  long status = 0;
  Headers headers;
  std::optional<std::uint64_t> content_length;
  std::optional<std::string> location;

  // The first header of that name (ASCII case-insensitive).
  std::optional<std::string> header(std::string_view name) const;
};

struct Response {
  ResponseHead head;
  std::string body;  // empty when the request had a sink
};

struct Request {
  std::string method = "GET";
  std::string url;  // https only
  // Sent as given, in order. A header with an empty value is sent empty (so
  // {"User-Agent", ""} sends no user agent text at all).
  Headers headers;
  std::string body;  // sent when non-empty, or when the method is POST or PUT

  std::chrono::milliseconds timeout{30'000};          // the whole exchange, body included
  std::chrono::milliseconds connect_timeout{10'000};  // reaching the host, TLS included
  // Fails the request when no byte arrives for this long; zero: only `timeout` applies.
  std::chrono::milliseconds stall_timeout{0};

  // The most body bytes accepted, announced or received; exactly this many are allowed.
  std::uint64_t max_body = 4096;

  // Called once the headers are in, before the announced length is judged and
  // before any body byte is taken. An answer ends the request with that text
  // (kind `refused`).
  std::function<std::optional<std::string>(const ResponseHead&)> on_head;
  // When set, body bytes go here chunk by chunk instead of into Response::body;
  // an answer ends the request with that text (kind `refused`).
  std::function<std::optional<std::string>(std::string_view chunk)> sink;
  // After every chunk: bytes received so far and the announced length.
  std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)> on_progress;
  // Checked while the request waits; set, it ends the request (kind `cancelled`).
  const std::atomic<bool>* cancel = nullptr;
};

struct Failure {
  enum class Kind {
    transport,  // connection, name, TLS, time-out, a body that broke off: the network's fault
    too_large,  // more than max_body announced or received
    refused,    // on_head or sink said no
    cancelled,  // the cancel flag was set
    invalid,    // the request itself could not be made (not https, bad address)
  };
  Kind kind = Kind::transport;
  std::string message;
  // The host was never reached: the name did not resolve, the connection was refused or could
  // not be routed, or the secure channel could not be set up.
  bool connect = false;
};

using Outcome = std::variant<Response, Failure>;

// Makes requests. The default client is the system's; a client made with a
// `prepare` step lets that step adjust each connection before it is made (the
// test harness points names at loopback and trusts its own authority this way;
// the program itself never makes one).
class Client {
 public:
  using Prepare = std::function<void(void* curl_easy_handle)>;
  Client() = default;
  explicit Client(Prepare prepare) : prepare_(std::move(prepare)) {}

  Outcome send(const Request& request) const;

 private:
  Prepare prepare_;
};

const char* kind_name(Failure::Kind kind);

}  // namespace vorlandine::net
