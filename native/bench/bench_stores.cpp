// A recovery snapshot and a version of a 200-page script against the plain
// durable replace of the same bytes (write a temporary, fsync, rename, fsync
// the folder), in one run.

#include "durable_floor.hpp"
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "play_store/play_store.hpp"
#include "recovery/recovery_store.hpp"
#include "versions/versions_ring.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Takes the vector by value, so sorting leaves the caller's samples in order. The vector must not
// be empty. With an even count the upper of the two middle values is returned: 100 samples give
// index 50, the 51st smallest.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The long play the shared generator made, else a text of the same size.
std::string the_play() {
  if (const char* path = std::getenv("VORLANDINE_BENCH_PLAY")) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    // A path that cannot be opened, or an empty file, falls through to the generated text, so the
    // bench still runs.
    if (!s.str().empty()) return s.str();
  }
  std::string s;
  // Whole scenes are appended until the text reaches 256,000 bytes, so it ends slightly above
  // that, never in the middle of a scene.
  for (int line = 0; s.size() < 250 * 1024; ++line)
    s += "INT. REHEARSAL ROOM - NIGHT\n\nMARA\nWe keep every word, line " + std::to_string(line) + ".\n\n";
  return s;
}

// Wraps the content as one line of JSON. Escaping the line breaks and quotes makes the result
// larger than the play itself, and this larger string is what both sides of the comparison write.
std::string envelope(const std::string& content, int round) {
  nlohmann::ordered_json j;
  j["kind"] = "vorlandine/recovery";
  j["version"] = 1;
  j["path"] = "Scripts/The Long Play.fountain";
  // The remainder keeps the seconds to one digit, so the timestamp stays the same length: round 12
  // gives 02.
  j["savedAt"] = "2026-01-01T00:00:0" + std::to_string(round % 10) + ".000Z";
  j["content"] = content;
  return j.dump() + "\n";
}

double us(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::micro>(b - a).count(); }

// Alternates the store's operation with the floor of the same bytes, so both see the same disk.
bool compare(const char* what, int rounds, const std::function<std::string(int)>& bytes_of,
             const std::function<bool(const std::string&)>& op, const std::string& plain_dir) {
  std::vector<double> mine, floor;
  for (int i = 0; i < rounds + 5; ++i) {
    // Built before the first clock reading, so making the JSON or copying the play is not charged
    // to the store.
    const std::string bytes = bytes_of(i);
    auto t0 = Clock::now();
    if (!op(bytes)) return false;
    auto t1 = Clock::now();
    if (!plain_replace(plain_dir, plain_dir + "/target", bytes)) return false;
    auto t2 = Clock::now();
    // Warm-up passes still do both writes and only their timings are dropped: 100 rounds mean 105
    // passes and 100 samples.
    if (i < 5) continue;  // warm-up
    mine.push_back(us(t0, t1));
    floor.push_back(us(t1, t2));
  }
  const double m = median(mine), f = median(floor);
  std::printf("%s of %zu KB, median: %.0f us\n", what, bytes_of(0).size() / 1024, m);
  std::printf("durable replace of the same bytes, median: %.0f us\n", f);
  std::printf("ratio %s/floor: %.2f (goal: at most 2)\n", what, m / f);
  return true;
}

}  // namespace

int main() {
  using namespace vorlandine;
  // mkdtemp overwrites the X's in place, so it needs this writable string, and base holds the real
  // folder name only after the call.
  std::string base = (std::filesystem::temp_directory_path() / "bench-stores-XXXXXX").string();
  if (!::mkdtemp(base.data())) return 1;
  const std::string plain_dir = base + "/plain";
  std::filesystem::create_directories(plain_dir);
  auto store = play_store::play_store_dir(base + "/app", "P1");
  if (!store.ok()) return 1;

  const std::string play = the_play();
  const std::string edited = play + "\nMARA\nOne more line.\n";
  bool ok = compare(
      "recovery snapshot", 100, [&](int i) { return envelope(i % 2 ? edited : play, i); },
      [&](const std::string& b) { return recovery::write_recovery(*store, "S1", "O1", b).ok(); }, plain_dir);
  // Skipped when the first comparison failed. Up to six trailing newlines on top of the
  // alternating text make neighbouring rounds differ; the same bytes come back only after 14
  // rounds.
  ok = ok && compare(
                 "version", 100, [&](int i) { return (i % 2 ? edited : play) + std::string(i % 7, '\n'); },
                 [&](const std::string& b) { return versions::versions_snapshot(*store, "S1", "save", b, "fountain").ok(); },
                 plain_dir);
  // The error_code form keeps a failed clean-up from throwing or changing the exit status.
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
  if (!ok) std::fprintf(stderr, "a store write failed\n");
  return ok ? 0 : 1;
}
