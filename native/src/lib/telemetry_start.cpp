/*
 * Joins settings, network client and telemetry: the start gathers its inputs, registers the
 * telemetry state and, when that state has a client, runs the sender loop on a detached thread.
 * poster_for turns a telemetry request into a network one and the outcome back into telemetry's
 * own terms. The settings hooks look the registered state up at each call, so they may be filled
 * before the start and skip their work while none is registered.
 */
#include "lib/telemetry_start.hpp"

#include "platform/process.hpp"

#include "base/version.hpp"
#include "network/hosts.hpp"
#include "platform/app_paths.hpp"
#include "telemetry/client.hpp"
#include "telemetry/diagnostics.hpp"
#include "telemetry/panic_hook.hpp"
#include "telemetry/telemetry.hpp"

#include <algorithm>
#include <thread>

namespace vorlandine {

namespace {

#if defined(__aarch64__)
constexpr const char* kArch = "aarch64";
#else
constexpr const char* kArch = "x86_64";
#endif

}  // namespace

telemetry::Poster poster_for(net::Client client) {
  return [client = std::move(client)](const telemetry::PostRequest& r) {
    net::Request q;
    q.method = "POST";
    q.url = r.url;
    // Only the type is the program's; the body and the answer are never logged.
    q.headers = {{"Content-Type", r.content_type}};
    q.body = r.body;
    q.timeout = r.limit;
    // Connecting may not outlast the whole request: if the request's preset were 10 s, a limit of
    // 5 s would give 5 s, and a limit of 30 s would keep the 10 s.
    q.connect_timeout = std::min(r.limit, q.connect_timeout);
    q.max_body = r.answer_limit;
    using F = telemetry::PostResult::Failure;
    auto out = client.send(q);
    if (auto* response = std::get_if<net::Response>(&out))
      return telemetry::PostResult{F::none, response->head.status, std::move(response->body)};
    const auto& failure = std::get<net::Failure>(out);
    // Tested before the connect flag, so it wins if both hold. Failures carry status 0 and an
    // empty body.
    if (failure.kind == net::Failure::Kind::too_large) return telemetry::PostResult{F::answer_too_large, 0, {}};
    if (failure.connect) return telemetry::PostResult{F::connect, 0, {}};
    return telemetry::PostResult{F::other, 0, {}};
  };
}

telemetry::Poster report_poster() { return poster_for(net::Client()); }

std::string feedback_url(const net::NetHosts& hosts) { return "https://" + hosts.feedback + "/v1/messages"; }

void start_program_telemetry() {
  telemetry::StartInputs in;
  in.version = std::string(version());
  in.data_folder = app_data_dir();
  auto system = telemetry::system_version();
  in.os_name = system.name;
  in.os_version = system.version;
  in.platform = "linux";
  in.arch = kArch;
  // Comes before the settings are read and the thread starts, so a crash in either already has its
  // context. Without a data folder there is none to set.
  if (in.data_folder) (void)telemetry::set_crash_context(*in.data_folder / "crashes", in.version, in.os_version, kArch);
  const auto stored = settings::load_settings(settings::settings_json_path());
  in.share_analytics = stored.shareAnalytics;
  in.privacy_notice_seen = stored.privacyNoticeSeen;
  const ReportSite site = report_site();
  const net::NetHosts& hosts = site.hosts;
  in.client = telemetry::build_report_client(
      hosts.report, [&hosts](std::string_view a) { return net::is_permitted_address(a, hosts); },
      poster_for(site.client));
  auto state = telemetry::start_telemetry(std::move(in));
  telemetry::register_telemetry(state);
  // The state is registered by now, so the settings hooks reach it even when no sender runs.
  if (!state->client) return;
  // `state` is captured by value because this function returns while the detached thread goes on.
  std::thread([state] {
    platform::prepare_thread_for_fatal_signals();
    telemetry::telemetry_sender_loop(*state, [](std::chrono::milliseconds d) {
      std::this_thread::sleep_for(d);
      return true;
    });
  }).detach();
}

void fill_telemetry_settings_hooks(settings::Hooks& hooks) {
  hooks.set_sharing = [](bool on) {
    if (auto state = telemetry::registered_telemetry()) telemetry::set_sharing(*state, on);
  };
  hooks.apply_telemetry_settings = [](const settings::Settings& s) {
    if (auto state = telemetry::registered_telemetry())
      telemetry::apply_telemetry_settings(*state, s.shareAnalytics, s.privacyNoticeSeen);
  };
}

}  // namespace vorlandine
