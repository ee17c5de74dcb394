#include "watcher/watcher.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "base/text.hpp"
#include "platform/process.hpp"
#include "vault/core.hpp"

namespace vorlandine::watcher {

WatcherHandle::WatcherHandle(std::string root, Emit emit)
    : root_(std::move(root)), emit_(std::move(emit)), health_{text::utf8_lossy(root_), "restarting"} {}

WatcherHandle::~WatcherHandle() {
  stop();
  if (thread_.joinable()) thread_.join();
}

void WatcherHandle::stop() {
  stop_ = true;
  wake_.raise();
}

WatchHealth WatcherHandle::health() {
  std::lock_guard lk(mu_);
  return health_;
}

void WatcherHandle::set_health(const std::string& status, const std::string& detail) {
  std::lock_guard lk(mu_);
  if (health_.status == status && health_.detail == detail) return;
  health_.status = status;
  health_.detail = detail;
  Json payload{{"root", health_.root}, {"status", status}};
  if (!detail.empty()) payload["detail"] = detail;
  // A report the page never heard leaves "unavailable", so the next change is told again.
  if (!emit_(kWatcherHealth, payload)) {
    health_.status = "unavailable";
    health_.detail.clear();
  }
}

namespace {

std::int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool is_watch_limit(const IoError& e) { return e.code == ENOSPC || e.kind == ErrorKind::StorageFull; }

std::string trimmed_key(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// What one judgement may change in the snapshot: the one entry of its path. It is
// put back when the page did not hear the verdict, so no copy of the whole is needed.
struct Undo {
  std::string key;
  std::optional<WatchEntry> before;
};
Undo remember(const WatchSnapshot& s, const std::string& path) {
  Undo u{trimmed_key(path), std::nullopt};
  if (auto it = s.find(u.key); it != s.end()) u.before = it->second;
  return u;
}
void put_back(WatchSnapshot& s, const Undo& u) {
  if (u.before) s[u.key] = *u.before;
  else s.erase(u.key);
}

std::optional<FileIdentity> folder_identity(const std::string& path) {
  auto st = fs().lstat(path);
  if (!st.ok() || st->type != FileType::Directory) return std::nullopt;
  return FileIdentity{st->dev, st->ino};
}

bool forces_scan(platform::NotifyKind kind) {
  using K = platform::NotifyKind;
  return kind == K::Any || kind == K::Other || kind == K::ModifyRename || kind == K::RemoveFolder ||
         kind == K::RemoveAny;
}

}  // namespace

WatcherLoop::WatcherLoop(WatcherOptions options, WatcherHandle& handle)
    : options_(std::move(options)),
      handle_(handle),
      reader_(options_.reader ? *options_.reader : default_watch_reader()) {
  if (!options_.now_ms) options_.now_ms = steady_ms;
  if (!options_.own_writes) options_.own_writes = std::make_shared<vault::OwnWrites>();
  if (!options_.notifier) options_.notifier = [] {
    return platform::make_inotify_notifier(+[](const std::string& name) { return is_sync_folder_name(name); });
  };
  next_start_ = next_scan_ = now();
  root_id_ = folder_identity(options_.scope.root);
}

void WatcherLoop::fail() {
  notifier_.reset();
  handle_.set_health("unavailable");
  // Always the same pause: a watcher that keeps failing never backs off out of reach
  // (past the watch limit, its own longer pause stands).
  next_scan_ = now() + kRetryMs;
  next_start_ = limit_retry_ms_ ? std::max(next_start_, next_scan_) : next_scan_;
}

void WatcherLoop::fail_at_limit() {
  // Every watch made so far goes with the notifier; trying again at once would only
  // make them all again. The full scan keeps its schedule meanwhile.
  notifier_.reset();
  limit_retry_ms_ = limit_retry_ms_ ? std::min(limit_retry_ms_ * 2, kLimitRetryMaxMs) : kLimitRetryMs;
  handle_.set_health("unavailable", kLimitDetail);
  next_start_ = now() + limit_retry_ms_;
}

bool WatcherLoop::root_is_same() {
  auto id = folder_identity(options_.scope.root);
  if (!root_id_) root_id_ = id;
  return id && root_id_ && *id == *root_id_;
}

void WatcherLoop::gone() {
  if (gone_) return;
  gone_ = true;
  notifier_.reset();
  pending_removals_.clear();
  removal_order_.clear();
  handle_.set_health("unavailable", kGoneDetail);
}

bool WatcherLoop::emit_verdict(const WatchVerdict& v) {
  const std::string root = text::utf8_lossy(options_.scope.root);
  const std::string rel = text::utf8_lossy(vault::relative_text(options_.scope.root, v.path));
  switch (v.kind) {
    case VerdictKind::ConflictCopy: return handle_.emit(kConflictCopy, Json{{"root", root}, {"relPath", rel}});
    case VerdictKind::Removed:
      return handle_.emit(kExternalChange, Json{{"root", root}, {"relPath", rel}, {"hash", nullptr}});
    case VerdictKind::Changed:
      return handle_.emit(kExternalChange, Json{{"root", root}, {"relPath", rel}, {"hash", v.hash}});
    default: return true;
  }
}

bool WatcherLoop::full_scan() {
  WatchSnapshot copy = snapshot_;
  auto scanned = rescan_vault_tree(reader_, *options_.own_writes, options_.scope, copy,
                                   [this] { return handle_.stopped(); });
  if (!scanned.ok() || scanned->stopped) return false;
  // A root swapped during the scan may have led the walk elsewhere: nothing of it is told.
  if (!root_is_same()) {
    gone();
    return true;
  }
  for (const auto& v : scanned->verdicts) {
    if (handle_.stopped()) return false;
    if (!emit_verdict(v)) return false;
  }
  snapshot_ = std::move(copy);
  pending_removals_.clear();
  removal_order_.clear();
  // A file that could not be read is looked at again soon, without giving up the watch.
  next_scan_ = now() + (scanned->unreadable.empty() ? kScanEveryMs : kRetryMs);
  if (notifier_) {
    limit_retry_ms_ = 0;
    handle_.set_health("watching");
  }
  return true;
}

bool WatcherLoop::judge(const std::string& path, bool* scan_now) {
  const Undo undo = remember(snapshot_, path);
  auto v = look_at_path(reader_, *options_.own_writes, options_.scope, snapshot_, path);
  if (!v) {
    put_back(snapshot_, undo);
    const std::int64_t deadline = now() + (kMetadataAttempts - 1) * kMetadataPauseMs;
    if (pending_removals_.try_emplace(path, deadline).second) removal_order_.emplace_back(path, deadline);
    return true;
  }
  pending_removals_.erase(path);
  if (v->kind == VerdictKind::NotReadableYet) {
    put_back(snapshot_, undo);
    *scan_now = true;
    return true;
  }
  if (!emit_verdict(*v)) {
    put_back(snapshot_, undo);
    return false;
  }
  return true;
}

bool WatcherLoop::settle_pending_removals() {
  bool scan_now = false;
  while (!removal_order_.empty() && !handle_.stopped()) {
    const auto [path, deadline] = removal_order_.front();
    auto pending = pending_removals_.find(path);
    // Settled meanwhile, or asked again later (a newer entry stands behind this one).
    if (pending == pending_removals_.end() || pending->second != deadline) {
      removal_order_.pop_front();
      continue;
    }
    if (now() < deadline) break;
    const Undo undo = remember(snapshot_, path);
    auto v = look_at_path(reader_, *options_.own_writes, options_.scope, snapshot_, path);
    if (!v) {
      snapshot_.erase(undo.key);
      v = WatchVerdict{VerdictKind::Removed, path, {}};
    }
    if (v->kind == VerdictKind::NotReadableYet) {
      put_back(snapshot_, undo);
      scan_now = true;
    } else if (!emit_verdict(*v)) {
      put_back(snapshot_, undo);
      return false;  // still pending: told again once the watch is back
    }
    pending_removals_.erase(pending);
    removal_order_.pop_front();
  }
  if (scan_now) next_scan_ = now();
  return true;
}

bool WatcherLoop::turn() {
  if (handle_.stopped()) {
    notifier_.reset();
    snapshot_.clear();
    return false;
  }
  if (!root_is_same()) {
    gone();
    reader_.sleep_ms(kWaitMs);
    return true;
  }
  if (gone_) {
    // The same folder is back (moved away and back again): watched as at the start.
    gone_ = false;
    next_start_ = next_scan_ = now();
  }
  if (!notifier_ && now() >= next_start_) {
    handle_.set_health("restarting");
    auto made = options_.notifier();
    Status watched = made ? made->watch(options_.scope.root) : Status(own_error(ErrorKind::Other, "no notifier"));
    if (!watched.ok()) {
      if (is_watch_limit(watched.error())) fail_at_limit();
      else fail();
      return true;
    }
    made->wake_on(handle_.wake_fd());
    notifier_ = std::move(made);
    next_scan_ = now();
  }
  if (now() >= next_scan_ && !full_scan()) {
    if (!handle_.stopped()) fail();
    return true;
  }
  if (!settle_pending_removals()) {
    fail();
    return true;
  }
  const int wait = pending_removals_.empty() ? kWaitMs : kMetadataPauseMs;
  if (!notifier_) {
    reader_.sleep_ms(wait);
    return true;
  }
  auto got = notifier_->wait(wait);
  using W = platform::NotifyWait::What;
  if (got.what == W::Nothing) return true;
  if (got.what != W::Paths) {
    if (got.what == W::Failed && got.limit) fail_at_limit();
    else fail();
    return true;
  }
  if (!root_is_same()) {
    gone();
    return true;
  }
  const auto& note = got.note;
  bool scan_now = note.paths.empty() || forces_scan(note.kind);
  for (const auto& path : note.paths)
    if (reader_.probe(path) == WatchReader::Probe::Folder) scan_now = true;
  for (const auto& path : note.paths) {
    if (handle_.stopped()) break;
    if (!judge(path, &scan_now)) {
      fail();
      return true;
    }
  }
  if (scan_now) next_scan_ = now();
  return true;
}

std::shared_ptr<WatcherHandle> start_vault_watcher(WatcherOptions options) {
  auto handle = std::make_shared<WatcherHandle>(options.scope.root, options.emit);
  auto loop = std::make_shared<WatcherLoop>(std::move(options), *handle);
  // The loop lives on the thread; the handle outlives it (its destructor joins).
  handle->run([loop] {
    // An overflow on this thread leaves a crash record too.
    platform::prepare_thread_for_fatal_signals();
    while (loop->turn()) {
    }
  });
  return handle;
}

}  // namespace vorlandine::watcher
