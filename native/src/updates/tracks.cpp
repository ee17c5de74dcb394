/*
 * Decides which addresses the updater asks and which it may reach. endpoints_for_track turns the
 * configured templates into the list for one track, filling in the running version but leaving the
 * other placeholders as they are. is_permitted_update_address then judges a parsed URL by scheme,
 * port, host and path, and update_redirect_policy applies it to each hop after its own rules on
 * the chain. Nothing here keeps state or does any input or output.
 */
#include "updates/tracks.hpp"

namespace vorlandine::updates {

namespace {

bool is_space(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Whether anything but Unicode white space is in a UTF-8 text.
bool has_non_space(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    // Decodes one code point per round. The lead byte gives the length and the top bits, and each
    // following byte adds six more: E2 80 83 goes 0x2, 0x80, 0x2003, which is a space. A bad lead
    // byte or a sequence cut short counts as visible text.
    char32_t c;
    std::size_t len;
    if (b < 0x80) c = b, len = 1;
    else if ((b >> 5) == 6) c = b & 0x1F, len = 2;
    else if ((b >> 4) == 14) c = b & 0x0F, len = 3;
    else if ((b >> 3) == 30) c = b & 0x07, len = 4;
    else return true;
    // Checked before the continuation bytes are read, since the loop below would otherwise run
    // past the end of the view.
    if (i + len > s.size()) return true;
    for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (!is_space(c)) return true;
    i += len;
  }
  return false;
}

bool digits(std::string_view s, std::size_t max) {
  if (s.empty() || s.size() > max) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Percent-encoded dots or slashes could step out of a prefix once a server decodes them.
bool has_encoded_step(std::string_view path) {
  for (std::size_t i = 0; i + 2 < path.size(); ++i) {
    if (path[i] != '%') continue;
    // Setting bit 0x20 lowers an ASCII letter, so %2E and %2e both match. The first digit needs no
    // such step, as '2' and '5' have no case.
    char a = path[i + 1], b = static_cast<char>(path[i + 2] | 0x20);
    if (a == '2' && (b == 'e' || b == 'f')) return true;
    if (a == '5' && b == 'c') return true;
  }
  return path.find('\\') != std::string_view::npos;
}

}  // namespace

std::string_view written_form(UpdateTrack t) {
  switch (t) {
    case UpdateTrack::stable: return "stable";
    case UpdateTrack::beta: return "beta";
    case UpdateTrack::alpha: return "alpha";
  }
  return "stable";
}

UpdateTrack track_from_text(std::string_view s) {
  if (s == "beta") return UpdateTrack::beta;
  if (s == "alpha") return UpdateTrack::alpha;
  return UpdateTrack::stable;
}

void serialize_update_track(Json& into, std::string_view key, const std::vector<UpdateTrack>& tracks) {
  Json list = Json::array();
  for (auto t : tracks) list.push_back(std::string(written_form(t)));
  into[std::string(key)] = std::move(list);
}

// Each type check makes the next lookup valid; get_ref in particular needs the value to be a
// string. A key of white space alone counts as no key.
bool updater_is_configured(const Json& plugins) {
  if (!plugins.is_object()) return false;
  auto u = plugins.find("updater");
  if (u == plugins.end() || !u->is_object()) return false;
  auto k = u->find("pubkey");
  if (k == u->end() || !k->is_string()) return false;
  return has_non_space(k->get_ref<const std::string&>());
}

std::optional<std::vector<std::string>> endpoints_for_track(const std::vector<std::string>& endpoints,
                                                            UpdateTrack track, std::string_view current_version) {
  if (endpoints.empty()) return std::nullopt;
  std::string first = endpoints[0];
  constexpr std::string_view placeholder = "{{current_version}}";
  for (std::size_t pos = 0; (pos = first.find(placeholder, pos)) != std::string::npos;) {
    first.replace(pos, placeholder.size(), current_version);
    // Steps over the inserted version, so its own text is never searched for the placeholder.
    pos += current_version.size();
  }
  // Stable keeps the later endpoints as fallbacks, untouched. The other tracks get a single
  // address, and none at all if the first template lacks the marker tested below.
  if (track == UpdateTrack::stable) {
    std::vector<std::string> out{first};
    out.insert(out.end(), endpoints.begin() + 1, endpoints.end());
    return out;
  }
  if (first.find("/v1/{{target}}/") == std::string::npos) return std::nullopt;
  auto at = first.find("/v1/");
  // Replaces the four characters "/v1/", so for beta "/v1/{{target}}/" becomes
  // "/v1/beta/{{target}}/".
  first.replace(at, 4, "/v1/" + std::string(written_form(track)) + "/");
  return std::vector<std::string>{first};
}

bool is_release_version(std::string_view text) {
  std::string_view head = text, tail;
  bool beta = false;
  // "1.0.4-beta.2" splits into head "1.0.4" and tail "2". "1.0.4-beta" has no "-beta." in it,
  // stays whole, and fails at the part "4-beta".
  if (auto at = text.find("-beta."); at != std::string_view::npos) {
    head = text.substr(0, at);
    tail = text.substr(at + 6);
    beta = true;
  }
  int parts = 0;
  while (true) {
    auto dot = head.find('.');
    if (!digits(head.substr(0, dot), 6)) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    head.remove_prefix(dot + 1);
  }
  if (parts != 3) return false;
  return !beta || digits(tail, 6);
}

// Hosts are compared whole, so a subdomain of a permitted host does not pass. A missing port is
// accepted as well as 443.
bool is_permitted_update_address(const net::Url& a, const net::NetHosts& hosts) {
  if (a.scheme != "https") return false;
  if (a.port && *a.port != 443) return false;
  if (!a.user.empty() || !a.password.empty()) return false;
  if (a.fragment) return false;
  if (a.host.empty()) return false;
  // The update host is held to /v1/ without a query, and the release site to its prefix, with a
  // query allowed. The asset hosts may serve any path, as nothing past the host is checked for
  // them.
  if (a.host == hosts.update) return starts_with(a.path, "/v1/") && !a.query && !has_encoded_step(a.path);
  if (a.host == hosts.release_site)
    return !hosts.release_path_prefix.empty() && starts_with(a.path, hosts.release_path_prefix) &&
           !has_encoded_step(a.path);
  return a.host == hosts.asset_hosts[0] || a.host == hosts.asset_hosts[1];
}

std::optional<std::string> update_redirect_policy(const RedirectAttempt& attempt, const net::NetHosts& hosts) {
  const std::string refused(kRedirectRefused);
  // visited includes the first address, so with four entries the fourth redirect is still followed
  // and with five the next is refused.
  if (attempt.visited.size() > 4) return refused;
  // A chain that began at the update host may not leave it, even for an address that would be
  // permitted on its own; the next line keeps other chains from entering it.
  if (!attempt.visited.empty() && attempt.visited.front().host == hosts.update) return refused;
  if (attempt.target.host == hosts.update) return refused;
  if (!is_permitted_update_address(attempt.target, hosts)) return refused;
  return std::nullopt;
}

}  // namespace vorlandine::updates
