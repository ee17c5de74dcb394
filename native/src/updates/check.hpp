#pragma once
// The update check: the track's manifests asked in order, a newer version's
// archive downloaded within its limits into memory and verified before anything
// may use it, and the outcome stored in the shared state.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "updates/manifest.hpp"
#include "updates/state.hpp"
#include "updates/updater_host.hpp"

namespace vorlandine::updates {

inline constexpr std::string_view kNoKey = "Alpha needs a key, and this copy has none";

// The whole check; never fails: a failure is stored and answered as "failed".
UpdateState check_and_download_update(UpdaterHost& host);

// The download step. `progress_clock` is restarted at every progress store.
std::variant<std::shared_ptr<const net::GrowingBuffer>, CheckFailure> download_update_archive(
    UpdaterHost& host, UpdateDescription& description, std::string_view public_key,
    std::chrono::steady_clock::time_point& progress_clock);

// nullopt when the bytes verify; every failure has the reason "signature".
std::optional<CheckFailure> verify_update_signature(std::string_view data, std::string_view signature,
                                                    std::string_view public_key);

// Standard base64 that must decode to UTF-8 text.
std::variant<std::string, CheckFailure> decode_base64_text(std::string_view text);

}  // namespace vorlandine::updates
