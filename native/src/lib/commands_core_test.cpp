/*
 * Registers the core commands on a fresh table for each test and calls them through a dispatcher.
 * The answers are compared as exact text, so a changed key order in the capabilities record fails
 * here too.
 */
#include "lib/commands_core.hpp"

#include "lib/test_support.hpp"
#include "platform/package_identity.hpp"

#include <gtest/gtest.h>

namespace vorlandine {
namespace {

struct CoreCommands : vorlandine::testing::AppDataFixture {
  CommandTable table;
  Runtime runtime{2, 1};
  void SetUp() override {
    AppDataFixture::SetUp();
    add_core_commands(table, CoreServices{});
  }
};

TEST_F(CoreCommands, CapabilitiesAreOneFixedRecord) {
  Dispatcher d(table, runtime);
  const char* expected =
      R"({"canPickFolder":true,"pickerShowsMessage":true,"canReveal":true,"canExportAnywhere":true,)"
      R"("canWatchFiles":true,"keys":"pc","words":{"machine":"computer","system":"Linux","fileManager":"Files",)"
      R"("trash":"Trash"},"suggestedFolder":"documents","print":"panel"})";
  EXPECT_EQ(vorlandine::testing::call(d, "capabilities", "{}").text, expected);
  // An argument the command does not know is ignored, not refused.
  EXPECT_EQ(vorlandine::testing::call(d, "capabilities", R"({"extra":1})").text, expected);
}

TEST_F(CoreCommands, PlatformConstantsAnswerOnTheCallingThread) {
  Dispatcher d(table, runtime);
  struct Case {
    const char* name;
    const char* answer;
  };
  for (const Case& c : {Case{"formatting_symbols", "{}"}}) {
    // Nothing waits for the answer: a main-side command must have filled this in by the time
    // dispatch_command returns. A command moved to the pool could leave it empty and fail the next
    // check.
    std::optional<Answer> got;
    EXPECT_TRUE(d.dispatch_command(c.name, "{}", [&](Answer a) { got = a; }));
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(got->text, c.answer);
  }
  EXPECT_EQ(table.runs("capabilities"), Runs::task);
  EXPECT_EQ(table.runs("update_settings"), Runs::task);
  EXPECT_EQ(table.runs("set_buffer_state"), Runs::task);
}

TEST(PackageIdentity, ThisBuildIsNotPackaged) { EXPECT_EQ(platform::package_family_name(), std::nullopt); }

}  // namespace
}  // namespace vorlandine
