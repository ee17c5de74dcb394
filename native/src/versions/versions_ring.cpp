#include "versions/versions_ring.hpp"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>

#include "play_store/play_store.hpp"
#include "vault/core.hpp"
#include "versions/version_names.hpp"

namespace vorlandine::versions {

namespace {

// One lock for every play and document: naming, writing and pruning never overlap.
std::mutex snapshot_mu;

IoError fixed(const char* text) { return own_error(ErrorKind::InvalidInput, text); }

std::vector<std::string> folder_of(std::string_view script_id) { return {"versions", std::string(script_id)}; }

std::vector<std::string> file_of(std::string_view script_id, const std::string& name) {
  return {"versions", std::string(script_id), name};
}

std::int64_t now_ms() { return fs().system_now_ns() / 1'000'000; }

struct Listed {
  VersionEntry entry;
  std::optional<std::int64_t> instant;
};

Result<std::vector<Listed>> listed(const app_store::StoreDir& store, std::string_view script_id) {
  std::vector<Listed> out;
  for (const auto& e : VTRY(store.list(folder_of(script_id)))) {
    const std::string name = vault::utf8_lossy(e.name);
    auto facts = read_version_name(name);
    if (!facts) continue;
    VersionEntry v{name, facts->ts, facts->reason, e.stat.type == FileType::Regular ? e.stat.size : 0,
                   is_pinned_reason(facts->reason)};
    out.push_back({std::move(v), facts->instant});
  }
  std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) {
    if (a.instant.has_value() != b.instant.has_value()) return a.instant.has_value();
    if (a.instant && *a.instant != *b.instant) return *a.instant > *b.instant;
    return a.entry.name > b.entry.name;
  });
  return out;
}

Status prune(const app_store::StoreDir& store, std::string_view script_id) {
  std::size_t ordinary = 0;
  for (const auto& l : VTRY(listed(store, script_id))) {
    if (l.entry.pinned) continue;
    // A removal that fails is tried again after the next version.
    if (++ordinary > kRingSize) (void)store.remove(file_of(script_id, l.entry.name));
  }
  return ok_status();
}

}  // namespace

Result<std::string> versions_snapshot(const app_store::StoreDir& store, std::string_view script_id,
                                      std::string_view reason, std::string_view content, std::string_view ext) {
  if (!is_version_reason(reason)) return fixed(kInvalidReason);
  if (!is_version_ext(ext)) return fixed(kInvalidExt);
  if (!play_store::is_store_id(script_id)) return fixed(kInvalidScriptId);
  auto list = VTRY(listed(store, script_id));
  const bool pinned = is_pinned_reason(reason);
  if (!list.empty() && (list.front().entry.pinned || !pinned)) {
    auto newest = store.read(file_of(script_id, list.front().entry.name));
    if (newest.ok() && *newest && vault::content_hash(**newest) == vault::content_hash(content))
      return list.front().entry.name;
  }
  std::lock_guard guard(snapshot_mu);
  const std::string stem = version_stamp(now_ms()) + "-" + std::string(reason);
  std::string name = stem + "." + std::string(ext);
  for (int n = 1;; ++n) {
    auto there = store.stat(file_of(script_id, name));
    if (!there.ok() || !*there) break;  // a name the store refuses counts as free
    name = stem + "-" + std::to_string(n) + "." + std::string(ext);
  }
  VTRY(store.write(file_of(script_id, name), content));
  VTRY(prune(store, script_id));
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
