// The sending thread of the real program, in real time: the loopback test build (the
// program with the test's report site linked in) starts in the real window with sharing on,
// and its first pass reaches the receiver on loopback with the launch and the crash record
// an earlier run left.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "../../tests/loopback_https.hpp"
#include "../../tests/writer_at_window.hpp"
#include "base/version.hpp"
#include "telemetry/crash_record.hpp"

namespace vorlandine::testing_desktop {
namespace {

struct SendingThread : FreshHome {
  SendingThread() : FreshHome("sender") {}
  fs::path app_data = home / "data/org.kestry.vorlandine";
};

TEST_F(SendingThread, ItsFirstPassReachesTheReportHostFromTheRealWindow) {
  struct Received {
    std::string path, type, body;
  };
  std::mutex mu;
  std::vector<Received> got;
  vorlandine::testing::LoopbackHttps server;
  for (const char* path : {"/v1/events", "/api/vorlandine/envelope/"})
    server.http().Post(path, [&](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu);
      got.push_back({req.path, req.get_header_value("Content-Type"), req.body});
      res.status = 200;
    });
  server.start();

  fs::create_directories(app_data);
  std::ofstream(app_data / "settings.json") << R"({"privacyNoticeSeen":true,"shareAnalytics":true})";
  const auto crash = telemetry::new_crash_record(
      telemetry::CrashKind::native_panic, "NativePanic", {telemetry::Frame{"signal::SIGSEGV", std::nullopt, std::nullopt}},
      std::string(version()), telemetry::os_version_text(), "x86_64", std::chrono::system_clock::now());
  ASSERT_EQ(telemetry::write_crash_record(app_data / "crashes", crash).index(), 0u);

  RunningProgram::Options o;
  o.exe = VORLANDINE_LOOPBACK_EXE;
  o.env = {{"VORLANDINE_LOOPBACK_PORT", std::to_string(server.port())},
           {"VORLANDINE_LOOPBACK_CA", vorlandine::testing::loopback_authority().ca_cert.string()}};
  RunningProgram program(x, home, o);
  ASSERT_TRUE(program.connect()) << program.stderr_text();
  ASSERT_TRUE(program.wait_painted()) << program.stderr_text();

  // The thread's first pass comes a minute after the start; a loaded machine may take longer.
  auto heard = [&](const std::string& path) {
    std::lock_guard lock(mu);
    for (const auto& r : got)
      if (r.path == path) return true;
    return false;
  };
  for (auto end = Clock::now() + std::chrono::seconds(180);
       Clock::now() < end && !(heard("/v1/events") && heard("/api/vorlandine/envelope/"));)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

  std::unique_lock lock(mu);
  std::string events, envelope;
  for (const auto& r : got) {
    if (r.path == "/v1/events") {
      EXPECT_EQ(r.type, "application/json");
      events += r.body;
    } else {
      EXPECT_EQ(r.type, "application/x-sentry-envelope");
      envelope += r.body;
    }
  }
  EXPECT_NE(events.find("app_launched"), std::string::npos) << events << program.stderr_text();
  // The envelope names the record by its id, written without dashes.
  std::string id = crash.id;
  std::erase(id, '-');
  EXPECT_NE(envelope.find("\"event_id\":\"" + id + "\""), std::string::npos) << crash.id << "\n" << envelope;
  EXPECT_NE(envelope.find("signal::SIGSEGV"), std::string::npos) << envelope;
  // Nothing of the writer's machine beyond what reports carry: no path of theirs.
  EXPECT_EQ((events + envelope).find(home.string()), std::string::npos);
  lock.unlock();
  // Sent once: the record leaves the folder once its answer is in.
  auto crashes_left = [&] {
    std::error_code ec;
    return fs::exists(app_data / "crashes") && !fs::is_empty(app_data / "crashes", ec);
  };
  for (auto end = Clock::now() + std::chrono::seconds(20); Clock::now() < end && crashes_left();)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(crashes_left());
}

// Closing with events queued while the report host takes the connection and never answers (the
// sending thread's first pass, a minute in, is held there): the program is gone soon after the
// close. How soon is printed for the figures; the test only holds that it leaves at all.
TEST_F(SendingThread, AClosedWindowLeavesWhileTheReportHostStalls) {
  std::mutex mu;
  std::condition_variable heard;
  int asked = 0;
  bool release = false;
  vorlandine::testing::LoopbackHttps server;
  server.http().Post("/v1/events", [&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock lock(mu);
    ++asked;
    heard.notify_all();
    heard.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
    res.status = 200;
  });
  server.start();

  fs::create_directories(app_data);
  std::ofstream(app_data / "settings.json") << R"({"privacyNoticeSeen":true,"shareAnalytics":true})";
  RunningProgram::Options o;
  o.exe = VORLANDINE_LOOPBACK_EXE;
  o.env = {{"VORLANDINE_LOOPBACK_PORT", std::to_string(server.port())},
           {"VORLANDINE_LOOPBACK_CA", vorlandine::testing::loopback_authority().ca_cert.string()}};
  RunningProgram program(x, home, o);
  ASSERT_TRUE(program.connect()) << program.stderr_text();
  ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
  ASSERT_FALSE(program.call("pending-reports").value("requests", json::array()).empty()) << "the launch is queued";
  {
    // Nothing leaves in the first minute; a loaded machine may take longer.
    std::unique_lock lock(mu);
    ASSERT_TRUE(heard.wait_for(lock, std::chrono::seconds(180), [&] { return asked >= 1; })) << "the thread never sent";
  }

  const auto closed = Clock::now();
  program.send("close");
  const auto code = program.wait_exit_code(std::chrono::seconds(60));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closed).count();
  {
    std::lock_guard lock(mu);
    release = true;
    heard.notify_all();
  }
  ASSERT_TRUE(code.has_value()) << "the program never left";
  std::printf("closed with the report host stalled: gone %lld ms after the close\n", static_cast<long long>(took));
}

}  // namespace
}  // namespace vorlandine::testing_desktop
