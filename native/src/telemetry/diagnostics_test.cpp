#include "telemetry/diagnostics.hpp"

#include "lib/test_support.hpp"

#include <gtest/gtest.h>

namespace vorlandine::telemetry {
namespace {

using namespace std::chrono;
using vorlandine::testing::TempDir;
using vorlandine::testing::write_text;

const auto kAt = time_point_cast<system_clock::duration>(sys_days{2026y / 3 / 1} + 9h + 15min + 2s);

struct Diagnostics : ::testing::Test {
  TempDir tmp;
  DiagnosticsInputs in;
  std::vector<std::string> asked;
  void SetUp() override {
    in.app_data = tmp.path() / "app";
    // Settings, error log and crashes share one folder here, although the inputs allow two.
    in.data_folder = tmp.path() / "app";
    in.version = "1.0.4";
    in.system = "Linux 6.1.0";
    in.arch = "x86_64";
    in.reports_configured = true;
    // Any path containing "Dropbox" gets two services, which exercises the joined wording; other
    // paths get an empty list, meaning no service keeps the folder.
    in.providers_for = [this](const std::string& path) {
      asked.push_back(path);
      if (path.find("Dropbox") != std::string::npos) return std::vector<std::string>{"dropbox", "onedrive"};
      return std::vector<std::string>{};
    };
  }
  std::string text() { return build_diagnostics_text(gather_diagnostics_facts(in)); }
};

TEST_F(Diagnostics, AFirstRunGivesTheDefaults) {
  // No file exists yet, so each value is a default or comes from SetUp. The whole text is
  // compared, so a change to wording, spacing or order has to be made here too.
  EXPECT_EQ(text(),
            "Vorlandine    1.0.4 (download)\n"
            "Computer      Linux 6.1.0, x64 (x86_64)\n"
            "Accent        gilt\n"
            "Formats       none open\n"
            "New plays in  the default format\n"
            "Plays folder  not chosen yet\n"
            "Settings      spell check on \u00b7 page map on \u00b7 opens to where the writer left off \u00b7 automatic "
            "update checks on \u00b7 stable track\n"
            "Reports       usage and crash reports on\n"
            "\n"
            "Recent errors, newest first\n"
            "  none\n"
            "\n"
            "Crashes on this computer\n"
            "  none\n");
  in.reports_configured = false;
  EXPECT_NE(text().find("Reports       usage and crash reports on, but this build has reports disabled and sends "
                        "nothing\n"),
            std::string::npos);
  // An empty version leaves the space after the name in place, hence "Linux , x64".
  in.system = "Linux ";
  EXPECT_NE(text().find("Computer      Linux , x64 (x86_64)\n"), std::string::npos);
}

TEST_F(Diagnostics, SettingsFormatsAndTheFolderWithoutItsPath) {
  // The path and the format ids are recognisable words, so the checks below can search the text
  // for leaks.
  write_text(in.app_data / "settings.json",
             R"({"lastVault":"/home/w/Dropbox/Secret Plays","defaultFormat":"my-format","spellcheck":false,)"
             R"("openAtLaunch":"plays","updateTrack":"beta","shareAnalytics":false,"accent":"iris"})");
  in.formats_in_use = {"dg-modern", "dg-modern", "mine", "yours"};
  // Kept in a variable because each call to text() asks about the folder again; the later check
  // expects exactly one question.
  const std::string t = text();
  EXPECT_NE(t.find("Formats       dg-modern, user\n"), std::string::npos);
  EXPECT_NE(t.find("New plays in  user\n"), std::string::npos);
  EXPECT_NE(t.find("Plays folder  Dropbox and OneDrive\n"), std::string::npos);
  EXPECT_NE(t.find("spell check off \u00b7 page map on \u00b7 opens to the Plays screen \u00b7 automatic update "
                   "checks on \u00b7 beta track"),
            std::string::npos);
  EXPECT_NE(t.find("Reports       usage and crash reports off\n"), std::string::npos);
  EXPECT_EQ(t.find("Secret"), std::string::npos);
  EXPECT_EQ(t.find("mine"), std::string::npos);
  // The lookup does receive the full path, even though the text must not show it.
  EXPECT_EQ(asked, (std::vector<std::string>{"/home/w/Dropbox/Secret Plays"}));

  // Each rewrite replaces the whole file. A folder without services, a null folder and broken JSON
  // then follow in turn, and the broken file brings back the default accent in place of iris.
  write_text(in.app_data / "settings.json", R"({"lastVault":"/home/w/Plays","defaultFormat":"stage-uk"})");
  EXPECT_NE(text().find("Plays folder  on this computer only\n"), std::string::npos);
  EXPECT_NE(text().find("New plays in  stage-uk\n"), std::string::npos);
  write_text(in.app_data / "settings.json", R"({"lastVault":null})");
  EXPECT_NE(text().find("Plays folder  not chosen yet\n"), std::string::npos);
  write_text(in.app_data / "settings.json", "{broken");
  EXPECT_NE(text().find("Accent        gilt\n"), std::string::npos);
}

TEST_F(Diagnostics, RecentErrorsAndCrashesNewestFirst) {
  // Alternating codes a minute apart stay separate entries. The last, i = 29, is E-SAVE at
  // 09:44:02.
  for (int i = 0; i < 30; ++i) ASSERT_FALSE(append_error_code(in.data_folder / "error-codes.json", i % 2 ? "E-SAVE" : "E-WATCH", kAt + minutes(i)));
  // Six appends of one code become a single entry with count 6 and the time of the last, 10:15:02
  // plus five seconds.
  for (int i = 0; i < 6; ++i) ASSERT_FALSE(append_error_code(in.data_folder / "error-codes.json", "E-OTHER", kAt + 1h + seconds(i)));
  const auto folder = in.data_folder / "crashes";
  // Each write prunes, so of 25 records the last twenty remain, i = 5 to 24.
  for (int i = 0; i < 25; ++i) {
    auto r = new_crash_record(CrashKind::native_panic, "NativePanic",
                              {Frame{"a::b", 1, std::nullopt}, Frame{"c::d", std::nullopt, std::nullopt}}, "1.0.4",
                              "6.1.0", "x86_64", kAt + seconds(i));
    write_crash_record(folder, r);
  }
  auto files = list_crash_files(folder);
  // The list runs oldest first, so these are the two newest files, i = 24 and 23. One is not JSON,
  // the other is JSON without a record's fields.
  write_text(files[19], "torn");
  write_text(files[18], "{}");
  const std::string t = text();
  const auto errors = t.substr(t.find("Recent errors"), t.find("\n\nCrashes") - t.find("Recent errors"));
  // The cut ends before the last entry's line break. The title and the first 19 of 20 entries
  // therefore give 20 breaks.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 20);
  EXPECT_NE(errors.find("Recent errors, newest first\n  2026-03-01 10:15:07 UTC  E-OTHER \u00d76\n  2026-03-01 09:44:02 UTC  E-SAVE\n"),
            std::string::npos);
  const auto crashes = t.substr(t.find("Crashes on this computer"));
  EXPECT_EQ(std::count(crashes.begin(), crashes.end(), '\n'), 19);  // the title and 18 of the 20 files
  // The newest readable record is i = 22, stamped 09:15:02 plus 22 seconds.
  EXPECT_NE(crashes.find("  2026-03-01 09:15:24 UTC  native_panic  2 stack frames  in 1.0.4\n"), std::string::npos);
}

TEST(DiagnosticsText, TimesForDisplay) {
  EXPECT_EQ(display_utc_time("2026-03-01T09:15:02Z"), "2026-03-01 09:15:02 UTC");
  // A time with an offset is not UTC, so it must pass through untouched.
  EXPECT_EQ(display_utc_time("2026-03-01T09:15:02+01:00"), "2026-03-01T09:15:02+01:00");
  EXPECT_EQ(provider_display_names({"icloud", "google-drive", "box", "syncthing", "elsewhere"}),
            (std::vector<std::string>{"iCloud Drive", "Google Drive", "Box", "Syncthing", "another sync service"}));
  auto sys = system_version();
  EXPECT_EQ(sys.name, "Linux");
  // This asks the machine running the test, so an unknown release is allowed, but a reported one
  // must have the form that records accept.
  EXPECT_TRUE(sys.version.empty() || linux_os_is_valid(sys.version));
}

}  // namespace
}  // namespace vorlandine::telemetry
