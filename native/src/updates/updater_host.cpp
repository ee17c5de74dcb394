/*
 * Sets and reads the shared state under its lock, and converts clock times to unsigned
 * milliseconds.
 */
#include "updates/updater_host.hpp"

namespace vorlandine::updates {

UpdateState set_update_state(UpdaterHost& host, UpdateState state) {
  {
    std::lock_guard l(host.record.lock);
    host.record.state = state;
  }
  // Emitted after the lock is released, so a sink that calls current_state does not deadlock.
  if (host.events) {
    try {
      host.events->emit(kStateEvent, to_json(state));
    } catch (...) {
      // The stored value stands; update_state answers it.
    }
  }
  return state;
}

UpdateState current_state(UpdaterHost& host) {
  std::lock_guard l(host.record.lock);
  return host.record.state;
}

std::uint64_t millis_since_epoch(std::chrono::system_clock::time_point t) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  // A time before 1970 becomes 0; the cast alone would wrap it to a huge value.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace vorlandine::updates
