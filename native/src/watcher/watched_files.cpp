/*
 * Judges files under a watched root by comparing their content hash with the one last recorded in
 * the caller's snapshot. A path goes through first_look, which sorts out names and file types, and
 * then judge_file, which hashes it and updates the snapshot in place. A missing path gets no
 * verdict at first, because a file being replaced is briefly absent; single paths and whole-tree
 * scans each have their own way of asking again before reporting a removal. Nothing here locks the
 * snapshot, so calls that share one must not overlap.
 */
#include "watcher/watched_files.hpp"

#include <algorithm>
#include <set>

#include "vault/core.hpp"
#include "vault/file_ops.hpp"
#include "vault/sha256.hpp"
#include "vault/sync_names.hpp"

namespace vorlandine::watcher {
namespace {

// Snapshot keys are exact strings, so "/a/b/" has to become "/a/b" to find its entry; a lone "/"
// stays as it is.
std::string trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

bool is_sync_folder_name(std::string_view name) { return name == ".stfolder" || name == ".stversions"; }

// Uses lstat, so a link is judged as a link and not as its target. NotADirectory also means
// missing: a parent of the path is now a file.
WatchReader::Probe WatchReader::probe(const std::string& path) {
  auto st = fs().lstat(path);
  if (!st.ok()) return st.error().kind == ErrorKind::NotFound || st.error().kind == ErrorKind::NotADirectory
                           ? Probe::Missing
                           : Probe::Other;
  switch (st->type) {
    case FileType::Regular: return Probe::File;
    case FileType::Directory: return Probe::Folder;
    default: return Probe::Other;
  }
}

Result<std::string> WatchReader::hash(const std::string& path) {
  Fd fd(VTRY(fs().open(path, OpenMode::ReadNoFollow)));
  // The type is checked on the open descriptor, because the path may have come to name something
  // else since it was probed.
  auto st = VTRY(fs().fstat(fd.get()));
  if (st.type != FileType::Regular) return own_error(ErrorKind::InvalidInput, "not a regular file");
  vault::Sha256 h;
  VTRY(vault::each_piece(fd.get(), [&](std::string_view piece) -> Status {
    h.update(piece);
    return ok_status();
  }));
  return "sha256:" + vault::digest_hex(h.finish());
}

Result<std::vector<DirEntryInfo>> WatchReader::list(const std::string& dir) { return fs().list_dir(dir); }
bool WatchReader::is_placeholder(const std::string& path) { return vault::is_icloud_placeholder(path); }
void WatchReader::sleep_ms(int ms) { fs().sleep_ms(ms); }

WatchReader& default_watch_reader() {
  static WatchReader reader;
  return reader;
}

bool is_ignored_path(const WatchScope& scope, const std::string& path) {
  for (const auto& folder : scope.excluded)
    if (vault::is_within(path, folder)) return true;
  // Only the part below the root is split, and a match at any depth counts: for "a/.stfolder/b"
  // the pieces are "a", then ".stfolder", which ends the search. The last piece sets start past
  // the end of rel, which stops the loop.
  std::string rel = vault::relative_text(scope.root, path);
  size_t start = 0;
  while (start <= rel.size()) {
    size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    if (is_sync_folder_name(std::string_view(rel).substr(start, end - start))) return true;
    start = end + 1;
  }
  std::string name = vault::last_name(path);
  return vault::is_temp_name(name) || vault::is_syncthing_artifact(name);
}

namespace {

// The steps after a path was found to exist as a file.
WatchVerdict judge_file(WatchReader& reader, vault::OwnWrites& ring, WatchSnapshot& snapshot,
                        const std::string& path) {
  auto hash = reader.hash(path);
  if (!hash.ok()) return {VerdictKind::NotReadableYet, path, {}};
  // An own write is recorded too. Otherwise a later look at the same bytes, once the ring no
  // longer matched them, would report them as an outside change.
  if (ring.match_hash(path, *hash)) {
    snapshot[path] = {path, *hash};
    return {VerdictKind::OwnWrite, path, {}};
  }
  auto known = snapshot.find(path);
  if (known != snapshot.end() && known->second.hash == *hash) return {VerdictKind::Unchanged, path, {}};
  snapshot[path] = {path, *hash};
  return {VerdictKind::Changed, path, *hash};
}

WatchVerdict removed(WatchSnapshot& snapshot, const std::string& path) {
  snapshot.erase(path);
  return {VerdictKind::Removed, path, {}};
}

// The judgement before any retry: none when the path is missing and must be asked again.
std::optional<WatchVerdict> first_look(WatchReader& reader, vault::OwnWrites& ring, const WatchScope& scope,
                                       WatchSnapshot& snapshot, const std::string& path) {
  if (is_ignored_path(scope, path)) return WatchVerdict{VerdictKind::Ignored, path, {}};
  if (vault::is_sync_conflict_name(vault::last_name(path))) return WatchVerdict{VerdictKind::ConflictCopy, path, {}};
  switch (reader.probe(path)) {
    case WatchReader::Probe::File: return judge_file(reader, ring, snapshot, path);
    case WatchReader::Probe::Missing:
      // A placeholder standing in for the file means its content is not here at present, so the
      // snapshot entry stays and no removal is told.
      if (reader.is_placeholder(path)) return WatchVerdict{VerdictKind::NotReadableYet, path, {}};
      return std::nullopt;
    case WatchReader::Probe::Folder:
    case WatchReader::Probe::Other:
      // No longer a file we can read (now a folder, a link, a fifo): it went away as a file.
      if (snapshot.count(path)) return removed(snapshot, path);
      return WatchVerdict{VerdictKind::Ignored, path, {}};
  }
  return std::nullopt;
}

}  // namespace

std::optional<WatchVerdict> look_at_path(WatchReader& reader, vault::OwnWrites& ring, const WatchScope& scope,
                                         WatchSnapshot& snapshot, const std::string& path) {
  // Looks once and never sleeps. When it answers none the snapshot is untouched, and the caller
  // decides when to ask again and when to call it a removal.
  return first_look(reader, ring, scope, snapshot, trimmed(path));
}

WatchVerdict classify_watched_path(WatchReader& reader, vault::OwnWrites& ring, const WatchScope& scope,
                                   WatchSnapshot& snapshot, const std::string& raw_path, int attempts) {
  const std::string path = trimmed(raw_path);
  // Looks at least once, even for zero or negative attempts. The default 11 looks have 10 pauses
  // of 25 ms between them, so a removal is reported after about 250 ms on the calling thread.
  for (int i = 0; i < std::max(attempts, 1); ++i) {
    if (i > 0) reader.sleep_ms(kMetadataPauseMs);
    if (auto v = first_look(reader, ring, scope, snapshot, path)) return *v;
  }
  return removed(snapshot, path);
}

namespace {

Status walk(WatchReader& reader, const WatchScope& scope, const std::string& dir,
            std::vector<std::string>& out, const std::function<bool()>& stopped) {
  auto entries = reader.list(dir);
  // One unreadable folder fails the whole walk; a partial list would make every known file in that
  // folder a candidate for removal.
  if (!entries.ok()) return entries.take_error();
  for (const auto& e : *entries) {
    // Stopping also answers ok, with the list cut short, so callers must ask stopped() again
    // before they use it.
    if (stopped()) return ok_status();
    std::string path = vault::join_path(dir, e.name);
    if (is_sync_folder_name(e.name)) continue;
    if (std::any_of(scope.excluded.begin(), scope.excluded.end(),
                    [&](const std::string& f) { return vault::is_within(path, f); }))
      continue;
    if (e.stat.type == FileType::Directory) {
      VTRY(walk(reader, scope, path, out, stopped));
      continue;
    }
    if (e.stat.type != FileType::Regular) continue;  // links, fifos, sockets, devices
    if (vault::is_temp_name(e.name) || vault::is_syncthing_artifact(e.name)) continue;
    out.push_back(path);
  }
  return ok_status();
}

}  // namespace

Result<std::vector<std::string>> list_watched_files(WatchReader& reader, const WatchScope& scope,
                                                    const std::function<bool()>& stopped) {
  std::vector<std::string> out;
  VTRY(walk(reader, scope, scope.root, out, stopped));
  return out;
}

Result<ScanResult> rescan_vault_tree(WatchReader& reader, vault::OwnWrites& ring, const WatchScope& scope,
                                     WatchSnapshot& snapshot, const std::function<bool()>& stopped) {
  ScanResult out;
  auto files = VTRY(list_watched_files(reader, scope, stopped));
  if (stopped()) {
    out.stopped = true;
    return out;
  }
  std::set<std::string> found(files.begin(), files.end());
  std::vector<std::string> candidates;
  for (const auto& [key, entry] : snapshot)
    if (!found.count(key)) candidates.push_back(entry.path);

  auto take = [&](WatchVerdict v) {
    if (v.kind == VerdictKind::NotReadableYet) out.unreadable.push_back(v.path);
    else out.verdicts.push_back(std::move(v));
  };
  std::vector<std::string> missing;
  for (const auto& path : files) {
    // Stopping from here on leaves the snapshot partly updated, so the caller has to discard it
    // along with the result.
    if (stopped()) {
      out.stopped = true;
      return out;
    }
    if (auto v = first_look(reader, ring, scope, snapshot, path)) take(std::move(*v));
    else missing.push_back(path);  // listed, then gone: asked again with the removals
  }
  missing.insert(missing.end(), candidates.begin(), candidates.end());
  // Every missing path is asked again in the same rounds.
  for (int round = 0; round < kMetadataAttempts && !missing.empty(); ++round) {
    // The pause is shared by all missing paths: 500 removals wait about 250 ms in total, where one
    // after another they would take 125 seconds.
    if (round > 0) reader.sleep_ms(kMetadataPauseMs);
    if (stopped()) {
      out.stopped = true;
      return out;
    }
    std::vector<std::string> still;
    for (const auto& path : missing) {
      if (auto v = first_look(reader, ring, scope, snapshot, path)) take(std::move(*v));
      else still.push_back(path);
    }
    missing.swap(still);
  }
  // Still absent after the last round, so these leave the snapshot, and their verdicts come after
  // those of the files that were found.
  for (const auto& path : missing) take(removed(snapshot, path));
  return out;
}

}  // namespace vorlandine::watcher
