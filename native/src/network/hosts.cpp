/*
 * Holds the built-in host set and tests an address against such a set by exact host comparison.
 */
#include "network/hosts.hpp"

namespace vorlandine::net {

const NetHosts& maker_hosts() {
  static const NetHosts hosts{
      "updates.kestry.org",
      "github.com",
      "/kestry/vorlandine/releases/",
      {"objects.githubusercontent.com", "release-assets.githubusercontent.com"},
      "reports.kestry.org",
      "feedback.kestry.org",
      "https://go.kestry.org",
  };
  return hosts;
}

bool is_permitted_address(std::string_view text, const NetHosts& hosts) {
  constexpr std::string_view scheme = "https://";
  if (text.substr(0, scheme.size()) != scheme) return false;
  std::string_view rest = text.substr(scheme.size());
  std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  for (std::string_view known : {std::string_view(hosts.update), std::string_view(hosts.report),
                                 std::string_view(hosts.feedback), std::string_view(hosts.release_site),
                                 std::string_view(hosts.asset_hosts[0]), std::string_view(hosts.asset_hosts[1])})
    if (!known.empty() && host == known) return true;
  return false;
}

}  // namespace vorlandine::net
