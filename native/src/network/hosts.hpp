#pragma once
// The fixed hosts of the program's network traffic. The program's own are
// `maker_hosts()`, fixed at build time; a test hands its own set to the modules
// that take one, so every rule runs unchanged against loopback names.

#include <array>
#include <string>
#include <string_view>

namespace vorlandine::net {

struct NetHosts {
  std::string update;                      // manifests of every track; archives
  std::string release_site;                // the stable track's second manifest address
  std::string release_path_prefix;         // "/organisation/repository/releases/"
  std::array<std::string, 2> asset_hosts;  // the release site's file hosts
  std::string report;                      // usage events and crash envelopes
  std::string feedback;                    // feedback messages
  std::string links;                       // short links opened in the browser, "https://host"
};

const NetHosts& maker_hosts();

// Whether a fixed address names https on one of the known hosts: the host part
// (after "https://", up to "/", "?", "#" or the end) must equal one of them
// exactly, so a port or a user name makes it unequal.
bool is_permitted_address(std::string_view text, const NetHosts& hosts = maker_hosts());

}  // namespace vorlandine::net
