// Four processes of the program change one settings file and one error log at once:
// no process's change overwrites another's.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "lib/test_support.hpp"
#include "settings/settings.hpp"
#include "telemetry/error_codes.hpp"

namespace vorlandine::settings {
namespace {

constexpr int kProcesses = 4;
constexpr int kEach = 40;

// Runs work(who) in four forked children and waits for them all. A failed EXPECT inside a child
// would not reach this process, so a child reports trouble through its exit status.
void in_processes(const std::function<void(int)>& work) {
  std::vector<pid_t> kids;
  for (int who = 0; who < kProcesses; ++who) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child ends with _exit, so it never returns into the test body, where it would run the
    // destructor of the parent's TempDir.
    if (pid == 0) {
      work(who);
      ::_exit(0);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

TEST(RacingProcesses, EveryLearnedWordAndLastWrittenKeyStands) {
  vorlandine::testing::TempDir tmp;
  const auto file = tmp.path() / "settings.json";
  in_processes([&](int who) {
    for (int n = 0; n < kEach; ++n) {
      Patch p;
      // Each word is unique, from w0x0 to w3x39, so a lost write shows up as a count below 4 * 40
      // = 160.
      p.learnedWords = WordsPatch{{"w" + std::to_string(who) + "x" + std::to_string(n)}, {}};
      if (n == kEach - 1 && who == 0) p.accent = "iris";
      if (n == kEach - 1 && who == 1) p.commentName = "Ada";
      if (std::holds_alternative<std::string>(apply_settings_patch(file, p))) ::_exit(3);
    }
  });
  Settings s = load_settings(file);
  EXPECT_EQ(s.learnedWords.size(), std::size_t{kProcesses * kEach});
  EXPECT_EQ(s.accent, "iris");
  EXPECT_EQ(s.commentName, "Ada");
}

TEST(RacingProcesses, EveryErrorLogEntryIsCounted) {
  vorlandine::testing::TempDir tmp;
  const auto log = tmp.path() / "error-codes.json";
  // Taken before the fork, so the 160 appends carry the same code and the same time and must end
  // as one entry.
  const auto at = std::chrono::system_clock::now();
  in_processes([&](int) {
    for (int n = 0; n < kEach; ++n)
      if (telemetry::append_error_code(log, "E-SAVE", at)) ::_exit(3);
  });
  auto entries = telemetry::read_error_log(log);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].count, std::uint32_t{kProcesses * kEach});
}

}  // namespace
}  // namespace vorlandine::settings
