#pragma once
// Everything the updater reaches through the application handle: the shared
// record, the page's events, the network and its hosts, the configuration, the
// settings and buffer-state files, the clock, the runtime and the install.
// Setup makes one; a test makes its own with loopback hosts and fakes.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/event_sink.hpp"
#include "base/json_fields.hpp"
#include "network/hosts.hpp"
#include "network/http.hpp"
#include "updates/state.hpp"

namespace vorlandine::updates {

struct UpdateLimits {
  std::uint64_t archive_size = 536'870'912;  // announced or received; exactly this many allowed
  std::uint64_t manifest_size = 1 << 20;
  std::chrono::milliseconds manifest_timeout{30'000};
  std::chrono::milliseconds download_timeout{900'000};
  // A download that brings fewer than stall_bytes in any stall_window has stalled: it
  // ends as offline rather than holding the check to the time-out.
  std::chrono::milliseconds stall_window{30'000};
  std::uint64_t stall_bytes = 1024;
  std::chrono::milliseconds progress_interval{250};
};

struct Schedule {
  std::chrono::milliseconds first_wait{15'000};
  std::chrono::milliseconds period{600'000};
  std::chrono::seconds alpha_interval{3'600};
  std::chrono::seconds interval{86'400};
};

// Installs a verified update. The real one replaces the program and starts the new
// one, so it returns only on failure; nullopt from a fake means "installed".
class Installer {
 public:
  virtual ~Installer() = default;
  virtual std::optional<std::string> install(const PendingUpdate& update) = 0;
};

struct UpdaterHost {
  Updates record;
  EventSink* events = nullptr;

  net::NetHosts hosts = net::maker_hosts();
  std::shared_ptr<const net::Client> client = std::make_shared<net::Client>();
  Json plugins = Json::object();  // the configuration's plugins: `updater` {endpoints, pubkey}
  std::string version;            // the running program's
  std::string os_version;         // Vorlandine-OS: the system's release, three parts at most
  std::string target = "linux";
  std::string arch = "x86_64";   // the machine's, as the system names it
  std::string channel = "download";  // "local": a copy that nothing updates

  std::function<std::optional<std::string>()> package_family_name = [] { return std::optional<std::string>(); };
  std::function<std::optional<std::filesystem::path>()> settings_path;
  std::function<std::optional<std::filesystem::path>()> buffer_state_path;
  std::uint32_t pid = 0;
  std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };

  UpdateLimits limits;
  Schedule schedule;
  std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
  };

  // The async runtime: its workers, and its pool of blocking threads.
  std::function<void(std::function<void()>)> spawn;
  std::function<void(std::function<void()>)> spawn_blocking;

  std::shared_ptr<Installer> installer;
  std::function<std::optional<std::string>(const std::string& address)> open_with_system;
};

// A copy that the system's store updates, or one built on this machine: no check runs.
inline bool nothing_updates_this_copy(const UpdaterHost& host) {
  return (host.package_family_name && host.package_family_name()) || host.channel == "local";
}

// The one way the state changes (but the silent reset of restart_update_check):
// stores it under the lock, then tells the page. Answers the state.
UpdateState set_update_state(UpdaterHost& host, UpdateState state);

// update_state: a copy of the state as it stands.
UpdateState current_state(UpdaterHost& host);

std::uint64_t millis_since_epoch(std::chrono::system_clock::time_point t);

}  // namespace vorlandine::updates
