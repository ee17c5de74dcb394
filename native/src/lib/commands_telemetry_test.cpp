/*
 * Drives the report commands and update_settings through a dispatcher, with a vector in place of
 * the clipboard and a poster that sends nothing. The fixture fills the table, and a test calls
 * start() when it needs a telemetry state. That state is registered outside the fixture, so it is
 * taken back after each test.
 */
#include "lib/commands_telemetry.hpp"

#include "lib/commands_core.hpp"
#include "lib/telemetry_start.hpp"
#include "lib/test_support.hpp"
#include "telemetry/client.hpp"
#include "telemetry/error_codes.hpp"
#include "telemetry/telemetry.hpp"

#include <gtest/gtest.h>
#include "platform/refusing_fs.hpp"

#include <cerrno>

namespace vorlandine {
namespace {

using namespace std::chrono;
using vorlandine::testing::call;

// Both command sets share one table, because sharing is switched through update_settings while the
// effect shows in the telemetry state.
struct ReportCommands : vorlandine::testing::AppDataFixture {
  CommandTable table;
  Runtime runtime{2, 1};
  std::vector<std::string> copied;
  std::shared_ptr<telemetry::Telemetry> state;

  void SetUp() override {
    AppDataFixture::SetUp();
    CoreServices core;
    // Connects the settings hooks to telemetry; without them update_settings would not reach the
    // queue that the tests count.
    fill_telemetry_settings_hooks(*core.settings_hooks);
    add_core_commands(table, core);
    add_report_commands(table, ReportCommandHooks{
                                   [this] { return std::optional(app_data()); },
                                   [this](const std::string& t) -> std::optional<std::string> {
                                     copied.push_back(t);
                                     return std::nullopt;
                                   },
                                   [](const std::string&) { return std::vector<std::string>{}; },
                                   "https://feedback.example.test/v1/messages",
                                   {},
                               });
  }
  // The registration outlives the fixture, so the next test would otherwise start with this one's
  // state.
  void TearDown() override { telemetry::register_telemetry(nullptr); }

  // Registers a state that has a client and a notice already seen. Its data folder is the app data
  // folder, which is why crash files are looked for there.
  void start(bool sharing = true) {
    telemetry::StartInputs in;
    in.version = "1.0.4";
    in.data_folder = app_data();
    in.os_name = "Linux";
    in.os_version = "6.1.0";
    in.platform = "linux";
    in.arch = "x86_64";
    in.share_analytics = sharing;
    in.privacy_notice_seen = true;
    in.client = telemetry::build_report_client("reports.example.test", [](std::string_view) { return true; },
                                               [](const telemetry::PostRequest&) { return telemetry::PostResult{}; });
    state = telemetry::start_telemetry(std::move(in));
    telemetry::register_telemetry(state);
  }
  // Needs start() first, as `state` is null until then. The lock guards the queue while it is
  // counted.
  std::size_t queued() {
    std::lock_guard lock(state->mu);
    return state->events.size();
  }
};

TEST_F(ReportCommands, BeforeTheStateExistsEventsAreDroppedAndDiagnosticsWait) {
  Dispatcher d(table, runtime);
  EXPECT_EQ(call(d, "telemetry_configured", "{}").text, "false");
  // The event is accepted without a state, but leaves no error-codes.json behind.
  EXPECT_TRUE(call(d, "telemetry_record", R"({"event":{"name":"error_shown","code":"E-SAVE"}})").ok);
  EXPECT_FALSE(std::filesystem::exists(app_data() / "error-codes.json"));
  EXPECT_EQ(call(d, "diagnostics_review", R"({"formatsInUse":[]})").text, "diagnostics are not ready yet");
}

TEST_F(ReportCommands, PageEventsErrorsAndTheDiagnostics) {
  start();
  Dispatcher d(table, runtime);
  EXPECT_EQ(call(d, "telemetry_configured", "{}").text, "true");
  // Starting has already queued events, so later counts are compared with this one and not with
  // zero.
  const std::size_t launch = queued();
  ASSERT_TRUE(call(d, "telemetry_record", R"({"event":{"name":"error_shown","code":"E-SAVE"}})").ok);
  ASSERT_TRUE(call(d, "telemetry_record", R"({"event":{"name":"pdf_exported","kind":"whole","format":"Secret Format"}})").ok);
  EXPECT_EQ(queued(), launch + 2);
  // The writer's own format name is replaced by "user" before the event is queued.
  EXPECT_EQ(state->events.back().event.format, "user");
  ASSERT_TRUE(call(d, "telemetry_page_error", R"({"name":"TypeError","frames":[[12,34]]})").ok);
  EXPECT_EQ(telemetry::list_crash_files(app_data() / "crashes").size(), 1u);

  auto text = call(d, "diagnostics_copy", R"({"formatsInUse":["dg-modern","Secret Format"]})");
  ASSERT_TRUE(text.ok) << text.text;
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_NE(copied[0].find("Formats       dg-modern, user\n"), std::string::npos);
  EXPECT_NE(copied[0].find("  E-SAVE\n"), std::string::npos);
  // The count comes from the single frame sent above, and 1.0.4 is the version given in start().
  EXPECT_NE(copied[0].find("page_error  1 stack frames  in 1.0.4"), std::string::npos);
  // The name went in twice, with the event and with formatsInUse, and may show up from neither.
  EXPECT_EQ(copied[0].find("Secret"), std::string::npos);
}

TEST_F(ReportCommands, SharingStopsBeforeTheSettingsWriteLands) {
  start();
  Dispatcher d(table, runtime);
  ASSERT_GT(queued(), 0u);
  // The settings cannot be written: sharing is off all the same, and the queue is gone.
  std::filesystem::create_directories(app_data());
  // Writes beneath app data now fail with EACCES. The refusal is lifted right after the call, so
  // that the second update below can be stored.
  refuse_writes_beneath({std::filesystem::canonical(app_data()).string()}, EACCES);
  auto refused = call(d, "update_settings", R"({"patch":{"shareAnalytics":false}})");
  refuse_writes_beneath({}, 0);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(queued(), 0u);
  EXPECT_FALSE(state->sharing);

  ASSERT_TRUE(call(d, "update_settings", R"({"patch":{"shareAnalytics":true,"privacyNoticeSeen":false}})").ok);
  EXPECT_TRUE(state->sharing);
  EXPECT_FALSE(state->notice_seen);
  ASSERT_TRUE(call(d, "telemetry_record", R"({"event":{"name":"format_saved"}})").ok);
  // The earlier stop emptied the queue, so this event is the only one in it; it is queued although
  // the notice now counts as unseen.
  EXPECT_EQ(queued(), 1u);
}

}  // namespace
}  // namespace vorlandine
