// Reports and feedback as the receivers on loopback get them, over real HTTPS: the bodies byte
// for byte, each answer of the services, a stall and no network at all.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <thread>

#include "feedback/send.hpp"
#include "lib/telemetry_start.hpp"
#include "lib/test_support.hpp"
#include "telemetry/client.hpp"
#include "telemetry/error_codes.hpp"
#include "tests/loopback_https.hpp"

namespace vorlandine {
namespace {

using namespace std::chrono;
using vorlandine::testing::LoopbackHttps;
using vorlandine::testing::TempDir;

// Copies of what one request carried, so a test can look at them after the handler has returned.
struct Received {
  std::string path, type, body;
};

// Records each request in got, then lets answer fill in the reply. Handlers run on the server's
// threads, which is why got is written under mu. state() builds a Telemetry whose client talks to
// this server.
struct Receivers : ::testing::Test {
  LoopbackHttps server;
  std::mutex mu;
  std::vector<Received> got;
  // Looked up at each request, so a test changes the service's behaviour by assigning a new
  // function between sends.
  std::function<void(const httplib::Request&, httplib::Response&)> answer = [](const httplib::Request&, httplib::Response& res) {
    res.status = 200;
  };
  TempDir tmp;

  void SetUp() override {
    for (const char* path : {"/v1/events", "/api/vorlandine/envelope/", "/v1/messages"}) {
      server.http().Post(path, [this](const httplib::Request& req, httplib::Response& res) {
        {
          // Held for the push alone: answer may stall for seconds, and mu must stay free
          // meanwhile.
          std::lock_guard lock(mu);
          got.push_back({req.path, req.get_header_value("Content-Type"), req.body});
        }
        answer(req, res);
      });
    }
    // A GET that followed the redirect would be recorded here and show up as one more entry in
    // got.
    server.http().Get("/elsewhere", [this](const httplib::Request& req, httplib::Response&) {
      std::lock_guard lock(mu);
      got.push_back({req.path, "", ""});
    });
    server.start();
  }

  std::shared_ptr<telemetry::Telemetry> state(telemetry::Clock clock = {}) {
    telemetry::StartInputs in;
    in.version = "1.0.4";
    in.data_folder = tmp.path() / "app";
    in.os_name = "Linux";
    in.os_version = "6.1.0";
    in.platform = "linux";
    in.arch = "x86_64";
    in.privacy_notice_seen = true;
    const auto& hosts = testing::loopback_hosts();
    in.client = telemetry::build_report_client(
        hosts.report, [&hosts](std::string_view a) { return net::is_permitted_address(a, hosts); },
        poster_for(server.client()));
    in.clock = std::move(clock);
    auto s = telemetry::start_telemetry(std::move(in));
    std::lock_guard lock(s->mu);
    // Drops whatever the start itself queued, so tests count only the events they record.
    s->events.clear();
    return s;
  }
  static telemetry::UsageEvent code(const std::string& c) {
    telemetry::UsageEvent e;
    e.kind = telemetry::UsageKind::error_shown;
    e.code = c;
    return e;
  }
};

TEST_F(Receivers, UsageBatchesAndTheCrashEnvelopeArriveAsBuilt) {
  auto s = state();
  // Nothing is sent in the first minute after the start, so the start is moved back to just over a
  // minute ago.
  s->started = steady_clock::now() - 61s;
  for (int i = 0; i < 30; ++i) telemetry::record_telemetry_event(*s, code(telemetry::error_codes()[i % 37]));
  auto record = telemetry::new_crash_record(telemetry::CrashKind::native_panic, "NativePanic",
                                            {telemetry::Frame{"vorlandine::run", 12, std::nullopt}}, "1.0.4", "6.1.0",
                                            "x86_64", system_clock::now() - 1h);
  // std::get throws if the variant holds something other than a path, so a failed write ends the
  // test here.
  auto file = std::get<std::filesystem::path>(telemetry::write_crash_record(tmp.path() / "app" / "crashes", record));
  // The record is queued together with its file, which has to be gone once the envelope is
  // accepted.
  s->crashes.push_back({record, file});
  telemetry::send_reports(*s, 10s, false);

  // Thirty events make two batches, 25 and 5, and the crash envelope is the third request.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].path, "/v1/events");
  EXPECT_EQ(got[0].type, "application/json");
  // ordered_json keeps the keys as they were sent. Plain json would sort them, and the key check
  // below would then pass for any order.
  auto first = nlohmann::ordered_json::parse(got[0].body);
  EXPECT_EQ(first.dump(), got[0].body);  // compact, as written
  std::vector<std::string> keys;
  for (auto& [k, _] : first.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"arch", "channel", "events", "os", "platform", "version"}));
  EXPECT_EQ(first["events"].size(), 25u);
  EXPECT_EQ(first["platform"], "linux");
  EXPECT_EQ(nlohmann::json::parse(got[1].body)["events"].size(), 5u);

  EXPECT_EQ(got[2].path, "/api/vorlandine/envelope/");
  EXPECT_EQ(got[2].type, "application/x-sentry-envelope");
  EXPECT_LE(got[2].body.size(), 65536u);
  EXPECT_EQ(std::count(got[2].body.begin(), got[2].body.end(), '\n'), 3);
  // Parses the last line of the envelope. Searching from size - 2 skips the closing newline: in
  // "a\nb\nc\n", of size 6, the search starts at 4, finds the newline at 3, and the line begins at
  // 4.
  auto event = nlohmann::json::parse(got[2].body.substr(got[2].body.rfind('\n', got[2].body.size() - 2) + 1));
  std::string hex = record.id;
  // The envelope carries the record's id without its dashes.
  std::erase(hex, '-');
  EXPECT_EQ(event["event_id"], hex);
  EXPECT_EQ(event["level"], "fatal");
  EXPECT_EQ(event["exception"]["values"][0]["stacktrace"]["frames"][0]["function"], "vorlandine::run");
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(Receivers, ARedirectIsNeverFollowedAndAStallHoldsNoLock) {
  auto s = state();
  s->started = steady_clock::now() - 61s;
  answer = [](const httplib::Request&, httplib::Response& res) {
    res.status = 301;
    res.set_header("Location", "https://" + testing::loopback_hosts().report + "/elsewhere");
  };
  telemetry::record_telemetry_event(*s, code("E-SAVE"));
  telemetry::send_reports(*s, 10s, false);
  ASSERT_EQ(got.size(), 1u);  // no second request to /elsewhere
  // An answered batch is used up even when the answer is a redirect; the stalled one below is put
  // back instead.
  EXPECT_TRUE(s->events.empty());

  // The receiver stalls past the pass: recording stays quick, the pass ends at its limit.
  std::atomic<bool> release{false};
  // Stalls for up to 100 waits of 50 ms, about 5 s, which outlasts the 2 s pass. The cap lets the
  // handler end even if release is never set.
  answer = [&](const httplib::Request&, httplib::Response& res) {
    for (int i = 0; i < 100 && !release; ++i) std::this_thread::sleep_for(50ms);
    res.status = 200;
  };
  for (int i = 0; i < 5; ++i) telemetry::record_telemetry_event(*s, code("E-SAVE"));
  const auto t0 = steady_clock::now();
  // The first request was the redirected one, so a second entry in got means this pass is now
  // waiting on the stalled receiver, and the timing below covers that wait.
  std::thread pass([&] { telemetry::send_reports(*s, 2s, true); });
  while (got.size() < 2) std::this_thread::sleep_for(5ms);
  microseconds slowest{0};
  // If the pass kept the telemetry lock while sending, one of these calls would wait as long as
  // the stall.
  for (int i = 0; i < 200; ++i) {
    const auto a = steady_clock::now();
    telemetry::record_telemetry_event(*s, code("E-WATCH"));
    slowest = std::max(slowest, duration_cast<microseconds>(steady_clock::now() - a));
  }
  pass.join();
  const auto took = steady_clock::now() - t0;
  release = true;
  std::printf("[ figures ] telemetry_record while the receiver stalls: slowest of 200 %.3f ms; the 2 s pass ended after %.2f s\n",
              slowest.count() / 1000.0, duration<double>(took).count());
  EXPECT_LT(slowest, 50ms);
  // The 2 s limit plus room for a slow machine, still well short of the 5 s stall.
  EXPECT_LT(took, 3500ms);
  // 5 and then 200 events were recorded, 205 in all, yet only 100 remain.
  EXPECT_EQ(s->events.size(), 100u);  // put back, at most a hundred
}

TEST_F(Receivers, FeedbackAndEachAnswerOfTheService) {
  feedback::SendSetup setup{tmp.path() / "app", feedback_url(testing::loopback_hosts()), poster_for(server.client())};
  // The spaces are deliberate: the message must arrive with its leading ones, the email without
  // any.
  const feedback::Draft draft{"  Hello there", "  a@b.co ", false};
  // Gives the text shown to the writer, or "sent" when there is none. setup is captured by
  // reference, so the shorter time-out set later applies here too.
  auto send = [&] {
    auto r = feedback::send_feedback(setup, draft, std::nullopt);
    return r ? r->text : std::string("sent");
  };
  const std::string refused = "The feedback service couldn't accept this message.";
  struct Case {
    int status;
    std::string body;
    std::string said;
  };
  // A 201 counts as sent only if its body returns the message's own id. A 422 adds its reason to
  // the refusal only when it is one of the known sentences, so "something else" is left out.
  const Case cases[] = {
      {201, R"({"id":"another"})", std::string(feedback::kNotSent)},
      {201, std::string(4097, ' '), std::string(feedback::kNotSent)},
      {422, R"({"reason":"Check your email address."})", refused + " Check your email address."},
      {422, R"({"reason":"Technical details are too long."})", refused + " Technical details are too long."},
      {422, R"({"reason":"This message is too large to send."})", refused + " This message is too large to send."},
      {422, R"({"reason":"Shorten your message to 10,000 characters to send."})",
       refused + " Shorten your message to 10,000 characters to send."},
      {422, R"({"reason":"something else"})", refused},
      {301, "", std::string(feedback::kNotSent)},
      {503, "", std::string(feedback::kNotSent)},
  };
  for (const auto& c : cases) {
    // Capturing c by reference works because send() waits for the reply within the same turn of
    // the loop.
    answer = [&](const httplib::Request&, httplib::Response& res) {
      res.status = c.status;
      if (c.status == 301) res.set_header("Location", "https://" + testing::loopback_hosts().feedback + "/elsewhere");
      res.set_content(c.body, "application/json");
    };
    EXPECT_EQ(send(), c.said) << c.status << " " << c.body.substr(0, 40);
  }
  // The stall, on a shortened time-out, and no network at all.
  answer = [](const httplib::Request&, httplib::Response& res) {
    // Three times the 500 ms time-out set below, so the client gives up first and the late 201
    // does not count.
    std::this_thread::sleep_for(1500ms);
    res.status = 201;
  };
  setup.timeout = 500ms;
  EXPECT_EQ(send(), feedback::kNotSent);
  // Uses the same folder and draft, but a client that reaches nothing; the writer is then told of
  // being offline, not of a failed send.
  feedback::SendSetup offline{setup.folder, setup.url, poster_for(testing::unreachable_client())};
  EXPECT_EQ(feedback::send_feedback(offline, draft, std::nullopt)->text, feedback::kOffline);

  // Every attempt carried one identifier, in the message's key order; 201 with it is the end.
  std::string id;
  for (const auto& r : got) {
    if (r.path != "/v1/messages") continue;
    EXPECT_EQ(r.type, "application/json");
    auto body = nlohmann::ordered_json::parse(r.body);
    std::vector<std::string> keys;
    for (auto& [k, _] : body.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "message", "email"}));
    EXPECT_EQ(body["message"], "  Hello there");
    EXPECT_EQ(body["email"], "a@b.co");
    // The first id seen becomes the one the rest must match. A retry with a new id would look like
    // a different message to the service.
    if (id.empty()) id = body["id"];
    EXPECT_EQ(body["id"], id);
  }
  ASSERT_TRUE(feedback::is_canonical_uuid_v4(id)) << id;
  // Returns the id from the request, which is what makes a 201 count as delivered.
  answer = [](const httplib::Request& req, httplib::Response& res) {
    res.status = 201;
    res.set_content(nlohmann::json{{"id", nlohmann::json::parse(req.body)["id"]}}.dump(), "application/json");
  };
  EXPECT_EQ(send(), "sent");
  // Once the message is delivered, no saved draft may remain in the folder.
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "app" / "feedback-draft.json"));
}

}  // namespace
}  // namespace vorlandine
