#pragma once
// The host's one telemetry state: what every report is stamped with, where
// reports go, the two queues of what waits to be sent, the copy_active counters
// and the writer's sharing switch. Nothing leaves the machine unless the build
// has a report client, sharing is on and the privacy notice has been seen.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "telemetry/crash_record.hpp"
#include "telemetry/http.hpp"
#include "telemetry/usage.hpp"

namespace vorlandine::telemetry {

using MonoTime = std::chrono::steady_clock::time_point;

// The clocks the state reads; tests move them by hand.
struct Clock {
  std::function<UtcTime()> utc = [] { return std::chrono::system_clock::now(); };
  std::function<MonoTime()> mono = [] { return std::chrono::steady_clock::now(); };
};

struct ReportClient {
  std::string events_url;
  std::string envelope_url;
  Poster post;
};

struct QueuedCrash {
  CrashRecord record;
  std::filesystem::path path;
};

inline constexpr std::size_t kMaxQueuedCrashes = 20;
inline constexpr std::int64_t kReportMaxAge = 604800;  // 7 days, in seconds

struct Telemetry {
  // Fixed once registered; read without the lock.
  std::string version;
  std::string os_version;  // this system's release, three numbers; may be empty
  std::string os_name;     // "Linux"
  std::string platform;    // "linux", as the reports name it
  std::string arch;
  std::string channel = "download";
  std::optional<ReportClient> client;
  std::optional<std::filesystem::path> data_folder;
  MonoTime started;
  Clock clock;

  // The state lock guards everything below it.
  mutable std::mutex mu;
  std::vector<QueuedEvent> events;
  std::deque<QueuedCrash> crashes;
  std::optional<Counted> counters;
  std::set<std::string> surfaces_seen;
  std::uint64_t generation = 0;
  bool sharing = false;
  bool notice_seen = false;
  bool pending = false;

  std::mutex send_mu;  // one sending pass at a time; only ever tried

  Stamp stamp() const;
};

struct StartInputs {
  std::string version;
  std::optional<std::filesystem::path> data_folder;
  std::string os_name, os_version, platform, arch;
  bool share_analytics = true;
  bool privacy_notice_seen = false;
  std::optional<ReportClient> client;
  Clock clock;
};

// Builds the state: counters, app_launched, copy_active, the last-version check and
// the crash queue. The caller registers it and starts the sender thread.
std::shared_ptr<Telemetry> start_telemetry(StartInputs inputs);

void register_telemetry(std::shared_ptr<Telemetry> state);
std::shared_ptr<Telemetry> registered_telemetry();
bool telemetry_is_configured();

void set_sharing(Telemetry& state, bool on);
void apply_telemetry_settings(Telemetry& state, bool share_analytics, bool privacy_notice_seen);

void record_telemetry_event(Telemetry& state, UsageEvent event);
void queue_copy_active(Telemetry& state, UtcTime now);
void note_sent_counters(Telemetry& state, const std::vector<QueuedEvent>& batch);
// telemetry_record's body: error codes reach the local log whatever the switch says.
void record_page_event(Telemetry& state, const UsageEvent& event);

// telemetry_page_error's body, once per distinct error and for at most 10 a run.
struct PageFrame {
  std::uint64_t lineno = 0, colno = 0;
};
enum class PageErrorOutcome { written, skipped, failed };
PageErrorOutcome record_page_error(const std::filesystem::path& crashes_folder, const std::string& name,
                                   const std::vector<PageFrame>& frames, const Telemetry& state);
void forget_page_error_keys();  // tests: a new run

std::string read_last_version(const std::filesystem::path& file, bool* read_ok);

}  // namespace vorlandine::telemetry
