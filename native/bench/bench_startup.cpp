// Start-up under a private X server, the median of several runs: from process start to the page's
// painted signal (page_painted), to the Plays screen painted, and on to the first page of the
// 200-page play painted once the play is clicked there; then the same play reopened at start, as
// a writer who left it finds it; beside a bare WebKitGTK window with one inline page (the
// platform's floor), alternating so all see the same machine.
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
  bool plays_already = false, page_already = false;
};

// The play as a writer finds it: clicked on the Plays screen, or reopened because it was the last open.
enum class Road { welcome, clicked, reopened };

// A reopened play stands behind the launch screen until it is in place.
const std::string kReopenedPage = "(" + kFirstPage + ") && !document.querySelector('.launch-screen')";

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

// The page's own spans of work (its "work:" measures), printed from the click (else the start)
// to a second after the first page.
constexpr const char* kWork = R"JS(
return performance.getEntriesByType('measure').filter((e) => e.name.startsWith('work:'))
  .map((e) => [e.name.slice(5), performance.timeOrigin + e.startTime, e.duration]);
)JS";

void print_milestones(RunningProgram& p, double start_epoch, double plays_at, double page_at) {
  json f = p.eval(kMilestones);
  if (!f.is_object()) return;
  const double origin = f.value("origin", 0.0);
  std::printf("  the last run's page, ms from its start: index.html by %.0f, parsed by %.0f, its scripts run by %.0f, loaded by %.0f,\n"
              "  first painted with words at %.0f; the Plays screen at %.0f, the play's first page at %.0f\n",
              f.value("page", 0.0), f.value("parsed", 0.0), f.value("ready", 0.0), f.value("loaded", 0.0), f.value("paint", 0.0),
              plays_at ? plays_at - origin : 0.0, page_at - origin);
  json work = p.eval(kWork);
  if (!work.is_array()) return;
  std::string spans;
  for (auto& w : work) {
    const double at = w[1].get<double>(), took = w[2].get<double>();
    if (at + took < std::max(plays_at, start_epoch) || at > page_at + 1000 || took < 2) continue;
    char one[96];
    std::snprintf(one, sizeof one, " %s %.0f+%.0f", w[0].get<std::string>().c_str(), at - start_epoch, took);
    spans += one;
  }
  if (!spans.empty()) std::printf("  its work, ms from the process's start, to its first page at %.0f:%s\n", page_at - start_epoch, spans.c_str());
}

std::optional<Start> program_run(const Xvfb& x, const fs::path& home, int i, Road road, bool trace = false) {
  RunningProgram::Options o;
  o.exe = program_exe();
  const fs::path run = home / ("run-" + std::to_string(i));
  o.env = {{"XDG_RUNTIME_DIR", run.string()}};
  fs::create_directories(run);
  fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
  // The clicked run forgets the play it leaves as the last one; the reopened run comes after it.
  if (road == Road::clicked) forget_last_play(home);
  RunningProgram p(x, home, o);
  const double start_epoch = epoch_ms() - ms_since(p.started());
  if (!p.connect() || !p.wait_painted()) return std::nullopt;
  Start s;
  s.painted = ms_since(p.started());
  if (road == Road::welcome) return s;
  double plays_at = 0;
  if (road == Road::clicked) {
    auto plays = painted_when(p, kPlaysScreen, std::chrono::seconds(60));
    if (!plays) return std::nullopt;
    s.plays = plays->at - start_epoch;
    s.plays_already = plays->already;
    plays_at = plays->at;
    WriterAtWindow w(p, x);
    // Watched from before the click: the page is busy after its first page's frame, and an ask
    // sent after the click would only arrive once it is free.
    if (!watch_painted(p, "firstPage", kFirstPage, std::chrono::seconds(120)) || !w.click_button(kTitle)) return std::nullopt;
  } else {
    // Watched as soon as the page answers; a page already showing it gives an upper bound.
    auto watching = watch_painted(p, "firstPage", kReopenedPage, std::chrono::seconds(120));
    if (!watching) return std::nullopt;
    s.page_already = *watching;
  }
  auto page_at = watched_painted(p, "firstPage", std::chrono::seconds(120));
  if (!page_at) return std::nullopt;
  s.page = *page_at - start_epoch;
  if (trace) print_milestones(p, start_epoch, plays_at, *page_at);
  // Closed saved, so the next start finds the folder as this one did.
  WriterAtWindow w(p, x);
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

  std::vector<double> welcome, painted, plays, page, reopened, base;
  int already = 0, reopened_already = 0;
  // One warm-up each, then alternate so all see the same machine. The reopened run follows the
  // clicked one, which left the play as the last open.
  program_run(x, fresh, -1, Road::welcome);
  if (with_play) {
    program_run(x, home, -1, Road::clicked);
    program_run(x, home, -2, Road::reopened);
  }
  floor_run(x, fresh, floor, -1);
  for (int i = 0; i < kRuns; ++i) {
    step("round " + std::to_string(i + 1) + " of " + std::to_string(kRuns));
    if (auto t = program_run(x, fresh, i, Road::welcome)) welcome.push_back(t->painted);
    if (with_play) {
      if (auto t = program_run(x, home, i, Road::clicked, i == kRuns - 1)) {
        painted.push_back(t->painted);
        plays.push_back(t->plays);
        page.push_back(t->page);
        already += t->plays_already;
      }
      if (auto t = program_run(x, home, 100 + i, Road::reopened, i == kRuns - 1)) {
        reopened.push_back(t->page);
        reopened_already += t->page_already;
      }
    }
    if (auto t = floor_run(x, fresh, floor, i)) base.push_back(*t);
  }
  std::error_code ec;
  fs::remove_all(fresh, ec);
  fs::remove_all(home, ec);
  if (welcome.empty() || base.empty() || (with_play && (page.empty() || reopened.empty()))) {
    std::fprintf(stderr, "start-up: runs failed (%zu fresh, %zu with the play clicked, %zu reopened, %zu floor)\n", welcome.size(), page.size(),
                 reopened.size(), base.size());
    return 1;
  }
  const double b = median(base);
  auto line = [b](const char* what, const std::vector<double>& v) {
    std::printf("  %-62s median of %zu runs %7.1f ms  ratio %.2f\n", what, v.size(), median(v), median(v) / b);
  };
  std::printf("  %-62s median of %zu runs %7.1f ms\n", "bare WebKitGTK window with one inline page, painted", base.size(), b);
  line("program, no app data: start to page_painted (Welcome)", welcome);
  if (with_play) {
    line("program, a Plays folder kept: start to page_painted", painted);
    line("program, a Plays folder kept: start to the Plays screen painted", plays);
    line("program: start to the 200-page play's first page, clicked there", page);
    line("program: start to the 200-page play's first page, reopened", reopened);
    std::printf("  (the play clicked on the Plays screen as soon as it was painted; in %d runs the Plays screen was\n"
                "  already there when the page was first asked, and its time is an upper bound; the reopened play's\n"
                "  first page was already there in %d runs)\n",
                already, reopened_already);
  }
  std::printf("  goal: ratio at most 1.50\n");
  return 0;
}
