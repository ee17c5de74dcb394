#pragma once
// The update commands: update_state, update_check, update_restart and
// update_release_notes, over the one updater record that setup makes.

#include <memory>
#include <string>
#include <string_view>

#include "lib/command_table.hpp"
#include "updates/updater_host.hpp"

namespace vorlandine {

class Runtime;

void add_update_commands(CommandTable& table, updates::UpdaterHost& host);

// The record as the program runs it: the configuration's updater, this system's
// version for Vorlandine-OS, the settings and buffer-state files, the runtime, the
// system opener and the install stand-in.
std::unique_ptr<updates::UpdaterHost> make_updater_host(EventSink& events, Runtime& runtime);

// Where the updater looks and whose key it trusts: the maker's hosts over the system's trust,
// with the configuration's endpoints and key. Alone in update_site.cpp, so that the loopback
// test build can link its own in that file's place; the program has no other.
struct UpdateSite {
  net::NetHosts hosts;
  net::Client client;
  Json plugins;
};
UpdateSite update_site();

// How this copy is updated: "download" from an install folder of its own, "local"
// (nothing updates it) from anywhere else; decided once per run.
const std::string& this_copy_channel();

// "6.1.0-18-amd64" gives "6.1.0": the release's leading numbers, three at most.
std::string os_version_header(std::string_view release);

}  // namespace vorlandine
