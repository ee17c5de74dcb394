#pragma once
// Where updates stand: one UpdateState in the shared record `Updates`, beside
// the verified update waiting to be installed and the background check's
// bookkeeping. Every change but one silent reset goes through set_update_state,
// which tells the page with `updates://state`.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/json_fields.hpp"
#include "network/growing_buffer.hpp"
#include "network/http.hpp"

namespace vorlandine::updates {

inline constexpr std::string_view kStateEvent = "updates://state";

enum class FailureReason { offline, signature, noKey, other };
std::string_view written_form(FailureReason r);

struct UpdateState {
  enum class Kind { idle, unconfigured, checking, upToDate, downloading, ready, installing, failed, unavailable };
  Kind kind = Kind::idle;
  std::uint64_t checked_at = 0;            // upToDate, failed
  std::string version;                     // downloading, ready, installing
  std::uint64_t received = 0;              // downloading
  std::optional<std::uint64_t> total;      // downloading
  std::optional<std::string> notes;        // ready
  std::optional<std::int64_t> published_at;  // ready
  FailureReason reason = FailureReason::other;  // failed
  std::string message;                     // failed

  static UpdateState of(Kind k) {
    UpdateState s;
    s.kind = k;
    return s;
  }
  static UpdateState up_to_date(std::uint64_t at);
  static UpdateState downloading(std::string version, std::uint64_t received, std::optional<std::uint64_t> total);
  static UpdateState ready(std::string version, std::optional<std::string> notes, std::optional<std::int64_t> published);
  static UpdateState installing(std::string version);
  static UpdateState failed(FailureReason reason, std::string message, std::uint64_t at);
};

// The written form: `kind` first, then the kind's keys in order, absent values as null.
Json to_json(const UpdateState& s);

// What the manifest offered, as the install needs it.
struct UpdateDescription {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::int64_t> published_at;  // ms since 1970 UTC, from whole seconds
  std::string archive_url;
  std::string signature;  // base64 of the minisign signature file
  net::Headers request_headers;
  std::chrono::milliseconds timeout{30'000};
};

struct PendingUpdate {
  UpdateDescription update;
  std::shared_ptr<const net::GrowingBuffer> archive;  // verified; shared read-only
};

// The shared record; one lock guards it all, held only for short reads and writes.
struct Updates {
  std::mutex lock;
  std::shared_ptr<const PendingUpdate> pending;
  UpdateState state;
  std::optional<std::chrono::system_clock::time_point> last_check;
  bool busy = false;
};

UpdateState ready_state_of(const UpdateDescription& d);

}  // namespace vorlandine::updates
