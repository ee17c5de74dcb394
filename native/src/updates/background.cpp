#include "updates/background.hpp"

#include <future>
#include <thread>

#include "platform/process.hpp"
#include "settings/settings.hpp"
#include "updates/check.hpp"

namespace vorlandine::updates {

bool check_is_due(std::optional<std::chrono::system_clock::time_point> last_check,
                  std::chrono::system_clock::time_point now, UpdateTrack track, const Schedule& schedule) {
  if (!last_check) return true;
  if (now < *last_check) return true;
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - *last_check);
  return elapsed >= (track == UpdateTrack::alpha ? schedule.alpha_interval : schedule.interval);
}

bool look_for_update(UpdaterHost& host) {
  const auto s = settings::load_settings(host.settings_path ? host.settings_path() : std::nullopt);
  std::optional<std::chrono::system_clock::time_point> last;
  {
    std::lock_guard l(host.record.lock);
    last = host.record.last_check;
  }
  if (!s.checkForUpdates || !check_is_due(last, host.now(), track_from_text(s.updateTrack), host.schedule))
    return false;
  if (!host.spawn) {
    (void)check_and_download_update(host);
    return true;
  }
  std::promise<void> done;
  auto finished = done.get_future();
  host.spawn([&host, &done] {
    (void)check_and_download_update(host);
    done.set_value();
  });
  finished.wait();
  return true;
}

void update_check_thread(UpdaterHost& host) {
  host.sleep(host.schedule.first_wait);
  while (true) {
    (void)look_for_update(host);
    host.sleep(host.schedule.period);
  }
}

void start_update_thread(UpdaterHost& host) {
  if (nothing_updates_this_copy(host)) {
    set_update_state(host, UpdateState::of(UpdateState::Kind::unavailable));
    return;
  }
  if (!updater_is_configured(host.plugins)) {
    set_update_state(host, UpdateState::of(UpdateState::Kind::unconfigured));
    return;
  }
  std::thread([&host] {
    platform::prepare_thread_for_fatal_signals();
    update_check_thread(host);
  }).detach();
}

void restart_update_check(UpdaterHost& host) {
  if (nothing_updates_this_copy(host) || !updater_is_configured(host.plugins)) return;
  {
    std::lock_guard l(host.record.lock);
    if (host.record.state.kind == UpdateState::Kind::ready && !host.record.busy) {
      host.record.pending.reset();
      host.record.state = UpdateState::of(UpdateState::Kind::idle);
    }
  }
  auto run = [&host] { (void)check_and_download_update(host); };
  if (host.spawn) host.spawn(run);
  else
    std::thread([run] {
      platform::prepare_thread_for_fatal_signals();
      run();
    }).detach();
}

}  // namespace vorlandine::updates
