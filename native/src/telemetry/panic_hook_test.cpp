/*
 * Tests the panic hook by really crashing. The parent test starts this same binary as a child,
 * passing the kind of crash and the record folder in the environment; the child installs the hook,
 * sets its context and dies. The parent waits, checks how the child ended and reads the records it
 * left. The last test calls the context check directly and needs no child.
 */
#include "telemetry/panic_hook.hpp"

#include "lib/runtime.hpp"
#include "lib/test_support.hpp"
#include "platform/atomic_file.hpp"
#include "telemetry/crash_record.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <stdexcept>

namespace vorlandine::telemetry {

// Exported, so the recorded stack can name it. Throwing out of noexcept is
// the uncaught exception under test.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wterminate"
[[noreturn]] __attribute__((noinline)) void crash_site_for_tests() noexcept {
  throw std::runtime_error("a message that must never reach the record");
}
#pragma GCC diagnostic pop

// Deep enough to run off any thread's stack.
__attribute__((noinline)) int overflow_for_tests(int n) {
  // Volatile keeps the array and its accesses in place, so each call really uses stack.
  volatile char frame[512];
  frame[n % 512] = static_cast<char>(n);
  // The addition after the call needs this frame again, which keeps the recursion from becoming a
  // loop that never overflows.
  return overflow_for_tests(n + 1) + frame[(n + 1) % 512];
}

namespace {

// The crashing process: this test binary again, told how to crash.
TEST(PanicChild, Run) {
  // In an ordinary run the variable is unset and this test skips, so the suite does not crash
  // itself.
  const char* how = std::getenv("VORL_PANIC");
  if (!how) GTEST_SKIP() << "runs only as the crashing child of PanicHook tests";
  install_panic_hook();
  // Must come before the crash, since the hook records nothing without a context.
  ASSERT_TRUE(set_crash_context(std::getenv("VORL_PANIC_DIR"), "1.0.4", os_version_text(), "x86_64"));
  const std::string h = how;
  // "segv" matches none of these cases and falls through to the raise at the end.
  if (h == "terminate") crash_site_for_tests();
  if (h == "overflow-main") overflow_for_tests(0);
  if (h == "overflow-worker") {
    Runtime runtime(1, 1);
    runtime.spawn([] { overflow_for_tests(0); });
    // Waits for the worker; otherwise the main thread could reach the raise below and die of the
    // same signal without any overflow.
    runtime.join();
  }
  if (h == "file-size") {
    // Past the limit the write fails with its error; the process lives on.
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // 100,000 bytes against a limit of 4096. Going past it sends SIGXFSZ, whose default action
    // ends the process. Exit status 0 means the write reported its failure, 3 that it claimed
    // success.
    auto failed = write_atomically(std::filesystem::path(std::getenv("VORL_PANIC_DIR")) / "big", std::string(100'000, 'x'), 0600);
    std::_Exit(failed ? 0 : 3);
  }
  ::raise(SIGSEGV);
}

// Runs the child to its end and returns the signal that killed it, or 1000 plus its exit status,
// so an ordinary exit cannot be taken for a signal number.
int crash_child(const char* how, const std::filesystem::path& dir) {
  std::string a = std::string("VORL_PANIC=") + how, b = "VORL_PANIC_DIR=" + dir.string();
  // The child gets these two variables and nothing else of the parent's environment.
  char* envp[] = {a.data(), b.data(), nullptr};
  // The link leads to the running binary, and the filter keeps the child from running the tests
  // that start children.
  std::string exe = "/proc/self/exe", filter = "--gtest_filter=PanicChild.Run";
  char* argv[] = {exe.data(), filter.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Sends the child's error stream to nowhere, so crash reports do not clutter the test output.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) return 1000 + WEXITSTATUS(status);
  return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

TEST(PanicHook, AnUncaughtExceptionLeavesOneRecordWithNamesOnly) {
  vorlandine::testing::TempDir tmp;
  auto folder = tmp.path() / "crashes";
  // The previous handler still runs: the process ends by abort.
  EXPECT_EQ(crash_child("terminate", folder), SIGABRT);
  auto records = newest_crash_records(folder);
  ASSERT_EQ(records.size(), 1u);
  const CrashRecord& r = records[0].second;
  EXPECT_EQ(r.kind, CrashKind::native_panic);
  EXPECT_EQ(r.name, "NativePanic");
  EXPECT_EQ(r.version, "1.0.4");
  bool named = false;
  for (const auto& f : r.frames) {
    ASSERT_TRUE(f.function);
    // The name is expected in readable form, with its namespace and parameter list.
    named = named || *f.function == "vorlandine::telemetry::crash_site_for_tests()";
  }
  EXPECT_TRUE(named) << record_json(r);
  // The thrown text contains "message"; finding it in the file would mean the exception's words
  // had leaked.
  EXPECT_EQ(vorlandine::testing::read_text(records[0].first).find("message"), std::string::npos);
}

TEST(PanicHook, AFatalSignalLeavesOneRecordAndStillKills) {
  vorlandine::testing::TempDir tmp;
  // Two missing levels, because the signal path has to make the parent and then the folder.
  auto folder = tmp.path() / "app" / "crashes";
  EXPECT_EQ(crash_child("segv", folder), SIGSEGV);
  auto records = newest_crash_records(folder);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].second.frames, (std::vector<Frame>{Frame{"signal::SIGSEGV", std::nullopt, std::nullopt}}));
  EXPECT_EQ(records[0].second.os, os_version_text());
}

TEST(PanicHook, AStackOverflowLeavesARecordOnTheMainThreadAndOnAWorker) {
  // A handler cannot run on an exhausted stack, and an alternate signal stack belongs to a single
  // thread, so the main thread and a worker are tested separately.
  for (const char* how : {"overflow-main", "overflow-worker"}) {
    SCOPED_TRACE(how);
    vorlandine::testing::TempDir tmp;
    auto folder = tmp.path() / "crashes";
    EXPECT_EQ(crash_child(how, folder), SIGSEGV);
    auto records = newest_crash_records(folder);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].second.frames, (std::vector<Frame>{Frame{"signal::SIGSEGV", std::nullopt, std::nullopt}}));
  }
}

TEST(PanicHook, AFileSizeLimitFailsTheWriteInsteadOfEndingTheProgram) {
  vorlandine::testing::TempDir tmp;
  // Made beforehand so that the write fails because of the limit and not for want of a folder.
  std::filesystem::create_directories(tmp.path() / "crashes");
  EXPECT_EQ(crash_child("file-size", tmp.path() / "crashes"), 1000);
}

// Each refused call spoils one value: a version of two parts, an empty system version, an
// unaccepted architecture. The last call has all of them right.
TEST(PanicHook, AContextThatCouldNeverStampAValidRecordIsRefused) {
  EXPECT_FALSE(set_crash_context("/tmp/crashes", "1.0", "6.1.0", "x86_64"));
  EXPECT_FALSE(set_crash_context("/tmp/crashes", "1.0.4", "", "x86_64"));
  EXPECT_FALSE(set_crash_context("/tmp/crashes", "1.0.4", "6.1.0", "i686"));
  EXPECT_TRUE(set_crash_context("/tmp/crashes", "1.0.4", "6.1.0", "x86_64"));
}

}  // namespace
}  // namespace vorlandine::telemetry
