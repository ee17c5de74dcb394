#pragma once
// Checks nobody asked for: the thread that looks shortly after start and then
// every ten minutes, checking when one is due on the writer's track; the setup
// step that starts it; and the fresh check after a change of track.

#include <chrono>
#include <optional>

#include "updates/tracks.hpp"
#include "updates/updater_host.hpp"

namespace vorlandine::updates {

// Due when no check began in this run, when the clock reads earlier than the last
// one (set back), or when the track's interval has passed in whole seconds.
bool check_is_due(std::optional<std::chrono::system_clock::time_point> last_check,
                  std::chrono::system_clock::time_point now, UpdateTrack track, const Schedule& schedule);

// One look of the thread: reads the settings, and runs the check (blocking) when it
// is due and the writer lets it. Answers whether a check ran.
bool look_for_update(UpdaterHost& host);

// The thread's body: never ends.
[[noreturn]] void update_check_thread(UpdaterHost& host);

// A step of the setup hook: "unavailable" in a package, "unconfigured" without a
// key, else the thread, started detached.
void start_update_thread(UpdaterHost& host);

// After a settings change of track or key: a ready update that nothing uses is
// dropped without an event, and a check starts on the runtime.
void restart_update_check(UpdaterHost& host);

}  // namespace vorlandine::updates
