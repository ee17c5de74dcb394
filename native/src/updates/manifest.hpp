#pragma once
// The updater's own part of a check: the address templates filled in, the
// manifest asked for (each redirect judged by hand), the answer read, and the
// offered version compared with the running one.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "updates/semver.hpp"
#include "updates/state.hpp"
#include "updates/updater_host.hpp"

namespace vorlandine::updates {

struct CheckFailure {
  FailureReason reason = FailureReason::other;
  std::string message;
};
struct NoUpdate {};

// {{current_version}}, {{target}}, {{arch}} and {{bundle_type}}, also percent-encoded.
std::string fill_placeholders(std::string_view address, std::string_view version, std::string_view target,
                              std::string_view arch);

// Seconds since 1970 UTC of an RFC 3339 date and time (the fraction dropped), or the reason.
std::variant<std::int64_t, std::string> parse_rfc3339(std::string_view text);

// A manifest's body read against the running version. The description's headers
// and time-out are the caller's to fill.
std::variant<NoUpdate, UpdateDescription, CheckFailure> read_manifest(std::string_view body, const Semver& running,
                                                                     std::string_view target, std::string_view arch);

// A GET of `url` that follows redirects by the update rules, unless `follow` is
// false, in which case a redirect is the answer. A refused hop, like every failure
// of the HTTP client, is a CheckFailure with reason "offline".
std::variant<net::Response, CheckFailure> fetch_for_update(const UpdaterHost& host, net::Request request, bool follow);

// Asks one manifest address.
std::variant<NoUpdate, UpdateDescription, CheckFailure> ask_manifest(const UpdaterHost& host, const std::string& endpoint,
                                                                    const net::Headers& headers, bool key_sent,
                                                                    const Semver& running);

}  // namespace vorlandine::updates
