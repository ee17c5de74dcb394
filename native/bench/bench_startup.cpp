// Start-up under a private X server, the median of several runs: from process start to the page's
// painted signal (page_painted), to the Plays screen painted, and on to the first page of the
// 200-page play painted once the play is clicked there; then the same play reopened at start, as
// a writer who left it finds it. Beside them, in the same rounds, process by process: the peer
// that does that job with nothing else (the same window and scheme, the script read through one
// command, parsed by the play's own reader and shown in the bare framework editor), and a bare
// WebKitGTK window with one inline page (the platform's floor). All of it on every core, then on two.
#include <sched.h>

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
  std::optional<Resident> memory;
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

// Once the whole play is in the editor: the count of its blocks has stood still for two seconds.
void wait_whole_play(RunningProgram& p) {
  for (int same = 0, last = -1, i = 0; same < 4 && i < 120; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const json n = p.eval("return document.querySelectorAll('.paneroot .play-editor > .pl').length;");
    const int now = n.is_number() ? n.get<int>() : -1;
    same = now == last ? same + 1 : 0;
    last = now;
  }
}

// `trace` prints where the page spent its start and, with the play open, measures its memory.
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
  if (trace) {
    wait_whole_play(p);
    s.memory = resident_of(p.pid());
  }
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

struct Peer {
  double page = 0;
  std::optional<Resident> memory;
};

// The peer: its page's stamp of the frame that showed the play, from the process's start; with
// `memory`, what its processes hold with the play shown, a second later.
std::optional<Peer> peer_run(const Xvfb& x, const fs::path& home, const fs::path& exe, const fs::path& page, const fs::path& play, int i,
                             bool memory) {
  const std::string sock = (home / ("peer-" + std::to_string(i) + ".sock")).string();
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", sock.c_str());
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(fd, 1);
  const double start_epoch = epoch_ms();
  const char* policy = vorlandine::platform::has_gpu_render_node() ? "default" : "direct";
  pid_t pid = spawn({exe.string(), sock, policy, page.string(), play.string()},
                    {{"DISPLAY", x.display()}, {"HOME", home.string()}, {"XDG_DATA_HOME", (home / "data").string()},
                     {"XDG_CACHE_HOME", (home / "cache").string()}, {"NO_AT_BRIDGE", "1"}},
                    (home / "peer-stderr.txt").string());
  std::optional<Peer> result;
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 60000) > 0) {
    int c = accept(fd, nullptr, nullptr);
    std::string line;
    char buf[64];
    for (ssize_t n; c >= 0 && (n = read(c, buf, sizeof buf)) > 0;) line.append(buf, std::size_t(n));
    if (c >= 0) close(c);
    if (!line.empty()) result = Peer{std::strtod(line.c_str(), nullptr) - start_epoch, std::nullopt};
  }
  close(fd);
  unlink(sock.c_str());
  if (result && memory) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    result->memory = resident_of(pid);
  }
  kill(pid, SIGKILL);
  wait_exit(pid, std::chrono::seconds(5));
  return result;
}

// One round's figures, each missing where its run failed.
struct Round {
  std::optional<double> welcome, painted, plays, page, reopened, floor, peer;
};

std::vector<double> of(const std::vector<Round>& rounds, std::optional<double> Round::*field) {
  std::vector<double> out;
  for (const auto& r : rounds)
    if (r.*field) out.push_back(*(r.*field));
  return out;
}

// Each round's ratio of the program's run to the peer's in the same round.
std::vector<double> ratios(const std::vector<Round>& rounds, std::optional<double> Round::*field) {
  std::vector<double> out;
  for (const auto& r : rounds)
    if (r.*field && r.peer) out.push_back(*(r.*field) / *r.peer);
  return out;
}

// Every figure on the machine as it is now (its cores as `cores` says); false when runs failed.
bool measure(const std::string& play, const std::string& cores) {
  const fs::path bench_dir = fs::read_symlink("/proc/self/exe").parent_path();
  const fs::path floor = bench_dir / "startup_floor", peer = bench_dir / "startup_peer";
  const char* peer_page = std::getenv("VORLANDINE_BENCH_STARTUP_PEER");
  Xvfb x;
  const fs::path fresh = make_temp_dir("bench-startup"), home = make_temp_dir("bench-startup-play");
  const auto script = play.empty() ? std::nullopt : make_play_home(x, home, kTitle, play);
  const bool with_play = script.has_value();
  const bool with_peer = with_play && peer_page && fs::exists(peer_page) && fs::exists(peer);
  if (play.empty()) std::printf("start-up: the 200-page play is missing (run through make bench): the Plays screen and the play are skipped\n");
  else if (!with_peer) std::printf("start-up: the peer or its page is missing (run through make bench): no ratios to it\n");
  std::printf("start-up under Xvfb on %s, load average %s; all draw %s\n", cores.c_str(), load_average().c_str(),
              vorlandine::platform::has_gpu_render_node() ? "composited where the engine chooses"
                                                          : "without compositing (no GPU render node)");

  std::vector<Round> rounds;
  std::optional<Resident> program_memory, peer_memory;
  // One warm-up each, then alternate so all see the same machine. The reopened run follows the
  // clicked one, which left the play as the last open.
  program_run(x, fresh, -1, Road::welcome);
  if (with_play) {
    program_run(x, home, -1, Road::clicked);
    program_run(x, home, -2, Road::reopened);
  }
  floor_run(x, fresh, floor, -1);
  if (with_peer) peer_run(x, home, peer, peer_page, *script, -1, false);
  for (int i = 0; i < kRuns; ++i) {
    step("round " + std::to_string(i + 1) + " of " + std::to_string(kRuns) + " on " + cores);
    const bool last = i == kRuns - 1;
    Round r;
    if (auto t = program_run(x, fresh, i, Road::welcome)) r.welcome = t->painted;
    if (with_play) {
      if (auto t = program_run(x, home, i, Road::clicked, last)) {
        r.painted = t->painted;
        r.plays = t->plays;
        r.page = t->page;
      }
      if (auto t = program_run(x, home, 100 + i, Road::reopened, last)) {
        r.reopened = t->page;
        if (t->memory) program_memory = t->memory;
      }
    }
    if (auto t = floor_run(x, fresh, floor, i)) r.floor = *t;
    if (with_peer) {
      if (auto t = peer_run(x, home, peer, peer_page, *script, i, last)) {
        r.peer = t->page;
        if (t->memory) peer_memory = t->memory;
      }
    }
    rounds.push_back(r);
  }
  std::error_code ec;
  fs::remove_all(fresh, ec);
  fs::remove_all(home, ec);
  const auto welcome = of(rounds, &Round::welcome), base = of(rounds, &Round::floor), page = of(rounds, &Round::page),
             reopened = of(rounds, &Round::reopened), peers = of(rounds, &Round::peer);
  if (welcome.empty() || base.empty() || (with_play && (page.empty() || reopened.empty())) || (with_peer && peers.empty())) {
    std::fprintf(stderr, "start-up: runs failed (%zu fresh, %zu with the play clicked, %zu reopened, %zu floor, %zu peer)\n", welcome.size(),
                 page.size(), reopened.size(), base.size(), peers.size());
    return false;
  }
  const double b = median(base);
  auto line = [b](const char* what, const std::vector<double>& v) {
    std::printf("  %-62s median of %zu runs %7.1f ms  ratio %.2f\n", what, v.size(), median(v), median(v) / b);
  };
  std::printf("  %-62s median of %zu runs %7.1f ms\n", "bare WebKitGTK window with one inline page, painted", base.size(), b);
  line("program, no app data: start to page_painted (Welcome)", welcome);
  if (with_play) {
    line("program, a Plays folder kept: start to page_painted", of(rounds, &Round::painted));
    line("program, a Plays folder kept: start to the Plays screen painted", of(rounds, &Round::plays));
    line("program: start to the 200-page play's first page, clicked there", page);
    line("program: start to the 200-page play's first page, reopened", reopened);
  }
  std::printf("  (ratios to the bare window; its goal: first paint at most 1.50)\n");
  if (!with_peer) return true;
  const double q = median(peers);
  std::printf("  against the peer: the same window and scheme, the script read through one command, parsed by the play's\n"
              "  own reader, shown in the bare framework editor (the rounds' ratios each to the same round's peer)\n");
  std::printf("  %-62s median of %zu runs %7.1f ms\n", "peer: start to the 200-page play's first page painted", peers.size(), q);
  auto against = [&](const char* what, std::optional<double> Round::*field, double goal) {
    const auto v = of(rounds, field);
    const auto each = ratios(rounds, field);
    const auto n = std::count_if(each.begin(), each.end(), [goal](double r) { return r <= goal; });
    std::printf("  %-62s median of %zu runs %7.1f ms  ratio %.2f (goal %.2f)\n", what, v.size(), median(v), median(v) / q, goal);
    std::printf("  %-62s each round's own ratio: median %.2f, within the goal in %td of %zu rounds\n", "", each.empty() ? 0.0 : median(each), n,
                each.size());
  };
  against("program: the play's first page, reopened", &Round::reopened, 1.3);
  against("program: the play's first page, clicked on the Plays screen", &Round::page, 1.5);
  against("program: the Plays screen painted", &Round::plays, 1.5);
  if (program_memory && peer_memory)
    std::printf("  resident memory with the play open (UI + web): program %.1f MiB, peer %.1f MiB, ratio %.2f (goal at most 1.30)\n",
                program_memory->mib(), peer_memory->mib(), program_memory->mib() / peer_memory->mib());
  return true;
}

}  // namespace

int main() {
  const std::string play = read_text(std::getenv("VORLANDINE_BENCH_PLAY") ? std::getenv("VORLANDINE_BENCH_PLAY") : "");
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  cpu_set_t all;
  const int cores = sched_getaffinity(0, sizeof all, &all) == 0 ? CPU_COUNT(&all) : int(std::thread::hardware_concurrency());
  bool ok = measure(play, std::to_string(cores) + " cores");
  // Then on two cores, as `taskset -c 0,1` runs it: the X server and every process started after
  // this inherit the mask.
  cpu_set_t two;
  CPU_ZERO(&two);
  CPU_SET(0, &two);
  CPU_SET(1, &two);
  if (sched_setaffinity(0, sizeof two, &two) == 0) ok = measure(play, "two cores (0 and 1)") && ok;
  else std::printf("start-up: this process cannot be held to two cores: the two-core figures are skipped\n");
  return ok ? 0 : 1;
}
