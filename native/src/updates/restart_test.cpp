/*
 * Exercises the install on restart, release-note addresses and the background check against a host
 * from UpdateFixture. Tests drive it by replacing parts of the host, such as its installer, clock,
 * sleep or spawn, and by setting host->record under its lock; they then read the current state and
 * the recorded events. The crash test forks, since its child has to die of a signal.
 */
#include "updates/restart.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <unistd.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "platform/process.hpp"

#include "updates/background.hpp"
#include "updates/update_fixture.hpp"

namespace vorlandine::updates {
namespace {

using namespace std::chrono_literals;
using testing_support::UpdateFixture;

// Answers what the test sets: nullopt for success, a text for failure. `during` runs inside
// install, so a test can call into the updater while an install is under way.
class FakeInstaller final : public Installer {
 public:
  std::optional<std::string> answer;
  std::atomic<int> calls{0};
  std::function<void()> during;
  std::optional<std::string> install(const PendingUpdate& u) override {
    ++calls;
    EXPECT_TRUE(u.archive);
    if (during) during();
    return answer;
  }
};

struct Restart : UpdateFixture {
  std::shared_ptr<FakeInstaller> installer = std::make_shared<FakeInstaller>();

  void SetUp() override {
    UpdateFixture::SetUp();
    host->installer = installer;
    make_ready();
    clean_buffer_state();
  }
  // Writes the record directly instead of through set_update_state, so no event is recorded before
  // the test acts.
  void make_ready() {
    auto buffer = std::make_shared<net::GrowingBuffer>(16);
    buffer->append("verified");
    UpdateDescription d;
    d.version = "1.0.5";
    d.published_at = 1000;
    std::lock_guard l(host->record.lock);
    host->record.pending = std::make_shared<const PendingUpdate>(PendingUpdate{d, buffer});
    host->record.state = ready_state_of(d);
  }
  void buffer_state(const std::string& text) { std::ofstream(dir / "buffer-state.json") << text; }
  // Names this process by its pid, without which the file would count as unsaved.
  void clean_buffer_state() {
    buffer_state(R"({"dirty":false,"pid":)" + std::to_string(::getpid()) + R"(,"updatedAt":"2026-01-01T00:00:00+00:00"})");
  }
  std::string outcome() {
    auto r = update_restart(*host);
    if (auto* o = std::get_if<RestartOutcome>(&r)) return o->kind;
    if (auto* f = std::get_if<InstallFailed>(&r)) return "failed: " + f->message;
    return "installed";
  }
};

// The two dirty cases need this process's pid, so the loop builds their text; a null text under
// another name leaves no file. A refusal must leave the ready state, the events and the installer
// untouched.
TEST_F(Restart, AnyDoubtAboutUnsavedWordsRefusesTheInstall) {
  const std::string me = std::to_string(::getpid());
  const char* missing = nullptr;
  struct Case {
    const char* name;
    const char* text;  // null: no file
  } cases[] = {
      {"dirty", nullptr}, {"no file", missing}, {"another process", R"({"dirty":false,"pid":1})"},
      {"a negative pid", R"({"dirty":false,"pid":-1})"}, {"a fractional pid", R"({"dirty":false,"pid":1.5})"},
      {"dirty as text", nullptr}, {"not JSON", "{"}, {"not an object", "[]"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir / "buffer-state.json");
    std::string name = c.name;
    if (name == "dirty") buffer_state(R"({"dirty":true,"pid":)" + me + "}");
    else if (name == "dirty as text") buffer_state(R"({"dirty":"false","pid":)" + me + "}");
    else if (c.text) buffer_state(c.text);
    const auto before = events.kinds().size();
    EXPECT_EQ(outcome(), "unsaved") << c.name;
    EXPECT_EQ(current_state(*host).kind, UpdateState::Kind::ready) << c.name;
    EXPECT_EQ(events.kinds().size(), before) << c.name;
  }
  EXPECT_EQ(installer->calls, 0);
}

TEST_F(Restart, AFailedInstallPutsTheUpdateBackAndCanBeTriedAgain) {
  installer->answer = "the disk said no";
  EXPECT_EQ(outcome(), "failed: the disk said no");
  EXPECT_EQ(events.kinds(), (std::vector<std::string>{"installing", "ready"}));
  EXPECT_EQ(events.states().back().dump(), R"({"kind":"ready","version":"1.0.5","notes":null,"publishedAt":1000})");
  // The failed update went back to the record, so the second try finds it without a new download.
  installer->answer.reset();
  EXPECT_EQ(outcome(), "installed");
  EXPECT_EQ(installer->calls, 2);
}

TEST_F(Restart, OneInstallAtATimeAndNoneWithoutAnUpdate) {
  installer->answer = "stopped";
  // The nested call comes in while the outer one installs. It can answer only because the record's
  // lock is not held during install.
  installer->during = [&] { EXPECT_EQ(outcome(), "installing"); };
  EXPECT_EQ(outcome(), "failed: stopped");

  {
    std::lock_guard l(host->record.lock);
    host->record.busy = true;  // a check or download under way
  }
  // The update was put back by the failure above, so busy alone decides the answer.
  EXPECT_EQ(outcome(), "installing");
  {
    std::lock_guard l(host->record.lock);
    host->record.busy = false;
    host->record.pending.reset();
    host->record.state = UpdateState::up_to_date(1);
  }
  EXPECT_EQ(outcome(), "notReady");
  make_ready();
  host->package_family_name = [] { return std::optional<std::string>("pkg"); };
  EXPECT_EQ(outcome(), "notReady");
}

TEST_F(Restart, TheInstallRunsOnTheBlockingPool) {
  std::thread::id ran_on;
  installer->during = [&] { ran_on = std::this_thread::get_id(); };
  // The thread can be detached because update_restart waits for the result; `ran_on` is written
  // before that wait ends.
  host->spawn_blocking = [](std::function<void()> f) { std::thread(std::move(f)).detach(); };
  EXPECT_EQ(outcome(), "installed");
  EXPECT_NE(ran_on, std::this_thread::get_id());
}

// Beta versions have notes here, alpha ones do not. "../x" shows that text which could change the
// path is refused before an address is built.
TEST(ReleaseNotes, OnlyAReleaseVersionHasNotes) {
  net::NetHosts h;
  h.links = "https://go.example";
  EXPECT_EQ(std::get<0>(release_notes_address(std::nullopt, h)), "https://go.example/releases");
  EXPECT_EQ(std::get<0>(release_notes_address("1.0.5", h)), "https://go.example/releases/v1.0.5");
  EXPECT_EQ(std::get<0>(release_notes_address("1.0.5-beta.2", h)), "https://go.example/releases/v1.0.5-beta.2");
  for (const char* v : {"1.0.5-alpha.3", "1.0", "1.0.1234567", "../x"})
    EXPECT_EQ(std::get<1>(release_notes_address(std::string(v), h)), "\"" + std::string(v) + "\" is not a version");
}

// ---- background checking

const Schedule kSchedule{};

TEST(BackgroundCheck, IsDueByTheTracksInterval) {
  using std::chrono::system_clock;
  // A fixed start makes each case exact: alpha waits 3600 s, stable 86400 s, and for stable one
  // millisecond less is not yet due.
  const auto t0 = system_clock::time_point(std::chrono::hours(500000));
  struct Case {
    std::optional<system_clock::time_point> last;
    system_clock::time_point now;
    UpdateTrack track;
    bool due;
  } cases[] = {
      {std::nullopt, t0, UpdateTrack::stable, true},
      {t0, t0 + 3599s, UpdateTrack::alpha, false},
      {t0, t0 + 3600s, UpdateTrack::alpha, true},
      {t0, t0 + 3600s, UpdateTrack::beta, false},
      {t0, t0 + 86399s + 999ms, UpdateTrack::stable, false},
      {t0, t0 + 86400s, UpdateTrack::stable, true},
      {t0, t0 - 1s, UpdateTrack::stable, true},  // the clock was set back
  };
  for (const auto& c : cases) EXPECT_EQ(check_is_due(c.last, c.now, c.track, kSchedule), c.due);
}

// The host reads `clock` through `this`, so moving the field moves its time. Both routes answer
// 204, so a check ends without a download.
struct Background : UpdateFixture {
  std::chrono::system_clock::time_point clock = std::chrono::system_clock::time_point(std::chrono::hours(500000));
  void SetUp() override {
    UpdateFixture::SetUp();
    host->now = [this] { return clock; };
    route(hosts().update + "/v1/linux/x86_64/1.0.4", [](const httplib::Request&, httplib::Response& r) { r.status = 204; });
    route(hosts().update + "/v1/alpha/linux/x86_64/1.0.4", [](const httplib::Request&, httplib::Response& r) { r.status = 204; });
  }
  int checks() {
    auto k = events.kinds();
    return static_cast<int>(std::count(k.begin(), k.end(), "checking"));
  }
};

TEST_F(Background, LooksFollowTheSwitchTheTrackAndTheClock) {
  EXPECT_TRUE(look_for_update(*host));  // none began in this run
  EXPECT_EQ(checks(), 1);
  clock += 600s;
  EXPECT_FALSE(look_for_update(*host));  // stable waits a day

  write_settings({{"updateTrack", "alpha"}, {"updateTrackKey", std::string(43, 'k')}});
  clock += 3000s;  // 3,600 s after the check began
  EXPECT_TRUE(look_for_update(*host));
  EXPECT_EQ(checks(), 2);

  // A Check Now at minute 55 puts the next automatic one an hour after it.
  clock += 55min;
  (void)check_and_download_update(*host);
  // Now 65 minutes after the last automatic check but only 10 after the manual one, so nothing is
  // due until 50 more have passed.
  clock += 10min;
  EXPECT_FALSE(look_for_update(*host));
  clock += 50min;
  EXPECT_TRUE(look_for_update(*host));

  clock -= 5h;  // set back
  EXPECT_TRUE(look_for_update(*host));

  // 48 hours is past both the hour of alpha and the day of stable, so the switch alone explains
  // the refusal.
  write_settings({{"checkForUpdates", false}});
  clock += 48h;
  EXPECT_FALSE(look_for_update(*host));
  EXPECT_EQ(check_and_download_update(*host).kind, UpdateState::Kind::upToDate);  // Check Now still checks
}

TEST_F(Background, TheThreadWaitsFifteenSecondsThenTenMinutes) {
  std::vector<std::chrono::milliseconds> sleeps;
  struct Stop {};
  // The throw from the third sleep brings control back to the test after two looks; without it the
  // loop would go on.
  host->sleep = [&](std::chrono::milliseconds d) {
    sleeps.push_back(d);
    if (sleeps.size() == 3) throw Stop{};
  };
  EXPECT_THROW(update_check_thread(*host), Stop);
  EXPECT_EQ(sleeps, (std::vector<std::chrono::milliseconds>{15s, 600s, 600s}));
  EXPECT_EQ(checks(), 1);  // the second look found nothing due on stable
}

TEST_F(Background, SetupStartsNothingWhereNothingUpdates) {
  host->package_family_name = [] { return std::optional<std::string>("pkg"); };
  start_update_thread(*host);
  EXPECT_EQ(to_json(current_state(*host)).dump(), R"({"kind":"unavailable"})");
  host = make_host();
  host->plugins = Json::object();
  start_update_thread(*host);
  EXPECT_EQ(to_json(current_state(*host)).dump(), R"({"kind":"unconfigured"})");
}

// A signal handler is a plain function with no captured state, so the path is global. It is filled
// before the fork, and the child inherits it.
char g_caught_path[256];
void note_fatal_signal(int) { platform::write_whole_file(g_caught_path, "caught", 6); }

// The addition after the recursive call and the volatile array keep each frame in use, so the
// stack really grows by at least 4096 bytes a call.
int overflow(int depth) {
  volatile char room[4096];
  room[0] = static_cast<char>(depth);
  return overflow(depth + 1) + room[0];
}

// A stack overflow on the update thread still reaches the crash handler, which
// runs on the thread's own signal stack.
TEST_F(Background, ACrashOnTheUpdateThreadIsRecorded) {
  char dir_tmpl[] = "/tmp/vorl-thread-crash.XXXXXX";
  const std::string dir = ::mkdtemp(dir_tmpl);
  std::snprintf(g_caught_path, sizeof g_caught_path, "%s/caught", dir.c_str());
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // In the child the handler goes in before the thread starts, and the replaced sleep makes that
  // thread crash at its first wait. The main thread lingers up to 20 s; if no crash comes, exit
  // status 0 fails the test.
  if (pid == 0) {
    platform::install_fatal_signal_handler(note_fatal_signal);
    host->sleep = [](std::chrono::milliseconds) { (void)overflow(0); };
    start_update_thread(*host);
    std::this_thread::sleep_for(20s);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Two things must hold: the signal still ends the process after the handler, and the handler had
  // written its file.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
  EXPECT_TRUE(std::filesystem::exists(g_caught_path)) << "the handler never ran";
  std::filesystem::remove_all(dir);
}

TEST_F(Background, ATrackChangeDropsAReadyUpdateSilentlyAndChecks) {
  {
    std::lock_guard l(host->record.lock);
    host->record.state = UpdateState::ready("1.0.5", std::nullopt, std::nullopt);
    host->record.pending = std::make_shared<const PendingUpdate>();
  }
  std::vector<std::function<void()>> spawned;
  // Spawned work is kept instead of run, so the reset to idle can be seen before the check begins.
  host->spawn = [&](std::function<void()> f) { spawned.push_back(std::move(f)); };
  restart_update_check(*host);
  EXPECT_EQ(current_state(*host).kind, UpdateState::Kind::idle);
  EXPECT_TRUE(events.kinds().empty());  // no event for the reset
  ASSERT_EQ(spawned.size(), 1u);
  spawned[0]();
  EXPECT_EQ(events.kinds().front(), "checking");

  // While an install holds the update, it stays.
  {
    std::lock_guard l(host->record.lock);
    host->record.state = UpdateState::ready("1.0.5", std::nullopt, std::nullopt);
    host->record.pending = std::make_shared<const PendingUpdate>();
    host->record.busy = true;
  }
  restart_update_check(*host);
  std::lock_guard l(host->record.lock);
  EXPECT_TRUE(host->record.pending);
}

}  // namespace
}  // namespace vorlandine::updates
