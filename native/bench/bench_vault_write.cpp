// A guarded write of a 200-page play against the plain durable replace of the same
// bytes (write a temporary, fsync, rename, fsync the folder), in one run.
// The play comes from ../shared/bench/gen-play.mjs beside the repository (run from its
// root); a worktree one folder further down finds it at ../../shared.

#include "durable_floor.hpp"
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fault_fs.hpp"
#include "vault/vault.hpp"

// Handed to posix_spawnp so that node runs with this process's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Expects a non-empty vector and sorts a copy of it. The 200 timed saves give index 100, the upper
// of the two middle values.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// node ../shared/bench/gen-play.mjs 200 <out>; empty when it cannot run.
std::string generated_play(const std::string& dir) {
  std::string gen;
  // Both places are tried without stopping at the first hit, so if both exist the second one is
  // used.
  for (const char* c : {"../shared/bench/gen-play.mjs", "../../shared/bench/gen-play.mjs"})
    if (std::filesystem::exists(c)) gen = c;
  if (gen.empty()) return {};
  std::string out = dir + "/play-200.fountain";
  std::string devnull = "/dev/null";
  const char* argv[] = {"node", gen.c_str(), "200", out.c_str(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Sends the child's standard output to /dev/null, keeping it out of the figures printed here.
  // Its error output still shows.
  posix_spawn_file_actions_addopen(&fa, 1, devnull.c_str(), O_WRONLY, 0);
  pid_t pid = 0;
  // Returns an error number instead of setting errno. The file actions are destroyed right
  // afterwards, on success and failure alike.
  int rc = posix_spawnp(&pid, "node", &fa, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return {};
  int status = 0;
  // The child must have ended before its output is read, or the play could be incomplete. A signal
  // or a non-zero exit code counts as no play at all.
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  std::ifstream f(out, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

// Sets up a vault and a plain folder under one temporary base, so both kinds of write normally
// land on the same file system, then times them in turn and finally counts the file operations of
// one extra save.
int main() {
  using namespace vorlandine::vault;
  std::string base = (std::filesystem::temp_directory_path() / "bench-vault-XXXXXX").string();
  if (!::mkdtemp(base.data())) return 1;
  std::string plays = base + "/Plays", app = base + "/app", plain_dir = base + "/plain";
  std::filesystem::create_directories(plays + "/Play");
  std::filesystem::create_directories(plain_dir);
  std::string play = generated_play(base);
  if (play.empty()) {
    std::fprintf(stderr, "cannot run node ../shared/bench/gen-play.mjs (run from the repository root)\n");
    return 1;
  }
  VaultState state;
  if (!state.open(plays, app).ok()) return 1;
  auto vault = *state.current();

  // A writer's saves: the play with one line changed, then back.
  std::string edited = play;
  edited.insert(edited.size() / 2, "A line typed in the middle of the act.\n\n");
  std::vector<std::string> bytes = {play, edited};
  const int rounds = 200;
  std::optional<std::string> expected = "";
  std::vector<double> guarded, plain;
  for (int i = 0; i < rounds + 10; ++i) {
    const std::string& b = bytes[i % 2];
    auto t0 = Clock::now();
    auto r = write_guarded(*vault, "Play/Act One.fountain", b, expected, false);
    auto t1 = Clock::now();
    // Two separate checks: the call can succeed while its status still says that the write did not
    // go through as asked.
    if (!r.ok() || r->status != "ok") {
      std::fprintf(stderr, "guarded write failed\n");
      return 1;
    }
    // The next save passes this hash as its expected value, so the saves form a chain and a failed
    // one cannot simply be skipped. The assignment sits between t1 and t2 and is charged to
    // neither side.
    expected = r->hash;
    auto t2 = Clock::now();
    if (!plain_replace(plain_dir, plain_dir + "/Act One.fountain", b)) return 1;
    auto t3 = Clock::now();
    // The first ten passes still write and still move the hash on; only their timings are left
    // out, so 210 passes give 200 samples.
    if (i < 10) continue;  // warm-up
    guarded.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    plain.push_back(std::chrono::duration<double, std::micro>(t3 - t2).count());
  }
  // One more save, its opens and flushes counted through the file layer (not timed).
  int opens = 0, closes = 0, flushes = 0;
  // A running total, so a reading before and one after are subtracted to get the opens of the
  // single save.
  std::uint64_t kernel_opens = vorlandine::opens_so_far();
  {
    // The hook only counts. Returning nullopt injects no error, so the save runs as usual. File
    // and folder flushes go into one total.
    vorlandine::HookedFs counting([&](const vorlandine::FsCall& c) -> std::optional<vorlandine::IoError> {
      if (c.op == vorlandine::FsOp::Open || c.op == vorlandine::FsOp::OpenBeneath) ++opens;
      if (c.op == vorlandine::FsOp::Close) ++closes;
      if (c.op == vorlandine::FsOp::Fsync || c.op == vorlandine::FsOp::FsyncDir) ++flushes;
      return std::nullopt;
    });
    // Declared after the hook it points to, so it is destroyed first and never refers to a dead
    // object.
    vorlandine::ScopedFs scoped(&counting);
    // The last timed pass was i = 209 and wrote the edited text; 200 % 2 picks the unedited play,
    // so this save changes the file too.
    auto r = write_guarded(*vault, "Play/Act One.fountain", bytes[rounds % 2], expected, false);
    if (!r.ok() || r->status != "ok") return 1;
  }
  kernel_opens = vorlandine::opens_so_far() - kernel_opens;
  double g = median(guarded), p = median(plain);
  // Starts at zero so that a failed getloadavg prints 0.00 and not an indeterminate value.
  double load[3] = {0, 0, 0};
  ::getloadavg(load, 3);
  std::printf("play of %zu bytes (200 pages), %d saves, load average %.2f\n", play.size(), rounds, load[0]);
  std::printf("guarded write, median: %.0f us\n", g);
  std::printf("plain durable replace, median: %.0f us\n", p);
  std::printf("ratio guarded/plain: %.2f (goal: at most 2x)\n", g / p);
  std::printf("one guarded write through the file layer: %d opens, %d closes, %d flushes\n", opens, closes, flushes);
  std::printf("one guarded write, every open asked of the kernel (folders walked through too): %llu\n",
              static_cast<unsigned long long>(kernel_opens));
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
  return 0;
}
