// Reading a play in WebKitGTK's JavaScriptCore, the engine the page runs in: loads the bundled
// reader (written by the page benchmark beside the plays it generated) and times each call.
//
// Usage: bench_jsc_fountain [DIR]   (DIR defaults to build/bench, as `make bench` leaves it)

#include <jsc/jsc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

// Median wall time in ms of calling `fn` on `text`, after a warm-up.
double median_ms(JSCContext* ctx, JSCValue* fn, JSCValue* text, int runs, int warmup) {
  std::vector<double> times;
  for (int i = 0; i < warmup + runs; i++) {
    auto t0 = std::chrono::steady_clock::now();
    JSCValue* r = jsc_value_function_call(fn, JSC_TYPE_VALUE, text, G_TYPE_NONE);
    auto t1 = std::chrono::steady_clock::now();
    if (JSCException* e = jsc_context_get_exception(ctx)) {
      std::fprintf(stderr, "bench_jsc_fountain: %s\n", jsc_exception_get_message(e));
      g_object_unref(r);
      return -1;
    }
    g_object_unref(r);
    if (i >= warmup) times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "build/bench";
  std::string script, play200, play800;
  if (!read_file(dir + "/fountain-bench.js", script) || !read_file(dir + "/play-200.fountain", play200) ||
      !read_file(dir + "/play-800.fountain", play800)) {
    std::printf("skipped: run the page benchmark first (it writes %s/fountain-bench.js and the plays)\n", dir.c_str());
    return 0;
  }
  JSCContext* ctx = jsc_context_new();
  JSCValue* done = jsc_context_evaluate(ctx, script.data(), static_cast<gssize>(script.size()));
  g_object_unref(done);
  if (JSCException* e = jsc_context_get_exception(ctx)) {
    std::fprintf(stderr, "bench_jsc_fountain: the bundle did not load: %s\n", jsc_exception_get_message(e));
    return 1;
  }
  JSCValue* api = jsc_context_get_value(ctx, "VorlandineBench");
  JSCValue* ours = jsc_value_object_get_property(api, "parseOurs");
  JSCValue* theirs = jsc_value_object_get_property(api, "parseFountainJs");

  struct Row {
    const char* name;
    const std::string* text;
  } rows[] = {{"200 pages", &play200}, {"800 pages", &play800}};
  double ours200 = 0;
  std::printf("reading in JavaScriptCore %d.%d.%d (medians)\n", jsc_get_major_version(), jsc_get_minor_version(),
              jsc_get_micro_version());
  for (const Row& row : rows) {
    GBytes* bytes = g_bytes_new_static(row.text->data(), row.text->size());
    JSCValue* text = jsc_value_new_string_from_bytes(ctx, bytes);
    g_bytes_unref(bytes);
    // fountain-js takes seconds on the long play here: fewer runs of it.
    const bool longest = row.text == &play800;
    const double a = median_ms(ctx, ours, text, longest ? 15 : 25, longest ? 4 : 8);
    const double b = median_ms(ctx, theirs, text, longest ? 3 : 7, 1);
    g_object_unref(text);
    if (a < 0 || b < 0) return 1;
    if (row.text == &play200) {
      ours200 = a;
      std::printf("  %s  parse (ours) %8.2f ms  (goal <= 9 ms)   fountain-js %8.2f ms   ours/fountain-js %.2f\n", row.name, a, b, a / b);
    } else {
      std::printf("  %s  parse (ours) %8.2f ms  (goal <= 4.2x the 200-page time: %.2fx)   fountain-js %8.2f ms   ours/fountain-js %.2f\n",
                  row.name, a, a / ours200, b, a / b);
    }
  }
  g_object_unref(ours);
  g_object_unref(theirs);
  g_object_unref(api);
  g_object_unref(ctx);
  return 0;
}
