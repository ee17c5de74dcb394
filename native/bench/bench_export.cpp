// The host's peak memory for the largest export the page may send (256 MiB of bytes,
// 358 MB of Base64), from the message text the web view hands over to the file on
// disk: once alone, and eight sent back to back while the save dialogs stand open.
// Peak resident memory (VmHWM, reset before each run) is given above what the process
// held before the message existed, and as a multiple of the Base64 text.

#include <malloc.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "export/export_file.hpp"
#include "lib/command_channel.hpp"
#include "lib/commands_export.hpp"
#include "lib/dispatcher.hpp"
#include "lib/runtime.hpp"
#include "platform/dialogs.hpp"

namespace {

using namespace vorlandine;

long status_kib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string want = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.rfind(want, 0) == 0) return std::stol(line.substr(want.size()));
  return -1;
}

void reset_peak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

// A save dialog that stays open until let go, then names a file in `dir`.
class HeldDialogs : public dialogs::DialogProvider {
 public:
  explicit HeldDialogs(std::string dir) : dir_(std::move(dir)) {}
  std::optional<std::string> show(const dialogs::Request&) override {
    std::unique_lock lock(mu_);
    const int n = shown_++;
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_ == false; });
    return dir_ + "/export-" + std::to_string(n) + ".pdf";
  }
  void hold() {
    std::lock_guard lock(mu_);
    open_ = true;
  }
  void release() {
    std::lock_guard lock(mu_);
    open_ = false;
    cv_.notify_all();
  }

 private:
  std::string dir_;
  std::mutex mu_;
  std::condition_variable cv_;
  int shown_ = 0;
  bool open_ = false;
};

// The page's call as the bridge sends it: the bytes of a PDF export of `size` bytes.
std::string export_message(std::size_t size) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string head = R"({"command":"save_export","args":{"suggestedName":"The Long Play.pdf","kind":"pdf","base64":")";
  const std::string tail = R"("}})";
  const std::size_t b64 = (size + 2) / 3 * 4;
  std::string m;
  m.reserve(head.size() + b64 + tail.size());
  m += head;
  for (std::size_t i = 0; i < b64; ++i) m += alphabet[(i * 7 + i / 64) & 63];
  m += tail;
  return m;
}

struct Run {
  long peak_above_kib = 0;
  int written = 0, busy = 0, failed = 0;
  std::string error;
};

Run run(std::size_t exports, std::size_t size, const std::string& dir) {
  Runtime runtime(2, 4);
  CommandTable table;
  HeldDialogs dialogs(dir);
  add_export_commands(table, ExportHost{runtime, dialogs, [] { return std::nullopt; },
                                        [](const std::string&) { return std::nullopt; }});
  Dispatcher dispatcher(table, runtime);
  CommandChannel channel([&](std::string_view name, Json args, Reply reply) {
    dispatcher.forward_read_call(name, std::move(args), std::move(reply));
  });
  std::mutex mu;
  std::condition_variable cv;
  Run out;
  std::size_t answered = 0;
  dialogs.hold();
  reset_peak();
  const long start = status_kib("VmRSS");
  for (std::size_t i = 0; i < exports; ++i) {
    // Made and dropped as the web view does: the text lives while the call is read.
    auto text = std::make_unique<std::string>(export_message(size));
    channel.handle(*text, "main", true, [&](Answer a) {
      std::lock_guard lock(mu);
      if (a.ok) ++out.written;
      else if (a.text == exports::kBusy) ++out.busy;
      else {
        ++out.failed;
        out.error = a.text;
      }
      ++answered;
      cv.notify_all();
    });
  }
  dialogs.release();
  {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return answered == exports; });
  }
  out.peak_above_kib = status_kib("VmHWM") - start;
  runtime.join();
  return out;
}

}  // namespace

int main() {
  const std::string dir = (std::filesystem::temp_directory_path() / ("bench-export-" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(dir);
  // The largest whole number of three-byte groups within the limit: Base64 without padding.
  const std::size_t size = exports::kMaxExportBytes / 3 * 3;
  const double text_mb = static_cast<double>((size + 2) / 3 * 4) / 1e6;
  std::printf("export of %zu bytes: %.1f MB of Base64 in the page's call\n", size, text_mb);
  bool ok = true;
  for (std::size_t n : {std::size_t{1}, std::size_t{8}}) {
    Run r = run(n, size, dir);
    const double peak_mb = static_cast<double>(r.peak_above_kib) * 1024 / 1e6;
    std::printf("%zu at once: peak %.0f MB above the start (%.2f x the Base64 text); %d written, %d refused busy, %d failed\n",
                n, peak_mb, peak_mb / text_mb, r.written, r.busy, r.failed);
    if (r.failed) std::printf("  failed: %s\n", r.error.substr(0, 200).c_str());
    ok = ok && r.failed == 0 && r.written == static_cast<int>(std::min<std::size_t>(n, exports::kMaxExportsInFlight));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  std::filesystem::remove_all(dir);
  return ok ? 0 : 1;
}
