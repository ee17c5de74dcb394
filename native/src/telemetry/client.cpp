/*
 * Sends queued usage events and crash records to the report host, and turns crash records into
 * envelopes. A pass takes work out of the shared Telemetry queues under state.mu, posts it with
 * that lock released, then takes the lock again to put back what should be retried. send_mu allows
 * one pass at a time. The generation number noted with the work tells whether sharing was switched
 * off during a post, in which case nothing goes back into a queue.
 */
#include "telemetry/client.hpp"

#include "telemetry/error_codes.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vorlandine::telemetry {

namespace fs = std::filesystem;
using namespace std::chrono;

std::optional<ReportClient> build_report_client(const std::string& report_host,
                                                const std::function<bool(std::string_view)>& permitted,
                                                Poster post) {
  ReportClient c{"https://" + report_host + std::string(kEventsPath),
                 "https://" + report_host + std::string(kEnvelopePath), std::move(post)};
  // post has been moved into c by now, so the test for an empty one must look at c.post.
  if (!permitted(c.events_url) || !permitted(c.envelope_url) || !c.post) return std::nullopt;
  return c;
}

// An answer that was too large still came with a status, so it is judged by that status like a
// normal one. Of the 4xx answers only 429 is retried; 404, for instance, gives up.
SendOutcome classify(const PostResult& r) {
  if (r.failure != PostResult::Failure::none && r.failure != PostResult::Failure::answer_too_large)
    return SendOutcome::retry_later;
  if (r.status >= 200 && r.status <= 299) return SendOutcome::sent;
  if ((r.status >= 500 && r.status <= 599) || r.status == 429 || r.status == 0) return SendOutcome::retry_later;
  return SendOutcome::give_up;
}

std::optional<std::string> build_crash_envelope(const QueuedCrash& crash, std::string_view app_platform) {
  const CrashRecord& r = crash.record;
  if (!crash_record_is_valid(r) || !parse_rfc3339(r.at)) return std::nullopt;
  std::string id;
  for (char c : r.id)
    if (c != '-') id += c;
  // A UUID of 36 characters loses its 4 dashes, which leaves the 32 that event_id needs.
  if (id.size() != 32) return std::nullopt;
  const bool native = r.kind == CrashKind::native_panic;

  nlohmann::ordered_json frames = nlohmann::ordered_json::array();
  for (const auto& f : r.frames) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    if (f.function) j["function"] = *f.function;
    if (f.lineno) j["lineno"] = *f.lineno;
    if (f.colno) j["colno"] = *f.colno;
    j["module"] = native ? "native" : "webview";
    frames.push_back(std::move(j));
  }
  nlohmann::ordered_json event = {
      {"event_id", id},
      {"level", "fatal"},
      {"platform", native ? "native" : "javascript"},
      {"timestamp", r.at},
      {"release", r.version},
      {"tags", {{"app_platform", std::string(app_platform)}, {"arch", r.arch}, {"os", r.os}}},
      {"exception", {{"values", nlohmann::ordered_json::array({{{"type", r.name}, {"stacktrace", {{"frames", frames}}}}})}}},
  };
  std::string payload, header;
  // dump throws when a string is not valid UTF-8. Such a record yields no envelope instead of
  // ending the sender.
  try {
    payload = event.dump();
    header = nlohmann::ordered_json{{"event_id", id}}.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  // length must be the payload's size in bytes, so the payload has to be serialized first and
  // written out unchanged.
  std::string item = nlohmann::ordered_json{{"type", "event"}, {"length", payload.size()}}.dump();
  std::string out = header + "\n" + item + "\n" + payload + "\n";
  if (out.size() > kMaxEnvelopeBytes) return std::nullopt;
  return out;
}

// The batch goes to the front because its events are older than those queued since. When the queue
// is then too long, the oldest are dropped: 25 events put back on a queue with room for 20 lose
// their first 5.
void requeue_events(std::vector<QueuedEvent>& queue, std::vector<QueuedEvent> batch) {
  queue.insert(queue.begin(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
  if (queue.size() > kMaxQueuedEvents) queue.erase(queue.begin(), queue.end() - kMaxQueuedEvents);
}

namespace {

std::int64_t secs(UtcTime t) { return duration_cast<seconds>(t.time_since_epoch()).count(); }

// The age must be at least zero and below kReportMaxAge, so a record dated in the future is
// dropped like one that is too old.
bool crash_is_current(const QueuedCrash& c, std::int64_t now) {
  if (!crash_record_is_valid(c.record)) return false;
  auto at = parse_rfc3339(c.record.at);
  return at && now - *at >= 0 && now - *at < kReportMaxAge;
}

}  // namespace

void send_reports(Telemetry& state, milliseconds limit, bool final_pass, const SendTimes& times) {
  if (state.clock.mono() - state.started < times.settle) return;
  if (!state.client) return;
  // A caller that finds a pass under way returns at once rather than waiting, so an exit pass is
  // not held up by the thread's.
  std::unique_lock send(state.send_mu, std::try_to_lock);
  if (!send.owns_lock()) return;
  const MonoTime deadline = state.clock.mono() + limit;
  {
    std::lock_guard lock(state.mu);
    if (!state.sharing || !state.notice_seen || !(final_pass || state.pending)) return;
    // Cleared before the work starts, so if it is raised again during the pass, that is kept for
    // the next one.
    state.pending = false;
  }
  const ReportClient& client = *state.client;
  for (;;) {
    // Every post gets only what remains of the limit. After 7 seconds of a 10 second pass, the
    // next post may take 3.
    const auto left = duration_cast<milliseconds>(deadline - state.clock.mono());
    if (left <= milliseconds::zero()) return;

    std::vector<QueuedEvent> batch;
    std::optional<QueuedCrash> crash;
    std::uint64_t generation;
    {
      std::lock_guard lock(state.mu);
      if (!state.sharing || !state.notice_seen) return;
      const UtcTime now = state.clock.utc();
      const auto now_s = secs(now);
      // Only the queue entry goes; this step does not touch the crash file.
      std::erase_if(state.crashes, [&](const QueuedCrash& c) { return !crash_is_current(c, now_s); });
      std::erase_if(state.events, [&](const QueuedEvent& e) {
        return is_stale_copy_active(e, now) || now_s - secs(e.at) >= kReportMaxAge;
      });
      const std::size_t n = std::min(kMaxBatch, state.events.size());
      batch.assign(std::make_move_iterator(state.events.begin()), std::make_move_iterator(state.events.begin() + n));
      state.events.erase(state.events.begin(), state.events.begin() + n);
      // Crashes wait until no events are left, and then go one per round.
      if (batch.empty() && !state.crashes.empty()) {
        crash = std::move(state.crashes.front());
        state.crashes.pop_front();
      }
      generation = state.generation;
    }
    if (batch.empty() && !crash) return;
    {
      std::lock_guard lock(state.mu);
      if (state.generation != generation) return;  // sharing went off meanwhile: all of it dropped
    }

    SendOutcome outcome;
    if (!batch.empty()) {
      outcome = classify(client.post(PostRequest{client.events_url, "application/json",
                                                 build_usage_body(batch, state.stamp()), left, 4096}));
    } else if (auto envelope = build_crash_envelope(*crash, state.platform)) {
      outcome = classify(
          client.post(PostRequest{client.envelope_url, "application/x-sentry-envelope", *envelope, left, 4096}));
    } else {
      outcome = SendOutcome::give_up;
    }

    if (!batch.empty()) {
      if (outcome == SendOutcome::retry_later) {
        std::lock_guard lock(state.mu);
        if (state.sharing && state.generation == generation) requeue_events(state.events, std::move(batch));
        return;
      }
      // Accepted and refused batches both arrive here, and neither is put back. Only an accepted
      // one lets the pass go on.
      note_sent_counters(state, batch);
      if (outcome == SendOutcome::give_up) return;
    } else {
      if (outcome == SendOutcome::retry_later) {
        std::lock_guard lock(state.mu);
        if (state.sharing && state.generation == generation) state.crashes.push_front(std::move(*crash));
        return;
      }
      if (outcome == SendOutcome::give_up) return;  // its file stays
      std::lock_guard lock(state.mu);
      // The file is deleted only after its crash was accepted, and is left alone if the generation
      // changed during the post.
      if (state.generation == generation) {
        std::error_code ec;
        fs::remove(crash->path, ec);
      }
    }
  }
}

void telemetry_sender_loop(Telemetry& state, const Sleep& sleep, const SendTimes& times) {
  if (!sleep(times.first)) return;
  for (;;) {
    // Queued before the pass so that it can go out in the same one.
    queue_copy_active(state, state.clock.utc());
    send_reports(state, times.pass, false, times);
    if (!sleep(times.pause)) return;
  }
}

// Works on copies taken under the lock, so the queues stay as they are. Events are cut as a pass
// would cut them: 60 become batches of 25, 25 and 10.
std::vector<std::pair<std::string, std::string>> pending_requests(const Telemetry& state) {
  std::vector<QueuedEvent> events;
  std::deque<QueuedCrash> crashes;
  {
    std::lock_guard lock(state.mu);
    events = state.events;
    crashes = state.crashes;
  }
  std::vector<std::pair<std::string, std::string>> out;
  for (std::size_t i = 0; i < events.size(); i += kMaxBatch) {
    std::vector<QueuedEvent> batch(events.begin() + i, events.begin() + std::min(events.size(), i + kMaxBatch));
    out.emplace_back("application/json", build_usage_body(batch, state.stamp()));
  }
  for (const auto& c : crashes)
    if (auto env = build_crash_envelope(c, state.platform)) out.emplace_back("application/x-sentry-envelope", *env);
  return out;
}

// As a final pass it does not need pending to be set, but the settle time, the sharing setting and
// the notice still apply.
void flush_at_exit(const SendTimes& times) {
  if (auto state = registered_telemetry()) send_reports(*state, times.exit, true, times);
}

}  // namespace vorlandine::telemetry
