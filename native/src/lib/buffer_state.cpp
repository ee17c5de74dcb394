/*
 * Keeps one small JSON record telling whether unsaved words exist and which process said so.
 * Writing replaces the record through write_atomically, and the two readers judge it by its pid:
 * read_buffer_dirty believes "clean" only from this process, while read_left_unsaved reports
 * "dirty" only from a record not marked as this one's. Two atomics hold what the file cannot: a
 * dirty word that failed to land, and the previous run's state. note_last_run_end has to run
 * before the first write, which overwrites that earlier record.
 */
#include "lib/buffer_state.hpp"
#include "base/strict_json.hpp"

#include "base/json_fields.hpp"

#include "platform/app_paths.hpp"
#include "platform/atomic_file.hpp"
#include "platform/process.hpp"
#include "platform/whole_file.hpp"

#include <atomic>
#include <cstdio>
#include <ctime>

namespace vorlandine {

namespace {
// The page said dirty and the file could not take it: the file's older "clean" must not
// let a quit leave without asking.
std::atomic<bool> g_dirty_unwritten{false};
// What the file said as this process started, before it was written clean.
std::atomic<bool> g_last_run_unsaved{false};
}  // namespace

std::optional<std::filesystem::path> buffer_state_path() {
  auto dir = app_data_dir();
  if (!dir) return std::nullopt;
  return *dir / "buffer-state.json";
}

std::string format_updated_at(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  auto secs = ns / 1'000'000'000;
  auto frac = ns % 1'000'000'000;
  // Division rounds toward zero, so a time before 1970 leaves a negative fraction. Half a second
  // before the epoch gives secs 0 and frac -500,000,000; borrowing a second makes that -1 and
  // 500,000,000, printed as 23:59:59.500.
  if (frac < 0) {
    frac += 1'000'000'000;
    --secs;
  }
  std::time_t tt = static_cast<std::time_t>(secs);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string out = buf;
  if (frac != 0) {
    char f[16];
    // The coarsest unit that loses nothing wins: 1,500,000 ns is no whole number of milliseconds
    // but is 1,500 microseconds, so it prints as .001500.
    if (frac % 1'000'000 == 0) snprintf(f, sizeof f, ".%03lld", static_cast<long long>(frac / 1'000'000));
    else if (frac % 1'000 == 0) snprintf(f, sizeof f, ".%06lld", static_cast<long long>(frac / 1'000));
    else snprintf(f, sizeof f, ".%09lld", static_cast<long long>(frac));
    out += f;
  }
  return out + "+00:00";
}

std::optional<std::string> write_buffer_state(bool dirty, std::uint32_t pid, std::chrono::system_clock::time_point now) {
  auto path = buffer_state_path();
  if (!path) return std::string("The save state could not be located");
  if (auto made = make_directories(path->parent_path().string()); !made.ok())
    return io_error_text("the save state's folder could not be created", made.error().code);
  Json record = Json::object();
  record["dirty"] = dirty;
  record["pid"] = pid;
  record["updatedAt"] = format_updated_at(now);
  return write_atomically(*path, record.dump(2));
}

std::optional<std::string> write_buffer_state(bool dirty) {
  auto failed = write_buffer_state(dirty, platform::process_id(), std::chrono::system_clock::now());
  // Each call sets the flag afresh, so a clean word clears it even when its own write fails.
  g_dirty_unwritten.store(failed && dirty);
  return failed;
}

bool read_buffer_dirty() {
  if (g_dirty_unwritten.load()) return true;
  auto path = buffer_state_path();
  if (!path) return true;
  auto bytes = read_whole_file(path->string());
  if (!bytes.ok()) return true;
  Json record = parse_bounded<Json>(*bytes);
  if (record.is_discarded() || !record.is_object()) return true;
  auto pid = record.find("pid");
  auto dirty = record.find("dirty");
  // The type is checked before the value is read, so a quoted or negative pid counts as foreign.
  // Comparing in 64 bits keeps an oversized number from being cut down to a match.
  if (pid == record.end() || !pid->is_number_unsigned() ||
      pid->get<std::uint64_t>() != static_cast<std::uint64_t>(platform::process_id())) {
    return true;
  }
  if (dirty == record.end() || !dirty->is_boolean()) return true;
  return dirty->get<bool>();
}

// Doubt falls the other way from read_buffer_dirty: whatever cannot be read answers false. A
// record with no usable pid still counts as another process's.
bool read_left_unsaved() {
  auto path = buffer_state_path();
  if (!path) return false;
  auto bytes = read_whole_file(path->string());
  if (!bytes.ok()) return false;
  Json record = parse_bounded<Json>(*bytes);
  if (record.is_discarded() || !record.is_object()) return false;
  auto dirty = record.find("dirty");
  auto pid = record.find("pid");
  // Only another process's word: this one's own is no news of an end.
  if (pid != record.end() && pid->is_number_unsigned() &&
      pid->get<std::uint64_t>() == static_cast<std::uint64_t>(platform::process_id())) {
    return false;
  }
  return dirty != record.end() && dirty->is_boolean() && dirty->get<bool>();
}

void note_last_run_end() { g_last_run_unsaved.store(read_left_unsaved()); }

bool last_run_unsaved() { return g_last_run_unsaved.load(); }

}  // namespace vorlandine
