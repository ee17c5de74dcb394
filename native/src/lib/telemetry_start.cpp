#include "lib/telemetry_start.hpp"

#include "base/version.hpp"
#include "platform/app_paths.hpp"
#include "telemetry/client.hpp"
#include "telemetry/diagnostics.hpp"
#include "telemetry/panic_hook.hpp"
#include "telemetry/telemetry.hpp"

#include <thread>

namespace vorlandine {

namespace {

#if defined(__aarch64__)
constexpr const char* kArch = "aarch64";
#else
constexpr const char* kArch = "x86_64";
#endif

// Until the program has an HTTP client, no host is permitted and nothing is sent.
bool permitted(std::string_view) { return false; }
constexpr const char* kReportHost = "reports.vorlandine.app";
constexpr const char* kFeedbackHost = "feedback.vorlandine.app";

}  // namespace

telemetry::Poster report_poster() { return {}; }

std::string feedback_url() { return std::string("https://") + kFeedbackHost + "/v1/messages"; }

void start_program_telemetry() {
  telemetry::StartInputs in;
  in.version = std::string(version());
  in.data_folder = app_data_dir();
  auto system = telemetry::system_version();
  in.os_name = system.name;
  in.os_version = system.version;
  in.platform = "linux";
  in.arch = kArch;
  if (in.data_folder) (void)telemetry::set_crash_context(*in.data_folder / "crashes", in.version, in.os_version, kArch);
  const auto stored = settings::load_settings(settings::settings_json_path());
  in.share_analytics = stored.shareAnalytics;
  in.privacy_notice_seen = stored.privacyNoticeSeen;
  in.client = telemetry::build_report_client(kReportHost, permitted, report_poster());
  auto state = telemetry::start_telemetry(std::move(in));
  telemetry::register_telemetry(state);
  if (!state->client) return;
  std::thread([state] {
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
