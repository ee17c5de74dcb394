// The folder watcher's full scan of a Plays folder of 2,000 files (60 MB) against
// sha256sum reading the same files in the same run, and how soon an outside change
// is reported.

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "watcher/watcher.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace fsys = std::filesystem;

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }
// Needs a non-empty vector. Seven rounds give the true middle at index 3; twenty latencies give
// index 10, the upper of the two middle ones.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string source_text() {
  if (const char* path = std::getenv("VORLANDINE_BENCH_PLAY")) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    // A shorter play is refused because main cuts 30 KiB pieces from varying offsets and divides
    // by the length that remains, which must be above zero.
    if (s.str().size() > 64 * 1024) return s.str();
  }
  std::string s;
  for (int line = 0; s.size() < 256 * 1024; ++line)
    s += "INT. REHEARSAL ROOM - NIGHT\n\nMARA\nWe keep every word, line " + std::to_string(line) + ".\n\n";
  return s;
}

// 10,000 files made, then removed, by another program: from the first change to the
// last event the page hears.
int many_outside_changes() {
  using namespace vorlandine;
  std::string tmpl = (fsys::temp_directory_path() / "vorl-bench-many-XXXXXX").string();
  // Resolves symbolic links in the temporary folder's path, so the watcher is given the real
  // location.
  const fsys::path root = fsys::canonical(::mkdtemp(tmpl.data()));
  constexpr int kMany = 10000;
  for (int d = 0; d < 20; ++d) fsys::create_directories(root / ("Play " + std::to_string(d)));
  // Spreads the files over the 20 folders made above, 500 in each: number 1234 becomes Play
  // 14/Note 1234.md. Creation and removal both use it, so they name the same files.
  auto rel_of = [](int i) { return "Play " + std::to_string(i % 20) + "/Note " + std::to_string(i) + ".md"; };

  std::mutex mu;
  std::condition_variable cv;
  int changed = 0, removed = 0;
  watcher::WatcherOptions options;
  options.scope = {root.string(), {}};
  options.emit = [&](std::string_view event, const Json& payload) {
    if (event == watcher::kExternalChange) {
      // The callback runs while this thread is making files or waiting, so the counters change
      // only under the lock. A null hash counts as a removal and any other as a creation. Events
      // are counted, not distinct paths.
      std::lock_guard lk(mu);
      (payload["hash"].is_null() ? removed : changed)++;
      cv.notify_all();
    }
    return true;
  };
  auto handle = watcher::start_vault_watcher(options);
  // Polls for up to 10 seconds (200 × 50 ms) so that the changes start with the watcher running.
  // After that it goes on whatever the status is.
  for (int i = 0; i < 200 && handle->health().status != "watching"; ++i) usleep(50'000);

  auto a = Clock::now();
  for (int i = 0; i < kMany; ++i) std::ofstream(root / rel_of(i), std::ios::binary) << "a note " << i;
  bool all_made;
  {
    std::unique_lock lk(mu);
    // Many events may arrive before this wait starts; the predicate is tested first, so they are
    // not lost. On a timeout it returns false and the removal phase still runs.
    all_made = cv.wait_for(lk, std::chrono::seconds(120), [&] { return changed >= kMany; });
  }
  // Ends the creation time and starts the removal time, so each figure includes the work of making
  // or removing the files as well as the reporting.
  auto b = Clock::now();
  for (int i = 0; i < kMany; ++i) fsys::remove(root / rel_of(i));
  bool all_gone;
  {
    std::unique_lock lk(mu);
    all_gone = cv.wait_for(lk, std::chrono::seconds(120), [&] { return removed >= kMany; });
  }
  auto c = Clock::now();
  // The callback refers to the locals above, so the watcher goes before they do. Dropping it
  // before the folder also keeps the clean-up out of its events.
  handle.reset();
  std::error_code ec;
  fsys::remove_all(root, ec);
  if (!all_made || !all_gone) {
    std::fprintf(stderr, "the watcher told %d of %d creations and %d of %d removals\n", changed, kMany, removed, kMany);
    return 1;
  }
  std::printf("%d outside creations reported in %.0f ms, %d outside removals in %.0f ms (goal under 1 s each)\n",
              kMany, ms(a, b), kMany, ms(b, c));
  return 0;
}

}  // namespace

int main() {
  using namespace vorlandine;
  std::string tmpl = (fsys::temp_directory_path() / "vorl-bench-watch-XXXXXX").string();
  const fsys::path root = fsys::canonical(::mkdtemp(tmpl.data()));
  const std::string text = source_text();
  constexpr int kFiles = 2000;
  constexpr size_t kEach = 30 * 1024;  // 2,000 × 30 KiB ≈ 60 MB
  for (int i = 0; i < kFiles; ++i) {
    // Forty files to a play make 50 plays, with odd numbers in Scripts and even ones in Materials:
    // file 81 goes to Play 2/Scripts/File 81.fountain.
    fsys::path dir = root / ("Play " + std::to_string(i / 40)) / (i % 2 ? "Scripts" : "Materials");
    fsys::create_directories(dir);
    std::ofstream out(dir / ("File " + std::to_string(i) + (i % 2 ? ".fountain" : ".md")), std::ios::binary);
    // The offset moves on by 7,919 bytes per file, so neighbours differ. The remainder keeps it at
    // least kEach before the end, so every piece has its full 30 KiB.
    size_t at = (i * 7919) % (text.size() - kEach);
    out << text.substr(at, kEach);
  }

  watcher::WatchScope scope{root.string(), {}};
  vault::OwnWrites ring;
  std::vector<double> ours, peer;
  for (int round = 0; round < 7; ++round) {
    // A new snapshot each round, so nothing learned in the round before can shorten the scan.
    watcher::WatchSnapshot snapshot;
    auto a = Clock::now();
    auto scanned = watcher::rescan_vault_tree(watcher::default_watch_reader(), ring, scope, snapshot, [] { return false; });
    auto b = Clock::now();
    // Requires one verdict per file; a scan that covered fewer would be compared with sha256sum on
    // unequal work.
    if (!scanned.ok() || scanned->verdicts.size() != kFiles) {
      std::fprintf(stderr, "the scan failed\n");
      return 1;
    }
    ours.push_back(ms(a, b));
    // The names contain spaces, so they are passed separated by null bytes. The measured time also
    // covers starting the shell, find and xargs.
    std::string cmd = "find '" + root.string() + "' -type f -print0 | xargs -0 sha256sum > /dev/null";
    a = Clock::now();
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "sha256sum failed\n");
      return 1;
    }
    b = Clock::now();
    peer.push_back(ms(a, b));
  }
  std::printf("full scan of %d files (%.1f MB): %.1f ms median; sha256sum of the same files %.1f ms; ratio %.2f (goal at most 1.5)\n",
              kFiles, kFiles * kEach / 1e6, median(ours), median(peer), median(ours) / median(peer));

  // An outside change, from the write to the event.
  std::mutex mu;
  std::condition_variable cv;
  std::string last;
  Clock::time_point heard;
  watcher::WatcherOptions options;
  options.scope = scope;
  options.emit = [&](std::string_view event, const Json& payload) {
    if (event == watcher::kExternalChange) {
      std::lock_guard lk(mu);
      last = payload.value("relPath", "");
      // Stamped inside the callback, so the time the waiting thread needs to wake up is not part
      // of the latency.
      heard = Clock::now();
      cv.notify_all();
    }
    return true;
  };
  auto handle = watcher::start_vault_watcher(options);
  for (int i = 0; i < 200 && handle->health().status != "watching"; ++i) usleep(50'000);
  std::vector<double> latency;
  for (int i = 0; i < 20; ++i) {
    // The folder exists already because file 1 was placed there, so no folder has to be created
    // within the timing.
    std::string rel = "Play 0/Scripts/Outside " + std::to_string(i) + ".fountain";
    auto a = Clock::now();
    std::ofstream(root / rel, std::ios::binary) << "INT. ELSEWHERE - DAY\n" << i;
    // Taken only after the write, so the callback is never held up by this thread during it. If
    // the event has already come, the predicate finds the name at once; each round uses a new
    // name, so an earlier event cannot satisfy it.
    std::unique_lock lk(mu);
    if (!cv.wait_for(lk, std::chrono::seconds(5), [&] { return last == rel; })) {
      std::fprintf(stderr, "no event for an outside change\n");
      return 1;
    }
    latency.push_back(ms(a, heard));
  }
  handle.reset();
  // Sorted here for the slowest value at the back; median sorts a copy of its own.
  std::sort(latency.begin(), latency.end());
  std::printf("outside change reported: %.2f ms median, %.2f ms slowest of 20 (goal within 300 ms)\n",
              median(latency), latency.back());
  std::error_code ec;
  fsys::remove_all(root, ec);
  // Runs with the first watcher and folder already gone, and its result becomes the exit status.
  return many_outside_changes();
}
