#pragma once
// The folder watcher: one thread per open folder that tells the page about every
// file changed, added or removed by other programs, every sync conflict copy, and
// its own health.

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "base/json_fields.hpp"
#include "platform/tree_notify.hpp"
#include "platform/wake_signal.hpp"
#include "watcher/watched_files.hpp"

namespace vorlandine::watcher {

inline constexpr const char* kExternalChange = "vault://external-change";
inline constexpr const char* kConflictCopy = "vault://conflict-copy";
inline constexpr const char* kWatcherHealth = "vault://watcher-health";

inline constexpr int kWaitMs = 250;
inline constexpr int kRetryMs = 2000;
inline constexpr int kScanEveryMs = 30000;
// Past the system's limit on watches, the next try waits longer each time.
inline constexpr int kLimitRetryMs = 60000;
inline constexpr int kLimitRetryMaxMs = 600000;

inline constexpr const char* kLimitDetail =
    "The Plays folder has more folders than the system lets a program watch; outside changes are found by "
    "looking through it every 30 seconds.";
inline constexpr const char* kGoneDetail = "The Plays folder was moved, removed or replaced.";

// false when the event could not be delivered.
using Emit = std::function<bool(std::string_view event, const Json& payload)>;

struct WatchHealth {
  std::string root;
  std::string status;  // "watching", "restarting" or "unavailable"
  std::string detail;  // why it is unavailable, when the watcher knows; empty otherwise
};

// The stop flag and the health record, shared between the thread and watcher_status.
class WatcherHandle {
 public:
  WatcherHandle(std::string root, Emit emit);
  ~WatcherHandle();  // stops the thread and waits for it (at most one wait)
  WatcherHandle(const WatcherHandle&) = delete;
  WatcherHandle& operator=(const WatcherHandle&) = delete;

  WatchHealth health();
  void set_health(const std::string& status, const std::string& detail = {});
  // Ends a wait in progress at once.
  void stop();
  bool stopped() const { return stop_; }
  const std::string& root() const { return root_; }
  bool emit(std::string_view event, const Json& payload) { return emit_(event, payload); }
  // Readable once stopped.
  int wake_fd() const { return wake_.fd(); }
  // Runs `body` on the handle's own thread.
  void run(std::function<void()> body) { thread_ = std::thread(std::move(body)); }

 private:
  std::string root_;
  Emit emit_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  WatchHealth health_;
  std::thread thread_;
  platform::WakeSignal wake_;
};

struct WatcherOptions {
  WatchScope scope;
  std::shared_ptr<vault::OwnWrites> own_writes;
  Emit emit;
  std::function<std::unique_ptr<platform::TreeNotifier>()> notifier;  // inotify unless given
  WatchReader* reader = nullptr;                                        // the file layer unless given
  std::function<std::int64_t()> now_ms;                                 // the steady clock unless given
};

// The thread's body, one turn at a time, so tests can drive it without a thread.
class WatcherLoop {
 public:
  WatcherLoop(WatcherOptions options, WatcherHandle& handle);
  // One turn of the loop; false once the stop flag ended it.
  bool turn();
  const WatchSnapshot& snapshot() const { return snapshot_; }
  bool has_notifier() const { return notifier_ != nullptr; }

 private:
  void fail();
  void fail_at_limit();
  bool root_is_same();
  void gone();
  bool emit_verdict(const WatchVerdict& v);
  bool full_scan();
  bool judge(const std::string& path, bool* scan_now);
  bool settle_pending_removals();
  std::int64_t now() const { return options_.now_ms(); }

  WatcherOptions options_;
  WatcherHandle& handle_;
  WatchReader& reader_;
  WatchSnapshot snapshot_;
  std::unique_ptr<platform::TreeNotifier> notifier_;
  std::int64_t next_start_ = 0;
  std::int64_t next_scan_ = 0;
  int limit_retry_ms_ = 0;
  // The root as it was when the watch began: a folder swapped for another (or a
  // link to one) is not followed.
  std::optional<FileIdentity> root_id_;
  bool gone_ = false;
  // Paths a notification said were gone, asked again until their time runs out,
  // so a file replaced by a save elsewhere reads as changed and many removals
  // never stall the loop.
  std::unordered_map<std::string, std::int64_t> pending_removals_;
  // The same paths by deadline, the earliest first: only those whose time ran out
  // are looked at again (a replacement is heard as its own notification).
  std::deque<std::pair<std::string, std::int64_t>> removal_order_;
};

// Starts the thread; dropping the handle stops it.
std::shared_ptr<WatcherHandle> start_vault_watcher(WatcherOptions options);

}  // namespace vorlandine::watcher
