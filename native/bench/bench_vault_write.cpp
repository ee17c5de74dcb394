// A guarded write of a 100 KB script against the plain durable replace of the same
// bytes (write a temporary, fsync, rename, fsync the folder), in one run.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "vault/vault.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string script(int variant) {
  std::string s;
  s.reserve(100 * 1024 + 64);
  int line = 0;
  while (s.size() < 100 * 1024) {
    s += "INT. REHEARSAL ROOM - NIGHT " + std::to_string(variant) + "\n\n";
    s += "MARA\nWe keep every word, line " + std::to_string(line++) + ", even the ones we cut.\n\n";
  }
  s.resize(100 * 1024);
  return s;
}

bool plain_replace(const std::string& dir, const std::string& path, const std::string& bytes) {
  std::string tmp = dir + "/.plain.tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) return false;
  ::close(fd);
  if (::rename(tmp.c_str(), path.c_str()) != 0) return false;
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return false;
  ::fsync(dfd);
  ::close(dfd);
  return true;
}

}  // namespace

int main() {
  using namespace vorlandine::vault;
  std::string base = (std::filesystem::temp_directory_path() / "bench-vault-XXXXXX").string();
  if (!::mkdtemp(base.data())) return 1;
  std::string plays = base + "/Plays", app = base + "/app", plain_dir = base + "/plain";
  std::filesystem::create_directories(plays + "/Play");
  std::filesystem::create_directories(plain_dir);
  VaultState state;
  if (!state.open(plays, app).ok()) return 1;
  auto vault = *state.current();

  const int rounds = 200;
  std::vector<std::string> bytes = {script(0), script(1)};
  std::optional<std::string> expected = "";
  std::vector<double> guarded, plain;
  for (int i = 0; i < rounds + 10; ++i) {
    const std::string& b = bytes[i % 2];
    auto t0 = Clock::now();
    auto r = write_guarded(*vault, "Play/Act One.fountain", b, expected, false);
    auto t1 = Clock::now();
    if (!r.ok() || r->status != "ok") {
      std::fprintf(stderr, "guarded write failed\n");
      return 1;
    }
    expected = r->hash;
    auto t2 = Clock::now();
    if (!plain_replace(plain_dir, plain_dir + "/Act One.fountain", b)) return 1;
    auto t3 = Clock::now();
    if (i < 10) continue;  // warm-up
    guarded.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    plain.push_back(std::chrono::duration<double, std::micro>(t3 - t2).count());
  }
  double g = median(guarded), p = median(plain);
  std::printf("guarded write of 100 KB, median: %.0f us\n", g);
  std::printf("plain durable replace of 100 KB, median: %.0f us\n", p);
  std::printf("ratio guarded/plain: %.2f (goal: at most 3)\n", g / p);
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
  return 0;
}
