// The update download's figures, against the loopback HTTPS server:
//  - the archive limit: exactly 536,870,912 announced goes on, one more is refused before the body;
//  - peak memory while a 512 MiB Content-Length lies over a 1 KiB body;
//  - update_state's answer time while a download trickles (the lock is never held across the network);
//  - verifying a 100 MiB archive (BLAKE2b-512 prehash and Ed25519) against b2sum of the same bytes.
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "base/strict_base64.hpp"
#include "tests/loopback_https.hpp"
#include "updates/check.hpp"

using namespace std::chrono_literals;
using namespace vorlandine;
using Clock = std::chrono::steady_clock;

namespace {

// Discards what the updater emits; the host is given a pointer to an event sink, and nothing here
// listens to it.
class NoEvents final : public EventSink {
 public:
  void emit(std::string_view, const Json&) override {}
};

// Peak resident size of this process. The label is six characters long, so substr(6) leaves the
// padded number; stol skips the blanks and stops before the unit. Returns -1 when the line is
// absent.
long vm_hwm_kib() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}
// Resident size at this moment, read the same way; it is the baseline the peak is compared with.
long vm_rss_kib() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}
std::string load_average() {
  std::ifstream f("/proc/loadavg");
  std::string a, b, c;
  f >> a >> b >> c;
  return a + " " + b + " " + c;
}
// On Linux, writing 5 here lowers the recorded peak to the current resident size. The temporary
// stream closes at the end of the statement, so the reset has reached the kernel before the
// function returns.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Needs at least one sample. It sorts its own copy; of five samples it returns the third smallest.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// What the measurements share: the server, the signing key, the event sink and a scratch folder.
// Hosts keep a pointer to the sink, so a Bench must outlive every host it made.
struct Bench {
  testing::LoopbackHttps server;
  testing::MinisignSigner signer;
  NoEvents events;
  std::string dir;

  Bench() {
    char tmpl[] = "/tmp/vorl-bench-updates.XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~Bench() { std::filesystem::remove_all(dir); }

  // Builds a fresh host at 1.0.4 and replaces the shared manifest with one offering 1.0.5 at the
  // given archive path. The server reads that manifest when a request arrives, so call this before
  // the check it is meant for and not while another check is running.
  std::unique_ptr<updates::UpdaterHost> host(const std::string& archive_path, const std::string& signature) {
    auto h = std::make_unique<updates::UpdaterHost>();
    const auto& hosts = testing::loopback_hosts();
    h->events = &events;
    h->hosts = hosts;
    h->client = std::make_shared<net::Client>(server.client());
    h->plugins = Json{{"updater",
                       {{"endpoints", Json::array({"https://" + hosts.update + "/v1/{{target}}/{{arch}}/{{current_version}}"})},
                        {"pubkey", encode_base64(signer.public_key_file())}}}};
    h->version = "1.0.4";
    // Captures a copy of the folder name, so the callback does not depend on this object.
    h->settings_path = [d = dir] { return std::optional<std::filesystem::path>(std::filesystem::path(d) / "settings.json"); };
    manifest = Json{{"version", "1.0.5"}, {"url", "https://" + hosts.update + archive_path}, {"signature", signature}}.dump();
    return h;
  }
  std::string manifest;
};

}  // namespace

int main() {
  if (sodium_init() < 0) return 1;
  Bench b;
  // Atomic because the main thread sets it while the server's handlers read it on their own
  // threads; the same holds for the piece count.
  std::atomic<std::uint64_t> announce{0};
  std::atomic<int> trickle_pieces{0};
  std::string big;
  // The path is the endpoint template filled in for this platform and the host's version, so
  // changing h->version means changing this route too. On another system or architecture the
  // request would not match it.
  b.server.http().Get("/v1/linux/x86_64/1.0.4", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(b.manifest, "application/json");
  });
  b.server.http().Get("/v1/files/lie.tar", [&](const httplib::Request&, httplib::Response& res) {
    // The first argument becomes the Content-Length. The provider sends 1,024 bytes and returns
    // false, which makes the server break off the response, so the announced size is never
    // delivered.
    res.set_content_provider(announce.load(), "application/octet-stream", [](size_t, size_t, httplib::DataSink& sink) {
      std::string k(1024, 'z');
      sink.write(k.data(), k.size());
      return false;
    });
  });
  b.server.http().Get("/v1/files/trickle.tar", [&](const httplib::Request&, httplib::Response& res) {
    // The counter lives in the closure made for this response, so each download starts from zero.
    // One piece of 4,096 bytes goes out about every 20 ms; 300 pieces make 1,228,800 bytes in some
    // 6 seconds.
    res.set_chunked_content_provider("application/octet-stream", [&, n = 0](size_t, httplib::DataSink& sink) mutable {
      if (n++ == trickle_pieces.load()) {
        sink.done();
        // Returning true after done() ends the chunked body normally, unlike the broken-off
        // response above.
        return true;
      }
      std::this_thread::sleep_for(20ms);
      std::string k(4096, 't');
      sink.write(k.data(), k.size());
      return true;
    });
  });
  b.server.start();

  std::printf("load average at start: %s\n", load_average().c_str());

  // 1. The limit, and 2. the memory a false announcement costs.
  for (std::uint64_t length : {536'870'912ull, 536'870'913ull}) {
    announce = length;
    auto h = b.host("/v1/files/lie.tar", "x");
    // The peak has to be reset before the baseline is read and the download runs; otherwise the
    // peak of an earlier pass would be counted against this one.
    reset_peak();
    const long before = vm_rss_kib();
    auto s = updates::check_and_download_update(*h);
    const long peak = vm_hwm_kib();
    // The verdict in brackets rests on the exact message text, so rewording that message in the
    // updater would make a refusal print as a body that was read.
    std::printf("announced %llu over a 1 KiB body: %s (%s); peak resident %ld KiB, %ld KiB above the start\n",
                static_cast<unsigned long long>(length), s.message.c_str(),
                s.message == "the update archive exceeds its size limit" ? "refused before the body" : "the body was read",
                peak, peak - before);
  }

  // 3. update_state while a download trickles (about 6 s of body).
  {
    // Set before the check starts, because the handler compares its counter with this value at
    // each piece.
    trickle_pieces = 300;
    auto h = b.host("/v1/files/trickle.tar", "x");
    std::thread check([&] { (void)updates::check_and_download_update(*h); });
    while (updates::current_state(*h).kind != updates::UpdateState::Kind::downloading) std::this_thread::sleep_for(1ms);
    std::vector<double> us;
    // Sampling for 3 seconds ends well inside the 6 seconds of body, so the answers are taken
    // while pieces are still arriving.
    auto end = Clock::now() + 3s;
    while (Clock::now() < end) {
      auto t0 = Clock::now();
      // Both the state lookup and its conversion to JSON are timed; the pause after each sample is
      // not.
      Json j = updates::to_json(updates::current_state(*h));
      us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      std::this_thread::sleep_for(2ms);
    }
    // The thread uses the host by reference, so it must finish before the host goes out of scope.
    check.join();
    std::printf("update_state while a download trickles: %zu answers, median %.1f us, max %.1f us\n", us.size(),
                median(us), *std::max_element(us.begin(), us.end()));
  }

  // 4. Verifying 100 MiB against b2sum of the same bytes.
  {
    std::string data(100u << 20, '\0');
    randombytes_buf(data.data(), data.size());
    const std::string file = b.dir + "/archive.bin";
    // The unnamed stream is closed at the end of this statement, so b2sum later reads the complete
    // file.
    std::ofstream(file, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    const std::string sig = encode_base64(b.signer.sign(data));
    const std::string key = encode_base64(b.signer.public_key_file());
    std::vector<double> ours, theirs;
    for (int i = 0; i < 5; ++i) {
      auto t0 = Clock::now();
      auto f = updates::verify_update_signature(data, sig, key);
      ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      // A value here is a failure; an empty result means that the signature matched.
      if (f) {
        std::printf("verification failed: %s\n", f->message.c_str());
        return 1;
      }
      t0 = Clock::now();
      std::string out;
      // This time includes starting the program and reading the file, while the verification above
      // gets its bytes already in memory. Keep that in mind when reading the ratio.
      if (!testing::run_program({"b2sum", file}, &out)) {
        std::printf("b2sum failed\n");
        return 1;
      }
      theirs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    const double a = median(ours), c = median(theirs);
    std::printf("verify 100 MiB (prehashed): median %.1f ms; b2sum of the same bytes: median %.1f ms; ratio %.2f (goal <= 1.5)\n",
                a, c, a / c);
  }
  std::printf("load average at end: %s (%u cores)\n", load_average().c_str(), std::thread::hardware_concurrency());
  b.server.stop();
  return 0;
}
