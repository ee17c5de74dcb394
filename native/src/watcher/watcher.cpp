#include "watcher/watcher.hpp"

#include <algorithm>
#include <chrono>

#include "base/text.hpp"
#include "vault/core.hpp"

namespace vorlandine::watcher {

WatcherHandle::WatcherHandle(std::string root, Emit emit)
    : root_(std::move(root)), emit_(std::move(emit)), health_{text::utf8_lossy(root_), "restarting"} {}

WatcherHandle::~WatcherHandle() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

WatchHealth WatcherHandle::health() {
  std::lock_guard lk(mu_);
  return health_;
}

void WatcherHandle::set_health(const std::string& status) {
  std::lock_guard lk(mu_);
  if (health_.status == status) return;
  health_.status = status;
  // A report the page never heard leaves "unavailable", so the next change is told again.
  if (!emit_(kWatcherHealth, Json{{"root", health_.root}, {"status", status}})) health_.status = "unavailable";
}

namespace {

std::int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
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
}

void WatcherLoop::fail() {
  notifier_.reset();
  handle_.set_health("unavailable");
  // Always the same pause: a watcher that keeps failing never backs off out of reach.
  next_start_ = next_scan_ = now() + kRetryMs;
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
  for (const auto& v : scanned->verdicts) {
    if (handle_.stopped()) return false;
    if (!emit_verdict(v)) return false;
  }
  snapshot_ = std::move(copy);
  pending_removals_.clear();
  // A file that could not be read is looked at again soon, without giving up the watch.
  next_scan_ = now() + (scanned->unreadable.empty() ? kScanEveryMs : kRetryMs);
  if (notifier_) handle_.set_health("watching");
  return true;
}

bool WatcherLoop::judge(const std::string& path, bool* scan_now) {
  WatchSnapshot copy = snapshot_;
  auto v = look_at_path(reader_, *options_.own_writes, options_.scope, copy, path);
  if (!v) {
    pending_removals_.try_emplace(path, now() + (kMetadataAttempts - 1) * kMetadataPauseMs);
    return true;
  }
  pending_removals_.erase(path);
  if (v->kind == VerdictKind::NotReadableYet) {
    *scan_now = true;
    return true;
  }
  if (!emit_verdict(*v)) return false;
  snapshot_ = std::move(copy);
  return true;
}

bool WatcherLoop::settle_pending_removals() {
  if (pending_removals_.empty()) return true;
  std::vector<std::pair<std::string, std::int64_t>> due(pending_removals_.begin(), pending_removals_.end());
  std::sort(due.begin(), due.end());
  bool scan_now = false;
  for (const auto& [path, deadline] : due) {
    if (handle_.stopped()) return true;
    WatchSnapshot copy = snapshot_;
    auto v = look_at_path(reader_, *options_.own_writes, options_.scope, copy, path);
    if (!v) {
      if (now() < deadline) continue;
      copy.erase(path);
      v = WatchVerdict{VerdictKind::Removed, path, {}};
    }
    pending_removals_.erase(path);
    if (v->kind == VerdictKind::NotReadableYet) {
      scan_now = true;
      continue;
    }
    if (!emit_verdict(*v)) return false;
    snapshot_ = std::move(copy);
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
  if (!notifier_ && now() >= next_start_) {
    handle_.set_health("restarting");
    auto made = options_.notifier();
    if (!made || !made->watch(options_.scope.root).ok()) {
      fail();
      return true;
    }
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
    fail();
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
    while (loop->turn()) {
    }
  });
  return handle;
}

}  // namespace vorlandine::watcher
