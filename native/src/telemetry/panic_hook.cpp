#include "telemetry/panic_hook.hpp"

#include "platform/process.hpp"
#include "telemetry/crash_record.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

namespace vorlandine::telemetry {

namespace {

struct CrashContext {
  std::filesystem::path folder;
  std::string version, os, arch;
};

std::mutex g_context_mu;
std::optional<CrashContext> g_context;

// What the signal path needs, prepared while nothing is failing: the signal
// handler may not allocate, lock or format.
struct SignalContext {
  char folder[4096];
  char parent[4096];
  char id[37];
  char version[64];
  char os[64];
  char arch[16];
};
std::atomic<const SignalContext*> g_signal_context{nullptr};

std::atomic<bool> g_recording{false};  // one crash is recorded, once
std::atomic<bool> g_installed{false};
std::terminate_handler g_previous_terminate = nullptr;

// ---- async-signal-safe writing

struct Buffer {
  char data[2048];
  std::size_t len = 0;
  void put(const char* s) {
    while (*s && len + 1 < sizeof data) data[len++] = *s++;
    data[len] = '\0';
  }
  void put_digits(long v, int width) {
    char tmp[24];
    int n = 0;
    do {
      tmp[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v > 0 || n < width);
    while (n > 0 && len + 1 < sizeof data) data[len++] = tmp[--n];
    data[len] = '\0';
  }
};

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void civil(long days, long& y, long& m, long& d) {
  days += 719468;
  long era = (days >= 0 ? days : days - 146096) / 146097;
  long doe = days - era * 146097;
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = yoe + era * 400;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

void write_signal_record(int sig) {
  const SignalContext* c = g_signal_context.load();
  if (!c) return;
  long secs = platform::realtime_seconds();
  long days = secs / 86400, rest = secs % 86400;
  long y, mo, d;
  civil(days, y, mo, d);

  Buffer at;  // 2026-03-01T09:15:02Z
  at.put_digits(y, 4); at.put("-"); at.put_digits(mo, 2); at.put("-"); at.put_digits(d, 2);
  at.put("T"); at.put_digits(rest / 3600, 2); at.put(":"); at.put_digits(rest / 60 % 60, 2);
  at.put(":"); at.put_digits(rest % 60, 2); at.put("Z");

  Buffer name;
  name.put(c->folder); name.put("/");
  for (std::size_t i = 0; i < at.len; ++i) {
    if (at.data[i] != ':') {
      char one[2] = {at.data[i], '\0'};
      name.put(one);
    }
  }
  name.put("-"); name.put(c->id); name.put(".json");

  // The stack cannot be symbolised here safely; the frame names the signal.
  Buffer json;
  json.put("{\"id\":\""); json.put(c->id);
  json.put("\",\"kind\":\"native_panic\",\"name\":\"NativePanic\",\"version\":\""); json.put(c->version);
  json.put("\",\"os\":\""); json.put(c->os);
  json.put("\",\"arch\":\""); json.put(c->arch);
  json.put("\",\"frames\":[{\"function\":\"signal::"); json.put(platform::fatal_signal_name(sig));
  json.put("\"}],\"at\":\""); json.put(at.data); json.put("\"}");

  platform::make_folder(c->parent);
  platform::make_folder(c->folder);
  platform::write_whole_file(name.data, json.data, json.len);
}

void on_fatal_signal(int sig) {
  if (!g_recording.exchange(true)) write_signal_record(sig);
}

void on_terminate() {
  if (!g_recording.exchange(true)) record_panic_crash();
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

std::vector<Frame> capture_frames() {
  std::vector<Frame> frames;
  // Only names that carry nothing but code structure are kept; no file,
  // address or message ever is.
  for (auto& name : platform::stack_function_names(128)) {
    if (frames.size() == 64) break;
    if (native_function_is_valid(name)) frames.push_back(Frame{std::move(name), std::nullopt, std::nullopt});
  }
  return frames;
}

void copy(char* dst, std::size_t size, const std::string& s) {
  std::size_t n = std::min(size - 1, s.size());
  std::memcpy(dst, s.data(), n);
  dst[n] = '\0';
}

}  // namespace

void record_panic_crash() {
  std::unique_lock lock(g_context_mu, std::try_to_lock);
  if (!lock.owns_lock() || !g_context) return;
  try {
    CrashRecord r = new_crash_record(CrashKind::native_panic, std::string(kNativePanicName), capture_frames(),
                                     g_context->version, g_context->os, g_context->arch,
                                     std::chrono::system_clock::now());
    (void)write_crash_record(g_context->folder, r);
  } catch (...) {
    // A failing record must not stand in the way of the crash report.
  }
}

bool set_crash_context(const std::filesystem::path& folder, const std::string& version, const std::string& os,
                       const std::string& arch) {
  // A record these values stamp must pass the validity test, or none ever would.
  CrashRecord probe = new_crash_record(CrashKind::native_panic, std::string(kNativePanicName),
                                       {Frame{"signal::SIGSEGV", std::nullopt, std::nullopt}}, version, os, arch,
                                       std::chrono::system_clock::now());
  if (!crash_record_is_valid(probe) || folder.string().size() >= 4000) return false;

  auto* sc = new SignalContext{};
  copy(sc->folder, sizeof sc->folder, folder.string());
  copy(sc->parent, sizeof sc->parent, folder.parent_path().string());
  copy(sc->id, sizeof sc->id, probe.id);
  copy(sc->version, sizeof sc->version, probe.version);
  copy(sc->os, sizeof sc->os, probe.os);
  copy(sc->arch, sizeof sc->arch, probe.arch);

  std::lock_guard lock(g_context_mu);
  g_context = CrashContext{folder, version, probe.os, arch};
  // The old one is left in place: a signal may be reading it right now.
  g_signal_context.store(sc);
  return true;
}

void install_panic_hook() {
  if (g_installed.exchange(true)) return;
  g_previous_terminate = std::set_terminate(on_terminate);
  platform::install_fatal_signal_handler(on_fatal_signal);
}

}  // namespace vorlandine::telemetry
