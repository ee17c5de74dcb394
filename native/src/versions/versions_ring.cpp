#include "versions/versions_ring.hpp"

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>

#include "play_store/play_store.hpp"
#include "vault/core.hpp"
#include "versions/version_names.hpp"

namespace vorlandine::versions {

namespace {

// Threads of this process queue here; other processes on the same app data wait
// on the document's lock file.
std::mutex snapshot_mu;

constexpr const char* kLockName = ".lock";
// The order the versions were written in, one "<sequence> <name>" line each: the
// ring's newest and oldest never follow the clock, which may be set back or ahead.
constexpr const char* kOrderName = ".order";
constexpr int kLockWaitMs = 30000;

IoError fixed(const char* text) { return own_error(ErrorKind::InvalidInput, text); }

std::vector<std::string> folder_of(std::string_view script_id) { return {"versions", std::string(script_id)}; }

std::vector<std::string> file_of(std::string_view script_id, const std::string& name) {
  return {"versions", std::string(script_id), name};
}

std::int64_t now_ms() { return fs().system_now_ns() / 1'000'000; }

struct Listed {
  VersionEntry entry;
  std::optional<std::int64_t> instant;
  std::uint64_t sequence = 0;  // 0: written before the order was kept
};

Result<std::vector<Listed>> listed(const app_store::StoreDir& store, std::string_view script_id) {
  std::vector<Listed> out;
  for (const auto& e : VTRY(store.list(folder_of(script_id)))) {
    const std::string name = vault::utf8_lossy(e.name);
    auto facts = read_version_name(name);
    if (!facts) continue;
    VersionEntry v{name, facts->ts, facts->reason, e.stat.type == FileType::Regular ? e.stat.size : 0,
                   is_pinned_reason(facts->reason)};
    out.push_back({std::move(v), facts->instant, 0});
  }
  std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) {
    if (a.instant.has_value() != b.instant.has_value()) return a.instant.has_value();
    if (a.instant && *a.instant != *b.instant) return *a.instant > *b.instant;
    return a.entry.name > b.entry.name;
  });
  return out;
}

using Order = std::map<std::string, std::uint64_t>;

// A damaged line is skipped: its version then ranks with those written before the order.
Order read_order(const app_store::StoreDir& store, std::string_view script_id) {
  Order order;
  auto text = store.read(file_of(script_id, kOrderName));
  if (!text.ok() || !*text) return order;
  std::string_view rest = **text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    std::size_t space = line.find(' ');
    if (space == 0 || space == std::string_view::npos || space > 19) continue;
    std::uint64_t n = 0;
    bool digits = true;
    for (char c : line.substr(0, space)) {
      if (c < '0' || c > '9') digits = false;
      else n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (digits && n > 0) order[std::string(line.substr(space + 1))] = n;
  }
  return order;
}

// The ring's own order, newest first: by sequence, then those written before the
// order was kept, by their names' instants.
std::vector<Listed> in_ring_order(std::vector<Listed> list, const Order& order) {
  for (auto& l : list)
    if (auto it = order.find(l.entry.name); it != order.end()) l.sequence = it->second;
  std::stable_sort(list.begin(), list.end(), [](const Listed& a, const Listed& b) { return a.sequence > b.sequence; });
  return list;
}

Status write_order(const app_store::StoreDir& store, std::string_view script_id, const std::vector<Listed>& ring,
                   const std::string& next, std::uint64_t next_sequence) {
  std::string text;
  for (auto it = ring.rbegin(); it != ring.rend(); ++it)
    if (it->sequence) text += std::to_string(it->sequence) + " " + it->entry.name + "\n";
  text += std::to_string(next_sequence) + " " + next + "\n";
  return store.write(file_of(script_id, kOrderName), text);
}

// Waits for the document's lock file, held by another process or thread.
Result<vault::LockGuard> take_lock(const app_store::StoreDir& store, std::string_view script_id) {
  for (int waited = 0;; waited += 2) {
    auto lock = store.lock(file_of(script_id, kLockName));
    if (lock.ok() || lock.error().kind != ErrorKind::WouldBlock || waited >= kLockWaitMs) return lock;
    fs().sleep_ms(2);
  }
}

void prune(const app_store::StoreDir& store, std::string_view script_id, const Order& order,
           const std::string& kept) {
  auto list = listed(store, script_id);
  if (!list.ok()) return;  // tried again after the next version
  std::size_t ordinary = 0;
  for (const auto& l : in_ring_order(std::move(*list), order)) {
    if (l.entry.pinned || l.entry.name == kept) {
      if (!l.entry.pinned) ++ordinary;
      continue;
    }
    // A removal that fails is tried again after the next version.
    if (++ordinary > kRingSize) (void)store.remove(file_of(script_id, l.entry.name));
  }
}

bool holds(const app_store::StoreDir& store, std::string_view script_id, const std::string& name,
           std::string_view content) {
  auto there = store.read(file_of(script_id, name));
  return there.ok() && *there && **there == content;
}

}  // namespace

Result<std::string> versions_snapshot(const app_store::StoreDir& store, std::string_view script_id,
                                      std::string_view reason, std::string_view content, std::string_view ext) {
  if (!is_version_reason(reason)) return fixed(kInvalidReason);
  if (!is_version_ext(ext)) return fixed(kInvalidExt);
  if (!play_store::is_store_id(script_id)) return fixed(kInvalidScriptId);
  std::lock_guard guard(snapshot_mu);
  auto lock = VTRY(take_lock(store, script_id));
  // The newest is read under the lock: snapshots of the same words asked at once keep one copy.
  const Order order = read_order(store, script_id);
  auto ring = in_ring_order(VTRY(listed(store, script_id)), order);
  const bool pinned = is_pinned_reason(reason);
  if (!ring.empty() && (ring.front().entry.pinned || !pinned)) {
    auto newest = store.read(file_of(script_id, ring.front().entry.name));
    if (newest.ok() && *newest && vault::content_hash(**newest) == vault::content_hash(content))
      return ring.front().entry.name;
  }
  const std::string stem = version_stamp(now_ms()) + "-" + std::string(reason);
  std::string name = stem + "." + std::string(ext);
  for (int n = 1;; ++n) {
    auto there = store.stat(file_of(script_id, name));
    if (!there.ok() || !*there) break;  // a name the store refuses counts as free
    name = stem + "-" + std::to_string(n) + "." + std::string(ext);
  }
  std::uint64_t next = 1;
  for (const auto& [n, seq] : order) next = std::max(next, seq + 1);
  // The order names the version before it exists: a version is never left without its place.
  VTRY(write_order(store, script_id, ring, name, next));
  auto written = store.write(file_of(script_id, name), content);
  // Answered by what is on disk: words that landed are the version, whatever failed after.
  if (!written.ok() && !holds(store, script_id, name, content)) return written.take_error();
  Order now = order;
  now[name] = next;
  prune(store, script_id, now, name);
  return name;
}

Result<std::vector<VersionEntry>> versions_list(const app_store::StoreDir& store, std::string_view script_id) {
  if (!play_store::is_store_id(script_id)) return fixed(kInvalidScriptId);
  std::vector<VersionEntry> out;
  for (auto& l : VTRY(listed(store, script_id))) out.push_back(std::move(l.entry));
  return out;
}

Result<std::string> versions_read(const app_store::StoreDir& store, std::string_view script_id, std::string_view name) {
  if (name.empty() || name.find_first_of("/\\") != std::string_view::npos || name[0] == '.') return fixed(kInvalidName);
  if (!play_store::is_store_id(script_id)) return fixed(kInvalidScriptId);
  if (name.find('\0') != std::string_view::npos) return fixed(kInvalidName);
  auto got = VTRY(store.read(file_of(script_id, std::string(name))));
  if (!got) return sys_error(ENOENT);
  if (!vault::is_valid_utf8(*got)) return fixed(kNotUtf8);
  return std::move(*got);
}

}  // namespace vorlandine::versions
