// Start-up under a private X server, the median of several runs: from process start to the page's
// painted signal (page_painted), to the Plays screen painted, and on to the first page of the
// 200-page play painted once the play is clicked there; beside a bare WebKitGTK window with one
// inline page (the platform's floor), alternating so both see the same machine.
#include "../src/platform/webview.hpp"
#include "window_bench_home.hpp"

using namespace vorlandine::bench;

namespace {

constexpr int kRuns = 9;
const char* kTitle = "The Harbour Clock";

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

struct Start {
  double painted = 0, plays = 0, page = 0;
  bool plays_already = false;
};

// Where the last run's page spent its start, from the page's own clock (ms since it began to
// load). The web view keeps no resource timings for the program's own scheme, so the milestones
// stand in for them: the gap from parsed to its scripts run is the page's one script arriving,
// compiled and run.
constexpr const char* kMilestones = R"JS(
const nav = performance.getEntriesByType('navigation')[0];
const paint = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
return { page: nav ? nav.responseEnd : 0, parsed: nav ? nav.domInteractive : 0, ready: nav ? nav.domContentLoadedEventEnd : 0,
         loaded: nav ? nav.loadEventEnd : 0, paint: paint ? paint.startTime : 0, origin: performance.timeOrigin };
)JS";

void print_milestones(RunningProgram& p, double plays_at, double page_at) {
  json f = p.eval(kMilestones);
  if (!f.is_object()) return;
  const double origin = f.value("origin", 0.0);
  std::printf("  the last run's page, ms from its start: index.html by %.0f, parsed by %.0f, its scripts run by %.0f, loaded by %.0f,\n"
              "  first painted with words at %.0f; the Plays screen at %.0f, the play's first page at %.0f\n",
              f.value("page", 0.0), f.value("parsed", 0.0), f.value("ready", 0.0), f.value("loaded", 0.0), f.value("paint", 0.0),
              plays_at - origin, page_at - origin);
}

std::optional<Start> program_run(const Xvfb& x, const fs::path& home, int i, bool with_play, bool trace = false) {
  RunningProgram::Options o;
  o.exe = program_exe();
  const fs::path run = home / ("run-" + std::to_string(i));
  o.env = {{"XDG_RUNTIME_DIR", run.string()}};
  fs::create_directories(run);
  fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
  if (with_play) forget_last_play(home);
  RunningProgram p(x, home, o);
  const double start_epoch = epoch_ms() - ms_since(p.started());
  if (!p.connect() || !p.wait_painted()) return std::nullopt;
  Start s;
  s.painted = ms_since(p.started());
  if (!with_play) return s;
  auto plays = painted_when(p, kPlaysScreen, std::chrono::seconds(60));
  if (!plays) return std::nullopt;
  s.plays = plays->at - start_epoch;
  s.plays_already = plays->already;
  WriterAtWindow w(p, x);
  // Watched from before the click: the page is busy after its first page's frame, and an ask
  // sent after the click would only arrive once it is free.
  if (!watch_painted(p, "firstPage", kFirstPage, std::chrono::seconds(120)) || !w.click_button(kTitle)) return std::nullopt;
  auto page_at = watched_painted(p, "firstPage", std::chrono::seconds(120));
  if (!page_at) return std::nullopt;
  s.page = *page_at - start_epoch;
  if (trace) print_milestones(p, plays->at, *page_at);
  // Closed saved, so the next start finds the folder as this one did.
  w.wait_for(kSaved, std::chrono::seconds(30));
  p.call("close");
  p.wait_exit_code(std::chrono::seconds(20));
  return s;
}

std::optional<double> floor_run(const Xvfb& x, const fs::path& home, const fs::path& exe, int i) {
  const std::string sock = (home / ("floor-" + std::to_string(i) + ".sock")).string();
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", sock.c_str());
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(fd, 1);
  auto start = Clock::now();
  const char* policy = vorlandine::platform::has_gpu_render_node() ? "default" : "direct";
  pid_t pid = spawn({exe.string(), sock, policy},
                    {{"DISPLAY", x.display()}, {"HOME", home.string()}, {"XDG_DATA_HOME", (home / "data").string()},
                     {"XDG_CACHE_HOME", (home / "cache").string()}, {"NO_AT_BRIDGE", "1"}},
                    (home / "floor-stderr.txt").string());
  std::optional<double> result;
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 60000) > 0) {
    int c = accept(fd, nullptr, nullptr);
    char buf[64];
    if (c >= 0 && read(c, buf, sizeof buf) > 0) result = ms_since(start);
    if (c >= 0) close(c);
  }
  close(fd);
  kill(pid, SIGKILL);
  wait_exit(pid, std::chrono::seconds(5));
  return result;
}

}  // namespace

int main() {
  const fs::path bench_dir = fs::read_symlink("/proc/self/exe").parent_path();
  const fs::path floor = bench_dir / "startup_floor";
  const std::string play = read_text(std::getenv("VORLANDINE_BENCH_PLAY") ? std::getenv("VORLANDINE_BENCH_PLAY") : "");
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Xvfb x;
  const fs::path fresh = make_temp_dir("bench-startup"), home = make_temp_dir("bench-startup-play");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  const bool with_play = !play.empty() && make_play_home(x, home, kTitle, play).has_value();
  if (play.empty()) std::printf("start-up: the 200-page play is missing (run through make bench): the Plays screen and the play are skipped\n");
  std::printf("start-up under Xvfb, load average %s; both draw %s\n", load_average().c_str(),
              vorlandine::platform::has_gpu_render_node() ? "composited where the engine chooses"
                                                          : "without compositing (no GPU render node)");

  std::vector<double> welcome, painted, plays, page, base;
  int already = 0;
  // One warm-up each, then alternate so all see the same machine.
  program_run(x, fresh, -1, false);
  if (with_play) program_run(x, home, -1, true);
  floor_run(x, fresh, floor, -1);
  for (int i = 0; i < kRuns; ++i) {
    step("round " + std::to_string(i + 1) + " of " + std::to_string(kRuns));
    if (auto t = program_run(x, fresh, i, false)) welcome.push_back(t->painted);
    if (with_play)
      if (auto t = program_run(x, home, i, true, i == kRuns - 1)) {
        painted.push_back(t->painted);
        plays.push_back(t->plays);
        page.push_back(t->page);
        already += t->plays_already;
      }
    if (auto t = floor_run(x, fresh, floor, i)) base.push_back(*t);
  }
  std::error_code ec;
  fs::remove_all(fresh, ec);
  fs::remove_all(home, ec);
  if (welcome.empty() || base.empty() || (with_play && page.empty())) {
    std::fprintf(stderr, "start-up: runs failed (%zu fresh, %zu with the play, %zu floor)\n", welcome.size(), page.size(), base.size());
    return 1;
  }
  const double b = median(base);
  auto line = [b](const char* what, const std::vector<double>& v) {
    std::printf("  %-58s median of %zu runs %7.1f ms  ratio %.2f\n", what, v.size(), median(v), median(v) / b);
  };
  std::printf("  %-58s median of %zu runs %7.1f ms\n", "bare WebKitGTK window with one inline page, painted", base.size(), b);
  line("program, no app data: start to page_painted (Welcome)", welcome);
  if (with_play) {
    line("program, a Plays folder kept: start to page_painted", painted);
    line("program, a Plays folder kept: start to the Plays screen painted", plays);
    line("program: start to the 200-page play's first page painted", page);
    std::printf("  (the play clicked on the Plays screen as soon as it was painted; in %d runs the Plays screen was\n"
                "  already there when the page was first asked, and its time is an upper bound)\n",
                already);
  }
  std::printf("  goal: ratio at most 1.50\n");
  return 0;
}
