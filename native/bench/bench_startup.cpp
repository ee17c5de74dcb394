// Start-up: time from process start to the page's painted signal (page_painted), the
// median of several runs under a private X server, beside the same figure for a bare
// WebKitGTK window with one inline page (the platform's floor).
#include <algorithm>
#include <cstdio>

#include "../tests/desktop_harness.hpp"

using namespace vorlandine::testing_desktop;

namespace {

constexpr int kRuns = 9;

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

std::optional<double> program_run(const Xvfb& x, const fs::path& home, const fs::path& exe, int i) {
  RunningProgram::Options o;
  o.exe = exe.string();
  o.env = {{"XDG_RUNTIME_DIR", (home / ("run-" + std::to_string(i))).string()}};
  fs::create_directories(home / ("run-" + std::to_string(i)));
  fs::permissions(home / ("run-" + std::to_string(i)), fs::perms::owner_all, fs::perm_options::replace);
  RunningProgram p(x, home, o);
  if (!p.connect()) return std::nullopt;
  if (!p.wait_painted()) return std::nullopt;
  return std::chrono::duration<double, std::milli>(Clock::now() - p.started()).count();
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
  pid_t pid = spawn({exe.string(), sock},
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

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main() {
  const fs::path bench_dir = fs::read_symlink("/proc/self/exe").parent_path();
  const fs::path program = bench_dir.parent_path() / "vorlandine";
  const fs::path floor = bench_dir / "startup_floor";
  Xvfb x;
  const fs::path home = make_temp_dir("bench-startup");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");

  std::vector<double> ours, base;
  // One warm-up each, then alternate so both see the same machine.
  program_run(x, home, program, -1);
  floor_run(x, home, floor, -1);
  for (int i = 0; i < kRuns; ++i) {
    if (auto t = program_run(x, home, program, i)) ours.push_back(*t);
    if (auto t = floor_run(x, home, floor, i)) base.push_back(*t);
  }
  std::error_code ec;
  fs::remove_all(home, ec);
  if (ours.empty() || base.empty()) {
    std::fprintf(stderr, "start-up: no painted signal (%zu program runs, %zu floor runs)\n", ours.size(), base.size());
    return 1;
  }
  const double a = median(ours), b = median(base);
  std::printf("start-up to page_painted, median of %zu runs: %.1f ms\n", ours.size(), a);
  std::printf("bare WebKitGTK window with one inline page, median of %zu runs: %.1f ms\n", base.size(), b);
  std::printf("ratio: %.2f (goal: at most 1.50)\n", a / b);
  return 0;
}
