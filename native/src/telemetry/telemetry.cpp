/*
 * Collects usage events and crash records in memory for sending, and writes page errors to disk.
 * Starting fills a shared state, then queues the launch, the activity periods that are due, a
 * version change and recent crashes. Events and crashes are queued only when a client exists and
 * sharing is on, and turning sharing off empties both queues. The state's mutex guards the queues
 * and counters; the registered state and the page error keys are process-wide, each with a mutex
 * of its own.
 */
#include "telemetry/telemetry.hpp"

#include "base/text.hpp"
#include "platform/atomic_file.hpp"
#include "platform/whole_file.hpp"
#include "telemetry/error_codes.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vorlandine::telemetry {

namespace fs = std::filesystem;

namespace {

std::mutex g_registered_mu;
std::shared_ptr<Telemetry> g_registered;

std::mutex g_keys_mu;
std::set<std::string> g_page_error_keys;
// At most this many different page errors are recorded until the keys are forgotten.
constexpr std::size_t kMaxPageErrorKeys = 10;

std::int64_t seconds(UtcTime t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

void check_last_version(Telemetry& state, const fs::path& folder) {
  const fs::path file = folder / "last-version";
  bool read_ok = false;
  std::string previous = read_last_version(file, &read_ok);
  if (read_ok && previous == state.version) return;
  // Failure is ignored; the file then keeps the old version, and the next start finds the same
  // difference again.
  if (make_directories(folder.string()).ok()) (void)write_atomically(file, state.version);
  if (!read_ok) return;  // a first run records nothing
  auto from = plain_version(previous), to = plain_version(state.version);
  // Any difference counts, a step back to an older version included. Texts that differ but have
  // equal plain versions, or none, record no update.
  if (from && to && *from != *to) {
    UsageEvent e;
    e.kind = UsageKind::update_installed;
    e.from = *from;
    e.to = *to;
    record_telemetry_event(state, e);
  }
}

void queue_crashes(Telemetry& state, const fs::path& folder) {
  const auto now = seconds(state.clock.utc());
  for (auto& [path, record] : newest_crash_records(folder / "crashes")) {
    std::lock_guard lock(state.mu);
    if (!state.client || !state.sharing || !crash_record_is_valid(record)) continue;
    auto at = parse_rfc3339(record.at);
    // Skips records dated in the future and those whose age has reached the limit: an age of
    // exactly kReportMaxAge is already too old.
    if (!at || now - *at < 0 || now - *at >= kReportMaxAge) continue;
    while (state.crashes.size() >= kMaxQueuedCrashes) state.crashes.pop_front();
    state.crashes.push_back(QueuedCrash{std::move(record), path});
    state.pending = true;
  }
}

}  // namespace

Stamp Telemetry::stamp() const { return Stamp{version, platform, arch, first_three_dot_parts(os_version), channel}; }

// `read_ok` must not be null. It is false for an unreadable file or invalid UTF-8, while an empty
// file is a good read of an empty version. White space is trimmed at both ends.
std::string read_last_version(const fs::path& file, bool* read_ok) {
  auto read = read_whole_file(file.string());
  *read_ok = read.ok() && text::is_valid_utf8(*read);
  if (!*read_ok) return {};
  std::string s = *read;
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && ws(s.back())) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && ws(s[i])) ++i;
  return s.substr(i);
}

std::shared_ptr<Telemetry> start_telemetry(StartInputs in) {
  auto state = std::make_shared<Telemetry>();
  Telemetry& s = *state;
  s.version = std::move(in.version);
  s.data_folder = std::move(in.data_folder);
  s.os_name = std::move(in.os_name);
  s.os_version = std::move(in.os_version);
  s.platform = std::move(in.platform);
  s.arch = std::move(in.arch);
  s.client = std::move(in.client);
  s.clock = std::move(in.clock);
  s.started = s.clock.mono();
  s.sharing = in.share_analytics;
  s.notice_seen = in.privacy_notice_seen;

  // Without counters queue_copy_active queues nothing, so they are loaded before it is called
  // below.
  if (s.data_folder && s.client) {
    const UtcTime now = s.clock.utc();
    s.counters = load_counters(*s.data_folder / "active.json", first_use_date(*s.data_folder, now));
  }
  // The client and sharing fields must be filled in by now, as an event recorded without them is
  // dropped.
  record_telemetry_event(s, UsageEvent{});  // app_launched
  queue_copy_active(s, s.clock.utc());
  if (s.data_folder) {
    check_last_version(s, *s.data_folder);
    queue_crashes(s, *s.data_folder);
  }
  return state;
}

void register_telemetry(std::shared_ptr<Telemetry> state) {
  std::lock_guard lock(g_registered_mu);
  g_registered = std::move(state);
}

// Returns a shared owner, so the state outlives a later register_telemetry call for as long as the
// caller holds it.
std::shared_ptr<Telemetry> registered_telemetry() {
  std::lock_guard lock(g_registered_mu);
  return g_registered;
}

bool telemetry_is_configured() {
  auto s = registered_telemetry();
  return s && s->client.has_value();
}

void set_sharing(Telemetry& state, bool on) {
  std::lock_guard lock(state.mu);
  state.sharing = on;
  // Whatever was waiting is dropped, not held for a later change of mind. The surfaces already
  // seen and the counters stay.
  if (!on) {
    state.events.clear();
    state.crashes.clear();
    state.pending = false;
    ++state.generation;
  }
}

void apply_telemetry_settings(Telemetry& state, bool share_analytics, bool privacy_notice_seen) {
  // Called before locking because it takes state.mu itself; taking the lock first would lock the
  // same mutex twice.
  set_sharing(state, share_analytics);
  std::lock_guard lock(state.mu);
  state.notice_seen = privacy_notice_seen;
}

void record_telemetry_event(Telemetry& state, UsageEvent event) {
  if (!state.client) return;
  std::lock_guard lock(state.mu);
  if (!state.sharing) return;
  // Each surface is recorded once per state. The sharing test comes earlier, so a surface shown
  // while sharing is off can still be recorded later.
  if (event.kind == UsageKind::surface_shown && !state.surfaces_seen.insert(event.surface).second) return;
  push_event(state.events, QueuedEvent{std::move(event), state.clock.utc()});
  state.pending = true;
}

// Queues one event for each period that is due by the counters and not already waiting. The
// counters are not advanced here, so without the queue check a second call before sending would
// add duplicates.
void queue_copy_active(Telemetry& state, UtcTime now) {
  if (!state.client) return;
  std::lock_guard lock(state.mu);
  if (!state.counters || !state.sharing) return;
  const InstallAge installed = install_age(*state.counters, now);
  for (Period p : {Period::day, Period::week, Period::month}) {
    if (!period_is_due(*state.counters, p, now)) continue;
    const std::string key = period_key(p, now);
    bool queued = std::any_of(state.events.begin(), state.events.end(), [&](const QueuedEvent& q) {
      // Compares the period's key at the time of queueing, so a waiting event from an earlier
      // period does not hold back the current one.
      return q.event.kind == UsageKind::copy_active && q.event.period == p && period_key(p, q.at) == key;
    });
    if (queued) continue;
    UsageEvent e;
    e.kind = UsageKind::copy_active;
    e.period = p;
    e.installed = installed;
    push_event(state.events, QueuedEvent{e, now});
    state.pending = true;
  }
}

// Advances the counters for the activity events in a batch and saves them. Each moves to the time
// its event was queued, so a batch queued before a period's end and sent after it does not mark
// the new period as done.
void note_sent_counters(Telemetry& state, const std::vector<QueuedEvent>& batch) {
  std::vector<std::pair<Period, UtcTime>> sent;
  for (const auto& q : batch)
    if (q.event.kind == UsageKind::copy_active) sent.emplace_back(q.event.period, q.at);
  if (sent.empty()) return;
  std::lock_guard lock(state.mu);
  if (!state.counters) return;
  for (auto& [p, at] : sent) advance_counter(*state.counters, p, at);
  if (state.data_folder) save_counters(*state.counters, *state.data_folder / "active.json");
}

void record_page_event(Telemetry& state, const UsageEvent& event) {
  // The local log is written even when sharing is off or there is no client, and a failure to
  // write it does not stop the event.
  if (event.kind == UsageKind::error_shown && state.data_folder)
    (void)append_error_code(*state.data_folder / "error-codes.json", event.code, state.clock.utc());
  record_telemetry_event(state, event);
}

PageErrorOutcome record_page_error(const fs::path& folder, const std::string& name,
                                   const std::vector<PageFrame>& frames, const Telemetry& state) {
  const auto& names = page_error_names();
  // A name not on the list becomes "Error", so free text from the page cannot enter the record.
  const std::string normal = std::find(names.begin(), names.end(), name) != names.end() ? name : "Error";
  std::vector<Frame> kept;
  nlohmann::json key_frames = nlohmann::json::array();
  // Looks at the first 64 frames, counting those it rejects: 64 bad frames followed by a good one
  // keep nothing.
  for (std::size_t i = 0; i < frames.size() && i < 64; ++i) {
    const auto& f = frames[i];
    if (f.lineno < 1 || f.lineno > 10'000'000 || f.colno < 1 || f.colno > 10'000'000) continue;
    kept.push_back(Frame{std::nullopt, f.lineno, f.colno});
    key_frames.push_back({{"lineno", f.lineno}, {"colno", f.colno}});
  }
  if (kept.empty()) return PageErrorOutcome::skipped;
  // Built from the normalised name and the kept frames, so two unlisted names with the same
  // positions count as one error.
  const std::string key = nlohmann::json::array({normal, key_frames}).dump();
  {
    std::lock_guard lock(g_keys_mu);
    if (g_page_error_keys.count(key) || g_page_error_keys.size() >= kMaxPageErrorKeys)
      return PageErrorOutcome::skipped;
    // Entered before the write and under the same lock as the check, so two threads cannot both
    // record one error. A failed write still uses up its place and is not tried again.
    g_page_error_keys.insert(key);
  }
  CrashRecord r = new_crash_record(CrashKind::page_error, normal, std::move(kept), state.version, state.os_version,
                                   state.arch, state.clock.utc());
  auto written = write_crash_record(folder, r);
  return std::holds_alternative<fs::path>(written) ? PageErrorOutcome::written : PageErrorOutcome::failed;
}

// Lets errors already recorded be written again and frees all the places under the limit.
void forget_page_error_keys() {
  std::lock_guard lock(g_keys_mu);
  g_page_error_keys.clear();
}

}  // namespace vorlandine::telemetry
