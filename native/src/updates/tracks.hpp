#pragma once
// The fixed facts every update request rests on: the tracks, the updater's
// configuration, the manifest addresses of a track, the form of a release
// version, and the fences on which addresses update traffic may reach. Pure.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fields.hpp"
#include "network/hosts.hpp"
#include "network/url.hpp"

namespace vorlandine::updates {

enum class UpdateTrack { stable, beta, alpha };

std::string_view written_form(UpdateTrack t);
// Any other text is the default, "stable".
UpdateTrack track_from_text(std::string_view s);

// `tracks` as a JSON array of written forms under `key` of `into`.
void serialize_update_track(Json& into, std::string_view key, const std::vector<UpdateTrack>& tracks);

// The `updater` entry of the configuration's `plugins`: whether a public key is there.
bool updater_is_configured(const Json& plugins);

// The manifest addresses of a track, in order; none when there is no address for it.
std::optional<std::vector<std::string>> endpoints_for_track(const std::vector<std::string>& endpoints,
                                                            UpdateTrack track, std::string_view current_version);

// N.N.N or N.N.N-beta.N, each N of one to six ASCII digits.
bool is_release_version(std::string_view text);

bool is_permitted_update_address(const net::Url& address, const net::NetHosts& hosts);

inline constexpr std::string_view kRedirectRefused = "the update redirected outside its permitted hosts";

struct RedirectAttempt {
  net::Url target;
  std::vector<net::Url> visited;  // the first is the address first asked for
};
// nullopt: follow. Else the cause of the refusal.
std::optional<std::string> update_redirect_policy(const RedirectAttempt& attempt, const net::NetHosts& hosts);

}  // namespace vorlandine::updates
