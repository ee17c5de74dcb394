/*
 * Exercises the telemetry state from launch to delivery: what a start queues and writes to disk,
 * how events and crashes are recorded, and when a pass sends, keeps or drops them. Fixture joins a
 * temporary data folder, hand-moved clocks and an in-memory receiver, so a test needs no network
 * and can step over minutes at once. A sending test starts a state, queues work, moves the clock
 * past the first minute, sets the receiver's answer and calls send_reports. It then checks the
 * requests seen, what is left in the queues and the files in the data folder.
 */
#include "telemetry/telemetry.hpp"

#include "lib/test_support.hpp"
#include "telemetry/client.hpp"
#include "telemetry/error_codes.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <future>
#include <thread>

namespace vorlandine::telemetry {
namespace {

using namespace std::chrono;
using vorlandine::testing::read_text;
using vorlandine::testing::TempDir;
using vorlandine::testing::write_text;

// Noon UTC falls on 9 March for local offsets from -12 hours to just under +12. That matters
// because the counters use local dates while the tests expect 2026-03-09.
const UtcTime kNow = time_point_cast<system_clock::duration>(sys_days{2026y / 3 / 9} + 12h);

// Clocks a test moves by hand.
struct FakeClock {
  // Held by shared pointer so that the functions handed to the state read the same numbers a later
  // advance() moves, although they hold copies of the pointers.
  std::shared_ptr<std::atomic<std::int64_t>> utc_ms = std::make_shared<std::atomic<std::int64_t>>(
      duration_cast<milliseconds>(kNow.time_since_epoch()).count());
  // Starts at zero, so a monotonic reading in a test is simply the milliseconds advanced so far.
  std::shared_ptr<std::atomic<std::int64_t>> mono_ms = std::make_shared<std::atomic<std::int64_t>>(0);
  Clock clock() const {
    return Clock{[u = utc_ms] { return UtcTime(milliseconds(u->load())); },
                 [m = mono_ms] { return MonoTime(milliseconds(m->load())); }};
  }
  // Moves both clocks by the same amount, so elapsed time and calendar time stay in step. It can
  // be const because only the pointed-to numbers change.
  void advance(milliseconds d) const {
    *utc_ms += d.count();
    *mono_ms += d.count();
  }
};

// A receiver that keeps every request and answers as told.
struct Receiver {
  struct Seen {
    PostRequest request;
  };
  std::mutex mu;
  std::vector<PostRequest> seen;
  std::function<PostResult(const PostRequest&)> answer = [](const PostRequest&) { return PostResult{{}, 200, ""}; };
  // The returned function keeps a pointer to this Receiver, so the Receiver has to outlive the
  // state that posts through it.
  Poster poster() {
    return [this](const PostRequest& r) {
      {
        std::lock_guard lock(mu);
        seen.push_back(r);
      }
      // Runs after the lock is released and the request is kept. An answer may therefore block or
      // switch sharing off, and the request already shows in seen while its answer is pending.
      return answer(r);
    };
  }
  // Event counts of the JSON posts, in the order they arrived. Crash envelopes have another
  // content type and are passed over.
  std::vector<std::size_t> batch_sizes() {
    std::vector<std::size_t> out;
    for (const auto& r : seen)
      if (r.content_type == "application/json") out.push_back(nlohmann::json::parse(r.body)["events"].size());
    return out;
  }
};

struct Fixture {
  TempDir tmp;
  FakeClock clock;
  Receiver receiver;
  std::filesystem::path data() const { return tmp.path() / "app"; }

  // Each call builds a new state over the same data folder, so calling it twice plays a second
  // launch that finds the files the first one left.
  std::shared_ptr<Telemetry> start(bool sharing = true, bool notice = true, std::string version = "1.3.0",
                                   bool client = true) {
    StartInputs in;
    in.version = std::move(version);
    in.data_folder = data();
    in.os_name = "Linux";
    in.os_version = "6.1.0";
    in.platform = "linux";
    in.arch = "x86_64";
    in.share_analytics = sharing;
    in.privacy_notice_seen = notice;
    if (client)
      in.client = build_report_client("reports.example.test", [](std::string_view) { return true; },
                                      receiver.poster());
    in.clock = clock.clock();
    return start_telemetry(std::move(in));
  }
};

// Takes the state lock itself, so a caller must not already hold s.mu: std::mutex can't be locked
// twice by one thread.
std::vector<std::string> names(const Telemetry& s) {
  std::lock_guard lock(s.mu);
  std::vector<std::string> out;
  for (const auto& q : s.events) out.emplace_back(usage_name(q.event.kind));
  return out;
}

UsageEvent error_event(std::string code) {
  UsageEvent e;
  e.kind = UsageKind::error_shown;
  e.code = std::move(code);
  return e;
}

// Only the time varies between these records, which lets the age tests turn on nothing else.
CrashRecord crash_at(UtcTime at) {
  return new_crash_record(CrashKind::native_panic, "NativePanic", {Frame{"vorlandine::run", 12, std::nullopt}},
                          "1.3.0", "6.1.0", "x86_64", at);
}

// Four launches on one folder. With no counters stored, the day, week and month are all due, hence
// three copy_active events after app_launched.
TEST(TelemetryStart, LastVersionAndTheFirstEvents) {
  Fixture f;
  auto s = f.start();
  EXPECT_EQ(names(*s), (std::vector<std::string>{"app_launched", "copy_active", "copy_active", "copy_active"}));
  EXPECT_EQ(read_text(f.data() / "last-version"), "1.3.0");
  // The data folder is younger than the clock says it is now: the copy counts from today.
  EXPECT_EQ(read_text(f.data() / "active.json"), "{\"first\":\"2026-03-09\"}");

  // The trailing newline is a marker: had the start rewritten the file, it would read back as
  // 1.3.0 without it.
  write_text(f.data() / "last-version", "1.3.0\n");
  f.start();
  EXPECT_EQ(read_text(f.data() / "last-version"), "1.3.0\n");  // the same version: nothing written

  write_text(f.data() / "last-version", "1.2.0");
  s = f.start();
  auto n = names(*s);
  EXPECT_EQ(n.back(), "update_installed");
  EXPECT_EQ(s->events.back().event.from, "1.2.0");
  EXPECT_EQ(s->events.back().event.to, "1.3.0");
  EXPECT_EQ(read_text(f.data() / "last-version"), "1.3.0");

  // A version with a suffix is not reported as an update, so copy_active stays last in the queue,
  // yet the file is still brought up to 1.3.0.
  write_text(f.data() / "last-version", "1.3.0-beta.2");
  EXPECT_EQ(names(*f.start()).back(), "copy_active");
  EXPECT_EQ(read_text(f.data() / "last-version"), "1.3.0");
}

// The switch governs what is queued, not what is kept locally: last-version is still written and
// the crash file stays on disk, waiting in no queue.
TEST(TelemetryStart, SharingOffKeepsLocalFilesOnly) {
  Fixture f;
  write_crash_record(f.data() / "crashes", crash_at(kNow - 1h));
  auto s = f.start(false);
  EXPECT_TRUE(s->events.empty());
  EXPECT_TRUE(s->crashes.empty());
  EXPECT_EQ(read_text(f.data() / "last-version"), "1.3.0");
  EXPECT_EQ(list_crash_files(f.data() / "crashes").size(), 1u);

  // No client: nothing recorded at all, not configured.
  auto none = f.start(true, true, "1.3.0", false);
  EXPECT_TRUE(none->events.empty());
  EXPECT_FALSE(none->counters);
}

// The age limit excludes its own end. A crash 6 days 23 hours old (601200 s) is under 604800 and
// queued; one exactly 7 days old is not, nor is one dated an hour ahead. Being left out of the
// queue deletes no file.
TEST(TelemetryStart, OnlyCrashesOfTheLastSevenDaysAreQueued) {
  Fixture f;
  const auto folder = f.data() / "crashes";
  auto young = crash_at(kNow - (hours(24 * 6) + 23h));
  write_crash_record(folder, young);
  write_crash_record(folder, crash_at(kNow - hours(24 * 7)));
  write_crash_record(folder, crash_at(kNow + 1h));
  auto s = f.start();
  ASSERT_EQ(s->crashes.size(), 1u);
  EXPECT_EQ(s->crashes[0].record.id, young.id);
  EXPECT_EQ(list_crash_files(folder).size(), 3u);
}

TEST(TelemetryState, SharingOffEmptiesTheQueuesAndSurfacesCountOnce) {
  Fixture f;
  auto s = f.start();
  UsageEvent board;
  board.kind = UsageKind::surface_shown;
  board.surface = "board";
  // The second showing of the same surface adds nothing, so the count below is 1.
  record_telemetry_event(*s, board);
  record_telemetry_event(*s, board);
  const auto kinds = names(*s);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "surface_shown"), 1);
  for (int i = 0; i < 40; ++i) record_telemetry_event(*s, error_event("E-SAVE"));
  s->crashes.push_back(QueuedCrash{crash_at(kNow), {}});
  // Switching off discards what was waiting and moves generation from 0 to 1. Switching on again
  // later brings none of it back.
  set_sharing(*s, false);
  EXPECT_TRUE(s->events.empty());
  EXPECT_TRUE(s->crashes.empty());
  EXPECT_EQ(s->generation, 1u);
  record_telemetry_event(*s, error_event("E-SAVE"));
  EXPECT_TRUE(s->events.empty());
  set_sharing(*s, true);
  EXPECT_TRUE(s->events.empty());
}

TEST(TelemetryState, ErrorCodesReachTheLogWhateverTheSwitch) {
  Fixture f;
  auto s = f.start(false);
  record_page_event(*s, error_event("E-WATCH"));
  auto log = read_error_log(f.data() / "error-codes.json");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].code, "E-WATCH");
  EXPECT_TRUE(s->events.empty());
}

// Covers the rules for page errors: which names and frames are kept, when an error is skipped, and
// the limits on repeats and on the total.
TEST(TelemetryState, PageErrorsOncePerDistinctErrorAndTenARun) {
  Fixture f;
  // The remembered errors belong to the process rather than to a state, so an earlier test in the
  // same run could otherwise use up part of this one's allowance.
  forget_page_error_keys();
  auto s = f.start();
  const auto folder = f.data() / "crashes";
  std::vector<PageFrame> frames = {{12, 34}, {0, 3}};
  for (int i = 0; i < 3; ++i) record_page_error(folder, "MyError", frames, *s);
  auto files = list_crash_files(folder);
  ASSERT_EQ(files.size(), 1u);
  auto r = read_crash_record(files[0]);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->second.name, "Error");
  EXPECT_EQ(r->second.frames, (std::vector<Frame>{Frame{std::nullopt, 12, 34}}));

  EXPECT_EQ(record_page_error(folder, "TypeError", {{0, 1}}, *s), PageErrorOutcome::skipped);
  std::vector<PageFrame> seventy(70, PageFrame{0, 0});
  // The only frame with a line number sits at index 64, behind 64 without one. The error is still
  // skipped, so a usable frame that deep does not count.
  seventy[64] = PageFrame{5, 5};
  EXPECT_EQ(record_page_error(folder, "TypeError", seventy, *s), PageErrorOutcome::skipped);

  // Twelve different lines make twelve distinct errors, but one file exists already, so only nine
  // more fit under the limit of ten. The skipped errors above took no place.
  for (std::uint64_t i = 1; i <= 12; ++i) record_page_error(folder, "TypeError", {{i, 1}}, *s);
  EXPECT_EQ(list_crash_files(folder).size(), 10u);  // the first and nine more
  forget_page_error_keys();
  EXPECT_EQ(record_page_error(folder, "MyError", frames, *s), PageErrorOutcome::written);  // a new run
}

// ---- sending

struct ReportSending : ::testing::Test {
  // Declared before s and so destroyed after it, because the state's client posts into this
  // fixture's receiver.
  Fixture f;
  std::shared_ptr<Telemetry> s;
  void SetUp() override {
    s = f.start();
    {
      std::lock_guard lock(s->mu);
      s->events.clear();  // the launch's own events, out of the way
    }
    // One second past the first minute; before that a pass sends nothing.
    f.clock.advance(61s);
  }
  // Records n errors with codes taken in table order. The index wraps at 37, so with n = 60 the
  // 38th event carries the first code again.
  void queue(int n) {
    for (int i = 0; i < n; ++i) record_telemetry_event(*s, error_event(error_codes()[static_cast<std::size_t>(i) % 37]));
  }
};

// Sixty events leave as 25, 25 and 10, and the crash follows as the fourth request. The 202 shows
// that an envelope is accepted on a status other than 200.
TEST_F(ReportSending, BatchesOfTwentyFiveThenCrashesInQueueOrder) {
  const auto folder = f.data() / "crashes";
  auto record = crash_at(kNow - hours(24 * 5));
  auto path = std::get<std::filesystem::path>(write_crash_record(folder, record));
  s->crashes.push_back(QueuedCrash{record, path});
  queue(60);
  f.receiver.answer = [](const PostRequest& r) {
    return PostResult{{}, r.content_type == "application/json" ? 200 : 202, ""};
  };
  send_reports(*s, 10s, false);
  EXPECT_EQ(f.receiver.batch_sizes(), (std::vector<std::size_t>{25, 25, 10}));
  ASSERT_EQ(f.receiver.seen.size(), 4u);
  const auto first = nlohmann::json::parse(f.receiver.seen[0].body);
  EXPECT_EQ(first["events"][0]["props"]["code"], "E-BOOT");
  EXPECT_EQ(f.receiver.seen[0].url, "https://reports.example.test/v1/events");
  EXPECT_EQ(f.receiver.seen[3].url, "https://reports.example.test/api/vorlandine/envelope/");
  EXPECT_EQ(f.receiver.seen[3].content_type, "application/x-sentry-envelope");
  EXPECT_FALSE(std::filesystem::exists(path));  // accepted: its file is gone
  EXPECT_LE(f.receiver.seen[0].limit, 10000ms);
}

// A 503 ends the pass at its first request: the 25 events taken go back ahead of the other 5,
// keeping E-BOOT in front, and neither the second batch nor the crash is tried.
TEST_F(ReportSending, A503PutsTheBatchBackAndTheNextEventBringsItOut) {
  queue(30);
  s->crashes.push_back(QueuedCrash{crash_at(kNow), {}});
  f.receiver.answer = [](const PostRequest&) { return PostResult{{}, 503, ""}; };
  send_reports(*s, 10s, false);
  ASSERT_EQ(f.receiver.seen.size(), 1u);
  EXPECT_EQ(s->events.size(), 30u);
  EXPECT_EQ(s->events.front().event.code, "E-BOOT");
  EXPECT_EQ(s->crashes.size(), 1u);

  f.receiver.answer = [](const PostRequest&) { return PostResult{{}, 200, ""}; };
  send_reports(*s, 10s, false);  // nothing new since: nothing sent
  EXPECT_EQ(f.receiver.seen.size(), 1u);
  // One new event is enough to wake the queue, and the older ones still go first: 31 events leave
  // as 25 and 6, then the crash.
  record_telemetry_event(*s, error_event("E-WATCH"));
  send_reports(*s, 10s, false);
  const auto again = nlohmann::json::parse(f.receiver.seen[1].body);
  EXPECT_EQ(again["events"][0]["props"]["code"], "E-BOOT");
  EXPECT_TRUE(s->events.empty());
  EXPECT_TRUE(s->crashes.empty());
}

// Separates answers that drop a batch from those that keep it for later: 301 and 400 leave
// nothing, while 429, a timeout and a failed connection leave all 5 events.
TEST_F(ReportSending, GiveUpsAndTransportFailures) {
  struct Case {
    PostResult answer;
    std::size_t left;  // events waiting after the pass
  };
  const Case cases[] = {
      {PostResult{{}, 301, ""}, 0},  // a redirect is refused, never followed
      {PostResult{{}, 400, ""}, 0},
      {PostResult{{}, 429, ""}, 5},
      {PostResult{PostResult::Failure::timeout, 0, ""}, 5},
      {PostResult{PostResult::Failure::connect, 0, ""}, 5},
  };
  for (const auto& c : cases) {
    {
      std::lock_guard lock(s->mu);
      // Empties what the previous case kept, so each case counts only its own five events.
      s->events.clear();
    }
    queue(5);
    f.receiver.answer = [&](const PostRequest&) { return c.answer; };
    send_reports(*s, 10s, true);
    EXPECT_EQ(s->events.size(), c.left) << c.answer.status;
  }
}

TEST_F(ReportSending, AGivenUpCopyActiveCountsAsSentForItsDay) {
  {
    std::lock_guard lock(s->mu);
    // Gives a first date and no counted periods, which makes every period due again.
    s->counters = Counted{"2026-03-01", std::nullopt, std::nullopt, std::nullopt};
  }
  queue_copy_active(*s, f.clock.clock().utc());
  f.receiver.answer = [](const PostRequest&) { return PostResult{{}, 400, ""}; };
  send_reports(*s, 10s, false);
  // The refusal still marks the day as counted, in memory and in active.json. Without that, the
  // second queue_copy_active would queue the same day again.
  EXPECT_EQ(s->counters->day, period_key(Period::day, f.clock.clock().utc()));
  EXPECT_NE(read_text(f.data() / "active.json").find("\"day\""), std::string::npos);
  queue_copy_active(*s, f.clock.clock().utc());
  EXPECT_TRUE(s->events.empty());
}

TEST_F(ReportSending, NothingLeavesWithoutTheNoticeOrTooEarly) {
  queue(3);
  // Withdrawing the notice only holds events back, unlike switching sharing off, which empties the
  // queue: all three are still there after the pass.
  apply_telemetry_settings(*s, true, false);
  send_reports(*s, 10s, true);
  EXPECT_TRUE(f.receiver.seen.empty());
  EXPECT_EQ(s->events.size(), 3u);

  Fixture young;
  auto y = young.start();
  young.clock.advance(30s);
  send_reports(*y, 2s, true);
  EXPECT_TRUE(young.receiver.seen.empty());
  // 30 s and 31 s make 61 s, just past the first minute, so the same call now sends.
  young.clock.advance(31s);
  send_reports(*y, 2s, true);
  EXPECT_FALSE(young.receiver.seen.empty());
}

TEST_F(ReportSending, SharingSwitchedOffDuringARequestKeepsNothingBack) {
  queue(3);
  const auto folder = f.data() / "crashes";
  auto record = crash_at(kNow);
  auto path = std::get<std::filesystem::path>(write_crash_record(folder, record));
  f.receiver.answer = [&](const PostRequest&) {
    // Called from inside the request, this needs the state lock, so send_reports must not hold
    // that lock while it posts or the test would hang.
    set_sharing(*s, false);
    return PostResult{{}, 503, ""};
  };
  send_reports(*s, 10s, false);
  EXPECT_TRUE(s->events.empty());

  set_sharing(*s, true);
  s->crashes.push_back(QueuedCrash{record, path});
  f.receiver.answer = [&](const PostRequest&) {
    set_sharing(*s, false);
    return PostResult{{}, 200, ""};
  };
  send_reports(*s, 10s, true);
  // The receiver accepted the crash, but sharing went off before the answer came back, so its file
  // is left on disk.
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(ReportSending, RecordingNeverWaitsOnARequest) {
  queue(1);
  std::promise<void> release;
  auto released = release.get_future().share();
  f.receiver.answer = [&](const PostRequest&) {
    // Holds the request open until the test releases it, and for 5 s at most, so a failure can't
    // hang the run.
    released.wait_for(5s);
    return PostResult{{}, 200, ""};
  };
  std::thread pass([&] { send_reports(*s, 10s, false); });
  while (f.receiver.seen.empty()) std::this_thread::yield();
  const auto t0 = steady_clock::now();
  record_telemetry_event(*s, error_event("E-SAVE"));
  const auto took = steady_clock::now() - t0;
  // Must come before join, or join would sit out the rest of the wait.
  release.set_value();
  pass.join();
  EXPECT_LT(took, 500ms);
  // The exit pass finds the pass running and leaves at once.
}

TEST(CrashEnvelope, ThreeLinesOfTheRecord) {
  auto record = new_crash_record(CrashKind::page_error, "TypeError", {Frame{std::nullopt, 12, 34}, Frame{std::nullopt, 3, std::nullopt}},
                                 "1.3.0", "6.1.0", "x86_64", kNow);
  auto env = build_crash_envelope(QueuedCrash{record, {}}, "linux");
  ASSERT_TRUE(env);
  std::vector<std::string> lines;
  std::size_t i = 0;
  // Collects only text ended by a newline, so the count of three also proves that the last line is
  // terminated.
  for (std::size_t j; (j = env->find('\n', i)) != std::string::npos; i = j + 1) lines.push_back(env->substr(i, j - i));
  ASSERT_EQ(lines.size(), 3u);
  std::string hex = record.id;
  std::erase(hex, '-');
  EXPECT_EQ(nlohmann::json::parse(lines[0]), nlohmann::json({{"event_id", hex}}));
  auto item = nlohmann::json::parse(lines[1]);
  EXPECT_EQ(item["type"], "event");
  // The item header states the byte length of the event line, not counting its newline.
  EXPECT_EQ(item["length"], lines[2].size());
  auto event = nlohmann::json::parse(lines[2]);
  EXPECT_EQ(event["event_id"], hex);
  EXPECT_EQ(event["level"], "fatal");
  EXPECT_EQ(event["platform"], "javascript");
  EXPECT_EQ(event["timestamp"], "2026-03-09T12:00:00Z");
  EXPECT_EQ(event["release"], "1.3.0");
  EXPECT_EQ(event["tags"], nlohmann::json({{"app_platform", "linux"}, {"arch", "x86_64"}, {"os", "6.1.0"}}));
  auto values = event["exception"]["values"];
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0]["type"], "TypeError");
  EXPECT_EQ(values[0]["stacktrace"]["frames"],
            nlohmann::json::parse(R"([{"lineno":12,"colno":34,"module":"webview"},{"lineno":3,"module":"webview"}])"));

  // With no frames left there is nothing to report, so no envelope is built.
  record.frames.clear();
  EXPECT_FALSE(build_crash_envelope(QueuedCrash{record, {}}, "linux"));
}

TEST(SenderThread, PassesOnTheMinuteAfterTheFirst) {
  Fixture f;
  auto s = f.start();
  std::vector<std::int64_t> posted_at, slept;
  f.receiver.answer = [&](const PostRequest&) {
    posted_at.push_back(f.clock.mono_ms->load());
    return PostResult{{}, 200, ""};
  };
  int passes = 0;
  // The callback stands in for sleeping: it moves the clock by the requested time and returns
  // false on its fourth call to end the loop.
  telemetry_sender_loop(*s, [&](milliseconds d) {
    slept.push_back(d.count());
    f.clock.advance(d);
    // True on the second call only, so the event is recorded at 120000 ms, just before that
    // minute's pass.
    if (passes++ == 1) record_telemetry_event(*s, error_event("E-SAVE"));
    return passes < 4;
  });
  EXPECT_EQ(slept, (std::vector<std::int64_t>{60000, 60000, 60000, 60000}));
  // The launch's events at 60 s; the one recorded later at the next pass; then nothing new.
  EXPECT_EQ(posted_at, (std::vector<std::int64_t>{60000, 120000}));
}

}  // namespace
}  // namespace vorlandine::telemetry
