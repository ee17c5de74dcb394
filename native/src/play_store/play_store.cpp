/*
 * Maps a play id to its folder in app data and checks relative names before they reach the files
 * there. play_store_dir builds the StoreDir that the other calls take. Reads, writes and removals
 * pass their name through store_names first; a write or removal answers a refusal as an error, a
 * read as an empty value. Listing takes a folder already split into names and skips that check.
 */
#include "play_store/play_store.hpp"

#include <algorithm>
#include <mutex>
#include <set>

#include "vault/core.hpp"

namespace vorlandine::play_store {

namespace {

// A refusal without a system error number. EACCES from the system keeps its number, so store_read
// passes it on as a failure.
bool is_path_refusal(const IoError& e) { return e.code == 0 && e.kind == ErrorKind::PermissionDenied; }

}  // namespace

bool is_store_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

Result<app_store::StoreDir> play_store_dir(const std::optional<std::string>& app_data, std::string_view play_id) {
  if (!is_store_id(play_id)) return own_error(ErrorKind::InvalidInput, kInvalidPlayId);
  if (!app_data || app_data->empty()) return own_error(ErrorKind::NotFound, kNoAppData);
  // The id check above admits no slash or dot, so the joined path stays one folder below plays.
  app_store::StoreDir dir(*app_data, "plays/" + std::string(play_id), kLabel);
  // Once per play and process: what writes killed midway left behind goes.
  static std::mutex settled_mu;
  static std::set<std::string> settled;
  bool first;
  {
    std::lock_guard lock(settled_mu);
    // True for the one call that adds this path; the lock covers the set only, and the sweep runs
    // after it is let go.
    first = settled.insert(dir.path()).second;
  }
  if (first) dir.settle_temporaries(kLeftoverAgeMs);
  return dir;
}

Result<std::vector<std::string>> store_names(std::string_view rel) {
  auto names = VTRY(app_store::split_names(rel, kLabel));
  if (names.empty()) return app_store::escape_error(kLabel);
  const std::string& first = names.front();
  // Only the first name is compared: versions/a is refused, notes/versions passes.
  if (first == "versions" || first == "recovery" || first == "recovery-owners")
    return own_error(ErrorKind::PermissionDenied, kReservedName);
  return names;
}

Result<std::optional<std::string>> store_read(const app_store::StoreDir& dir, std::string_view rel) {
  auto names = store_names(rel);
  if (!names.ok()) return std::optional<std::string>();
  auto got = dir.read(*names);
  if (!got.ok()) {
    if (is_path_refusal(got.error())) return std::optional<std::string>();
    return got.take_error();
  }
  if (*got && !vault::is_valid_utf8(**got)) return std::optional<std::string>();
  return got;
}

Status store_write(const app_store::StoreDir& dir, std::string_view rel, std::string_view content) {
  auto names = VTRY(store_names(rel));
  return dir.write(names, content);
}

Status store_remove(const app_store::StoreDir& dir, std::string_view rel) {
  auto names = VTRY(store_names(rel));
  return dir.remove(names);
}

Result<std::vector<std::string>> list_store_names(const app_store::StoreDir& dir, const std::vector<std::string>& folder) {
  auto entries = VTRY(dir.list(folder));
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (const auto& e : entries) out.push_back(vault::utf8_lossy(e.name));
  return out;
}

}  // namespace vorlandine::play_store
