// Reading a play in WebKitGTK's JavaScriptCore, the engine the page runs in: loads the bundled
// reader (written by the page benchmark beside the plays it generated) and times each call.
//
// Usage: bench_jsc_fountain [DIR]   (DIR defaults to build/bench, as `make bench` leaves it)

#include <jsc/jsc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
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

// Processor time of the whole process (every thread, the collector's among them) in ms.
double cpu_ms() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

// Median wall time in ms of calling `fn` on `text`, after a warm-up; `cpu`, when given, gets the
// processor time per measured run.
double median_ms(JSCContext* ctx, JSCValue* fn, JSCValue* text, int runs, int warmup, double* cpu = nullptr) {
  std::vector<double> times;
  double cpu0 = 0;
  for (int i = 0; i < warmup + runs; i++) {
    if (i == warmup) cpu0 = cpu_ms();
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
  if (cpu) *cpu = (cpu_ms() - cpu0) / runs;
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Calls `fn` until its time settles (at least `runs` calls and `ms` milliseconds): the engine tiers
// a function up over its first calls, and with a few warm-up calls only, the first round read
// several times the last.
bool warm(JSCContext* ctx, JSCValue* fn, JSCValue* text, int runs, double ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(ms);
  for (int i = 0; i < runs || std::chrono::steady_clock::now() < until; i++) {
    JSCValue* r = jsc_value_function_call(fn, JSC_TYPE_VALUE, text, G_TYPE_NONE);
    g_object_unref(r);
    if (JSCException* e = jsc_context_get_exception(ctx)) {
      std::fprintf(stderr, "bench_jsc_fountain: %s\n", jsc_exception_get_message(e));
      return false;
    }
  }
  return true;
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

  auto as_value = [ctx](const std::string& s) {
    GBytes* bytes = g_bytes_new_static(s.data(), s.size());
    JSCValue* v = jsc_value_new_string_from_bytes(ctx, bytes);
    g_bytes_unref(bytes);
    return v;
  };
  JSCValue* text200 = as_value(play200);
  JSCValue* text800 = as_value(play800);
  std::printf("reading in JavaScriptCore %d.%d.%d (medians)\n", jsc_get_major_version(), jsc_get_minor_version(),
              jsc_get_micro_version());
  // The two lengths in turn, a few rounds: the load on a shared machine moves between runs, and
  // the ratio of each round is taken under one load.
  if (!warm(ctx, ours, text200, 40, 1500) || !warm(ctx, ours, text800, 15, 1500)) return 1;
  std::vector<double> a200s, a800s, ratios, cpu_ratios;
  for (int round = 1; round <= 5; round++) {
    double ca = 0, cb = 0;
    const double a = median_ms(ctx, ours, text200, 25, 5, &ca);
    const double b = median_ms(ctx, ours, text800, 15, 3, &cb);
    if (a < 0 || b < 0) return 1;
    a200s.push_back(a);
    a800s.push_back(b);
    ratios.push_back(b / a);
    cpu_ratios.push_back(cb / ca);
    double load[1] = {0};
    getloadavg(load, 1);
    std::printf("  round %d (load %.2f): 200 pages %.2f ms, 800 pages %.2f ms, %.2fx; processor time per run %.2f ms and %.2f ms, %.2fx\n",
                round, load[0], a, b, b / a, ca, cb, cb / ca);
  }
  auto middle = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("  processor time per run, the middle round's ratio: %.2fx (all threads; not the goal's figure)\n", middle(cpu_ratios));
  // fountain-js takes seconds on the long play here: fewer runs of it.
  const double f200 = median_ms(ctx, theirs, text200, 7, 1);
  const double f800 = median_ms(ctx, theirs, text800, 3, 1);
  g_object_unref(text200);
  g_object_unref(text800);
  if (f200 < 0 || f800 < 0) return 1;
  const double a200 = middle(a200s), a800 = middle(a800s);
  std::printf("  200 pages  parse (ours) %8.2f ms  (goal <= 9 ms)   fountain-js %8.2f ms   ours/fountain-js %.2f\n", a200, f200,
              a200 / f200);
  std::printf(
      "  800 pages  parse (ours) %8.2f ms  (goal <= 4.2x the 200-page time: %.2fx, the middle round's)   fountain-js %8.2f ms   "
      "ours/fountain-js %.2f\n",
      a800, middle(ratios), f800, a800 / f800);
  g_object_unref(ours);
  g_object_unref(theirs);
  g_object_unref(api);
  g_object_unref(ctx);
  return 0;
}
