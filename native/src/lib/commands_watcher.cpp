/*
 * Gives the host a function that starts a folder watcher, and adds a command that reports its
 * health. Both share a small record of the latest watcher, guarded by a mutex. Whoever receives
 * the started handle owns it.
 */
#include "lib/commands_watcher.hpp"

#include <mutex>

#include "watcher/watcher.hpp"

namespace vorlandine {

void add_watcher_commands(CommandTable& t, FolderHost& host) {
  struct Current {
    std::mutex mu;
    // Weak, so this record does not keep a watcher running after its owner lets go.
    std::weak_ptr<watcher::WatcherHandle> handle;
  };
  auto current = std::make_shared<Current>();
  host.start_vault_watcher = [&host, current](const vault::VaultRef& vault) -> std::shared_ptr<void> {
    watcher::WatcherOptions options;
    options.scope = {vault->root, {vault->app_data}};
    options.own_writes = vault->own_writes;
    options.emit = [&host](std::string_view event, const Json& payload) {
      host.events.emit(event, payload);
      return true;
    };
    auto handle = watcher::start_vault_watcher(std::move(options));
    std::lock_guard lk(current->mu);
    current->handle = handle;
    return handle;
  };
  t.add("watcher_status", Runs::task, [current](Args&) {
    std::shared_ptr<watcher::WatcherHandle> handle;
    {
      // The lock covers only the copy; the strong reference keeps the watcher alive while its
      // health is read.
      std::lock_guard lk(current->mu);
      handle = current->handle.lock();
    }
    if (!handle || handle->stopped()) return Json();
    auto health = handle->health();
    Json out{{"root", health.root}, {"status", health.status}};
    if (!health.detail.empty()) out["detail"] = health.detail;
    return out;
  });
}

}  // namespace vorlandine
