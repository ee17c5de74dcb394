#pragma once
// What the folder watcher knows of the files under its root: the snapshot of
// what it last reported, and judging one path or the whole tree against it.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs_ops.hpp"
#include "platform/io_error.hpp"
#include "vault/own_writes.hpp"

namespace vorlandine::watcher {

struct WatchEntry {
  std::string path;
  std::string hash;
};
// Keyed by the exact path: two names that differ only in case or composition are
// two files here, so they never take turns being "changed".
using WatchSnapshot = std::map<std::string, WatchEntry>;

enum class VerdictKind { Ignored, NotReadableYet, ConflictCopy, Removed, OwnWrite, Unchanged, Changed };
struct WatchVerdict {
  VerdictKind kind = VerdictKind::Ignored;
  std::string path;
  std::string hash;  // for Changed
};

// How the watcher reaches the files; tests give one that fails on purpose.
class WatchReader {
 public:
  enum class Probe { Missing, File, Folder, Other };
  virtual ~WatchReader() = default;
  virtual Probe probe(const std::string& path);
  // The content hash of a regular file, streamed with no size limit; the final link
  // is never followed and a fifo or device never blocks.
  virtual Result<std::string> hash(const std::string& path);
  virtual Result<std::vector<DirEntryInfo>> list(const std::string& dir);
  virtual bool is_placeholder(const std::string& path);
  virtual void sleep_ms(int ms);
};
WatchReader& default_watch_reader();

struct WatchScope {
  std::string root;
  // Folders below the root that are never reported (the program's own data).
  std::vector<std::string> excluded;
};

inline constexpr int kMetadataAttempts = 11;
inline constexpr int kMetadataPauseMs = 25;

// Syncthing's own folders, never entered.
bool is_sync_folder_name(std::string_view name);
bool is_ignored_path(const WatchScope& scope, const std::string& path);

// The judgement of one path as it stands now; none when the path is missing and
// must be asked again before it counts as removed.
std::optional<WatchVerdict> look_at_path(WatchReader& reader, vault::OwnWrites& ring, const WatchScope& scope,
                                         WatchSnapshot& snapshot, const std::string& path);

// Judges one path against the snapshot and updates it. `attempts` metadata reads
// tell a removal from a file being replaced.
WatchVerdict classify_watched_path(WatchReader& reader, vault::OwnWrites& ring, const WatchScope& scope,
                                   WatchSnapshot& snapshot, const std::string& path,
                                   int attempts = kMetadataAttempts);

// Every file below the root, skipping ignored names, links and anything that is
// not a regular file. Answers none when a folder cannot be read.
Result<std::vector<std::string>> list_watched_files(WatchReader& reader, const WatchScope& scope,
                                                    const std::function<bool()>& stopped);

struct ScanResult {
  std::vector<WatchVerdict> verdicts;  // to emit, in order
  // Files that could not be read this time: left as they were, looked at again soon.
  std::vector<std::string> unreadable;
  bool stopped = false;
};

// A full scan on `snapshot` (the caller passes a copy and keeps it only when the
// events were emitted). Removed candidates are probed together, so many removals
// cost one round of retries rather than one each.
Result<ScanResult> rescan_vault_tree(WatchReader& reader, vault::OwnWrites& ring, const WatchScope& scope,
                                     WatchSnapshot& snapshot, const std::function<bool()>& stopped);

}  // namespace vorlandine::watcher
