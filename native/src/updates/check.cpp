#include "updates/check.hpp"

#include "base/strict_base64.hpp"
#include "base/text.hpp"
#include "network/minisign.hpp"
#include "network/url.hpp"
#include "settings/settings.hpp"
#include "updates/tracks.hpp"

namespace vorlandine::updates {

namespace {

using Kind = UpdateState::Kind;

CheckFailure other(std::string m) { return CheckFailure{FailureReason::other, std::move(m)}; }
CheckFailure signature_failure(std::string m) { return CheckFailure{FailureReason::signature, std::move(m)}; }

settings::Settings read_settings(const UpdaterHost& host) {
  return settings::load_settings(host.settings_path ? host.settings_path() : std::nullopt);
}

// The key header's value on "alpha"; none on the others; a failure without a key.
std::variant<std::optional<std::string>, CheckFailure> track_key(const UpdaterHost& host, UpdateTrack track) {
  if (track != UpdateTrack::alpha) return std::optional<std::string>();
  auto key = settings::read_update_track_key(host.settings_path ? host.settings_path() : std::nullopt);
  if (!key) return CheckFailure{FailureReason::noKey, std::string(kNoKey)};
  return key;
}

std::optional<std::string> host_of(const std::string& address) {
  auto u = net::parse_url(address);
  if (auto* url = std::get_if<net::Url>(&u)) return url->host;
  return std::nullopt;
}

using Outcome = std::variant<NoUpdate, PendingUpdate, CheckFailure>;

// Steps 4 to 13 for the track just read: no state is stored here but the download's.
Outcome run_for_track(UpdaterHost& host, UpdateTrack track) {
  auto key = track_key(host, track);
  if (auto* f = std::get_if<CheckFailure>(&key)) return *f;
  const std::optional<std::string> track_key_value = std::get<0>(key);

  const Json& updater = host.plugins["updater"];
  auto eps = updater.find("endpoints");
  if (eps == updater.end() || !eps->is_array()) return other("No update endpoints");
  std::vector<std::string> templates;
  for (const auto& e : *eps) {
    if (!e.is_string()) return other("No update endpoints");
    templates.push_back(e.get<std::string>());
  }
  auto addresses = endpoints_for_track(templates, track, host.version);
  if (!addresses) return other("No update endpoints for this track");
  for (const auto& a : *addresses) {
    auto u = net::parse_url(a);
    if (auto* e = std::get_if<std::string>(&u)) return other(*e);
    if (!is_permitted_update_address(std::get<net::Url>(u), host.hosts))
      return other("The update endpoint is not permitted");
  }

  net::Headers headers{{"Vorlandine-OS", host.os_version}};
  if (track_key_value) headers.emplace_back("Vorlandine-Track-Key", *track_key_value);
  headers.emplace_back("User-Agent", "");
  std::string public_key;
  if (auto k = updater.find("pubkey"); k != updater.end() && k->is_string()) public_key = k->get<std::string>();
  auto running = parse_semver(host.version);
  if (auto* e = std::get_if<std::string>(&running)) return other(*e);

  auto progress_clock = std::chrono::steady_clock::now();
  std::optional<CheckFailure> latest;
  for (const auto& endpoint : *addresses) {
    auto answer = ask_manifest(host, endpoint, headers, track_key_value.has_value(), std::get<Semver>(running));
    if (auto* f = std::get_if<CheckFailure>(&answer)) {
      latest = *f;
      continue;
    }
    if (std::holds_alternative<NoUpdate>(answer)) return NoUpdate{};
    auto& description = std::get<UpdateDescription>(answer);
    // An archive on the update host only from its own manifest, and only there.
    const bool endpoint_on_update_host = host_of(endpoint) == host.hosts.update;
    const bool archive_on_update_host = host_of(description.archive_url) == host.hosts.update;
    if (endpoint_on_update_host != archive_on_update_host) {
      latest = other("The archive does not belong to its update endpoint");
      continue;
    }
    auto archive = download_update_archive(host, description, public_key, progress_clock);
    if (auto* f = std::get_if<CheckFailure>(&archive)) return *f;
    return PendingUpdate{description, std::get<0>(archive)};
  }
  return latest.value_or(other("No update endpoints for this track"));
}

}  // namespace

std::variant<std::string, CheckFailure> decode_base64_text(std::string_view text) {
  auto bytes = decode_base64_strict(text);
  if (auto* e = std::get_if<1>(&bytes)) return signature_failure(*e);
  std::string& b = std::get<0>(bytes);
  if (!text::is_valid_utf8(b)) return signature_failure("invalid signing data");
  return std::move(b);
}

std::optional<CheckFailure> verify_update_signature(std::string_view data, std::string_view signature,
                                                    std::string_view public_key) {
  auto key_text = decode_base64_text(public_key);
  if (auto* f = std::get_if<CheckFailure>(&key_text)) return *f;
  auto key = net::parse_minisign_key(std::get<std::string>(key_text));
  if (auto* e = std::get_if<std::string>(&key)) return signature_failure(*e);
  auto sig_text = decode_base64_text(signature);
  if (auto* f = std::get_if<CheckFailure>(&sig_text)) return *f;
  auto sig = net::parse_minisign_signature(std::get<std::string>(sig_text));
  if (auto* e = std::get_if<std::string>(&sig)) return signature_failure(*e);
  if (auto e = net::minisign_verify(data, std::get<net::MinisignKey>(key), std::get<net::MinisignSignature>(sig)))
    return signature_failure(*e);
  return std::nullopt;
}

std::variant<std::shared_ptr<const net::GrowingBuffer>, CheckFailure> download_update_archive(
    UpdaterHost& host, UpdateDescription& description, std::string_view public_key,
    std::chrono::steady_clock::time_point& progress_clock) {
  set_update_state(host, UpdateState::downloading(description.version, 0, std::nullopt));
  description.timeout = host.limits.download_timeout;

  auto address = net::parse_url(description.archive_url);
  if (std::holds_alternative<std::string>(address) ||
      !is_permitted_update_address(std::get<net::Url>(address), host.hosts))
    return other("the update archive address is not permitted");

  const std::string exceeds = "the update archive exceeds its size limit";
  const std::string no_answer = "the update archive did not answer";
  auto buffer = std::make_shared<net::GrowingBuffer>(static_cast<std::size_t>(host.limits.archive_size));
  bool key_sent = false;
  for (const auto& [k, v] : description.request_headers)
    if (k == "Vorlandine-Track-Key") key_sent = true;

  long status = 0;
  std::optional<std::uint64_t> total;
  bool size_refused = false;
  net::Request req;
  req.url = std::get<net::Url>(address).text();
  req.headers = description.request_headers;
  req.timeout = host.limits.download_timeout;
  req.connect_timeout = std::min(req.timeout, std::chrono::milliseconds(30'000));
  // The archive's limit is held here, as bytes arrive; a redirect's body is dropped unread.
  req.max_body = UINT64_MAX;
  // Silence is caught by the transfer's own tick; a drip, by the window below.
  req.stall_timeout = std::min(req.timeout, host.limits.stall_window);
  bool stalled = false;
  auto window_start = std::chrono::steady_clock::now();
  std::uint64_t window_bytes = 0;
  req.on_head = [&](const net::ResponseHead& head) -> std::optional<std::string> {
    status = head.status;
    if (status < 200 || status > 299) return std::nullopt;
    total = head.content_length;
    if (total && *total > host.limits.archive_size) {
      size_refused = true;
      return exceeds;
    }
    return std::nullopt;
  };
  req.sink = [&](std::string_view chunk) -> std::optional<std::string> {
    if (status < 200 || status > 299) return std::nullopt;
    if (!buffer->append(chunk)) {
      size_refused = true;
      return exceeds;
    }
    const std::uint64_t received = buffer->size();
    const auto now = std::chrono::steady_clock::now();
    window_bytes += chunk.size();
    if (now - window_start >= host.limits.stall_window) {
      if (window_bytes < host.limits.stall_bytes) {
        stalled = true;
        return std::string("the update download stalled");
      }
      window_start = now;
      window_bytes = 0;
    }
    if (received == 0 || now - progress_clock >= host.limits.progress_interval) {
      progress_clock = now;
      set_update_state(host, UpdateState::downloading(description.version, received, total));
    }
    return std::nullopt;
  };
  auto out = fetch_for_update(host, std::move(req), !key_sent);
  if (size_refused) return other(exceeds);
  if (stalled) return CheckFailure{FailureReason::offline, "the update download stalled"};
  if (auto* f = std::get_if<CheckFailure>(&out)) return *f;
  if (status < 200 || status > 299) return other(no_answer);
  if (auto f = verify_update_signature(buffer->view(), description.signature, public_key)) return *f;
  return std::shared_ptr<const net::GrowingBuffer>(std::move(buffer));
}

UpdateState check_and_download_update(UpdaterHost& host) {
  if (nothing_updates_this_copy(host)) return set_update_state(host, UpdateState::of(Kind::unavailable));
  if (!updater_is_configured(host.plugins)) return set_update_state(host, UpdateState::of(Kind::unconfigured));
  {
    std::unique_lock l(host.record.lock);
    if (host.record.busy || host.record.state.kind == Kind::ready) return host.record.state;
    host.record.busy = true;
    host.record.last_check = host.now();
  }
  set_update_state(host, UpdateState::of(Kind::checking));

  while (true) {
    const UpdateTrack track = track_from_text(read_settings(host).updateTrack);
    Outcome outcome = run_for_track(host, track);
    if (track_from_text(read_settings(host).updateTrack) != track) continue;  // asked again for the new track

    const std::uint64_t at = millis_since_epoch(host.now());
    UpdateState final;
    if (auto* p = std::get_if<PendingUpdate>(&outcome)) {
      final = ready_state_of(p->update);
      std::lock_guard l(host.record.lock);
      host.record.pending = std::make_shared<const PendingUpdate>(std::move(*p));
    } else if (auto* f = std::get_if<CheckFailure>(&outcome)) {
      final = UpdateState::failed(f->reason, f->message, at);
    } else {
      final = UpdateState::up_to_date(at);
    }
    {
      std::lock_guard l(host.record.lock);
      host.record.busy = false;
    }
    return set_update_state(host, std::move(final));
  }
}

}  // namespace vorlandine::updates
