#pragma once
// Restart to install, only when the buffer state shows no unsaved words of this
// process, and the release notes in the writer's browser.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "updates/updater_host.hpp"

namespace vorlandine::updates {

// True unless buffer-state.json is readable, a JSON object, names this process by
// its `pid` and says `dirty` false.
bool buffer_state_unsaved(const std::optional<std::filesystem::path>& path, std::uint32_t pid);

// What update_restart answers when no install began: "unsaved", "notReady" or
// "installing"; an install that failed is the failure's text.
struct RestartOutcome {
  std::string kind;
};
struct InstallFailed {
  std::string message;
};
// An install that succeeds ends the program in the real installer; with a fake it
// answers nullopt in its place.
std::variant<std::monostate, RestartOutcome, InstallFailed> update_restart(UpdaterHost& host);

// The address of a version's notes, or of the list of releases; or the rejection.
std::variant<std::string, std::string> release_notes_address(const std::optional<std::string>& version,
                                                             const net::NetHosts& hosts);

}  // namespace vorlandine::updates
