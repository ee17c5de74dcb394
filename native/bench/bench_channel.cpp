// A large export's call through the page-to-host channel: the message read
// (strict, repeated keys refused), the arguments read by name, the Base64
// decoded, against copying the same bytes once, in one run.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "export/export_file.hpp"
#include "lib/args.hpp"
#include "lib/bridge.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Takes its own copy, so sorting leaves the caller's run order alone. The list must not be empty;
// an even count gives the upper of the two middle values.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The Base64 of `size` bytes of a repeating pattern, as the page's btoa makes it.
std::string base64_of(std::size_t size) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  auto byte = [](std::size_t i) { return static_cast<unsigned>((i * 31 + 7) & 255); };
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  for (std::size_t i = 0; i < size; i += 3) {
    // Bytes past the end count as zero here and become '=' below. The first three bytes, 7, 38 and
    // 69, come out as "ByZF"; 64 MiB leaves one byte over after the groups of three, so that text
    // ends in "==".
    unsigned n = byte(i) << 16 | (i + 1 < size ? byte(i + 1) << 8 : 0) | (i + 2 < size ? byte(i + 2) : 0);
    out += abc[n >> 18 & 63];
    out += abc[n >> 12 & 63];
    out += i + 1 < size ? abc[n >> 6 & 63] : '=';
    out += i + 2 < size ? abc[n & 63] : '=';
  }
  return out;
}

}  // namespace

int main() {
  using namespace vorlandine;
  const std::size_t mib = 64;
  const std::string b64 = base64_of(mib * 1024 * 1024);
  // The Base64 alphabet has no quote or backslash, so the text can go into the JSON unescaped.
  const std::string message =
      R"({"command":"save_export","args":{"suggestedName":"Salt Road.pdf","base64":")" + b64 + R"(","kind":"pdf"}})";
  std::vector<double> read_call, read_args, decode, whole, floor;
  for (int run = 0; run < 5; ++run) {
    auto t0 = Clock::now();
    auto call = bridge::parse_call(message);
    read_call.push_back(ms_since(t0));
    if (!call) return std::fprintf(stderr, "the call was refused\n"), 1;
    auto t1 = Clock::now();
    Args args = Args::of_value(call->command, std::move(call->args));
    std::string text = args.take_text("base64");
    read_args.push_back(ms_since(t1));
    auto t2 = Clock::now();
    auto bytes = exports::decode_export_bytes(text);
    decode.push_back(ms_since(t2));
    // Counted from t0, so it also covers the small gaps between the steps. The call, the text and
    // the bytes are freed at the end of the round, outside every timing.
    whole.push_back(ms_since(t0));
    if (!bytes.error.empty() || bytes.bytes.size() != mib * 1024 * 1024) return std::fprintf(stderr, "decode failed\n"), 1;
    auto t3 = Clock::now();
    // A new string each round, so the allocation is timed along with the copying.
    std::string copy = message;
    floor.push_back(ms_since(t3));
    if (copy.size() != message.size()) return 1;
  }
  std::printf("channel, %zu MiB export (%zu characters of Base64), median of 5:\n", mib, b64.size());
  std::printf("  read the call      %8.1f ms\n", median(read_call));
  std::printf("  read the arguments %8.1f ms\n", median(read_args));
  std::printf("  decode the Base64  %8.1f ms\n", median(decode));
  // The ratio divides two medians, which may come from different rounds.
  std::printf("  whole              %8.1f ms   (one copy of the message %.1f ms, ratio %.1f)\n", median(whole),
              median(floor), median(whole) / median(floor));
  return 0;
}
