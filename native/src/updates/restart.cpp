/*
 * Starts the install of an update that is ready, and builds release-note addresses. update_restart
 * first asks buffer_state_unsaved, then takes the pending update out of host.record and sets busy
 * under the lock, installs without holding it, and puts the update back on failure. The pending
 * update and the busy mark change together, so other users of the record see both or neither.
 */
#include "updates/restart.hpp"

#include "base/text.hpp"

#include <future>

#include "base/strict_json.hpp"
#include "updates/tracks.hpp"

#include <fstream>
#include <sstream>

namespace vorlandine::updates {

bool buffer_state_unsaved(const std::optional<std::filesystem::path>& path, std::uint32_t pid) {
  if (!path) return true;
  std::ifstream f(*path, std::ios::binary);
  if (!f) return true;
  std::stringstream ss;
  ss << f.rdbuf();
  if (f.bad()) return true;
  Json j;
  try {
    j = parse_bounded<Json>(ss.str());
  } catch (...) {
    return true;
  }
  if (!j.is_object()) return true;
  auto p = j.find("pid");
  // Negative and fractional numbers are refused by type. The comparison is made in 64 bits, so
  // 4294971538 does not pass for pid 4242 by losing its high bits.
  if (p == j.end() || !p->is_number_unsigned() || p->get<std::uint64_t>() != pid) return true;
  auto d = j.find("dirty");
  if (d == j.end() || !d->is_boolean()) return true;
  return d->get<bool>();
}

std::variant<std::monostate, RestartOutcome, InstallFailed> update_restart(UpdaterHost& host) {
  if (host.package_family_name && host.package_family_name()) return RestartOutcome{"notReady"};
  if (buffer_state_unsaved(host.buffer_state_path ? host.buffer_state_path() : std::nullopt, host.pid))
    return RestartOutcome{"unsaved"};
  std::shared_ptr<const PendingUpdate> update;
  {
    // Testing busy and taking the update happen under one lock, so two calls cannot both install
    // it.
    std::lock_guard l(host.record.lock);
    if (host.record.busy) return RestartOutcome{"installing"};
    update = std::move(host.record.pending);
    host.record.pending.reset();
    if (update) host.record.busy = true;
  }
  if (!update) return RestartOutcome{"notReady"};
  set_update_state(host, UpdateState::installing(update->update.version));

  std::optional<std::string> failure;
  try {
    if (!host.installer) {
      failure = "this copy has no way to install updates";
    } else if (host.spawn_blocking) {
      std::promise<std::optional<std::string>> done;
      auto result = done.get_future();
      // The lambda refers to locals of this call, which stay alive because result.get() waits for
      // it. A failure is turned into text here, since an exception would not cross to the waiting
      // thread by itself.
      host.spawn_blocking([&] {
        try {
          done.set_value(host.installer->install(*update));
        } catch (const std::exception& e) {
          done.set_value(std::string("the install stopped: ") + e.what());
        }
      });
      failure = result.get();
    } else {
      failure = host.installer->install(*update);
    }
  } catch (const std::exception& e) {
    failure = std::string("the install stopped: ") + e.what();
  }
  // After a success busy stays set and the update is not put back.
  if (!failure) return std::monostate{};

  {
    std::lock_guard l(host.record.lock);
    host.record.pending = update;
    host.record.busy = false;
  }
  set_update_state(host, ready_state_of(update->update));
  return InstallFailed{*failure};
}

// Index 0 is an address, index 1 the rejection; both are text, so callers must go by the index.
std::variant<std::string, std::string> release_notes_address(const std::optional<std::string>& version,
                                                             const net::NetHosts& hosts) {
  if (!version) return std::variant<std::string, std::string>(std::in_place_index<0>, hosts.links + "/releases");
  if (!is_release_version(*version))
    return std::variant<std::string, std::string>(std::in_place_index<1>, "\"" + text::prefix_for_error(*version) + "\" is not a version");
  return std::variant<std::string, std::string>(std::in_place_index<0>, hosts.links + "/releases/v" + *version);
}

}  // namespace vorlandine::updates
