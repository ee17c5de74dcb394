/*
 * Checks two ends of a process's life: which environment names count as outside web view settings
 * and get removed, and that end_process gives its exit code while other threads still run. The
 * cleaning test changes this test process's own environment; the ending test forks children, since
 * end_process does not return.
 */
#include "lib/startup.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/fs_ops.hpp"

namespace vorlandine {
namespace {

TEST(Startup, OutsideWebViewVariables) {
  struct Case {
    const char* name;
    bool removed;
  };
  // Both prefixes must stand at the start of the name, underscore included: the bare WEBVIEW2_
  // goes, while WEBVIEW2X and XWEBVIEW2_ stay. SSLKEYLOGFILE is compared whole, so SSLKEYLOGFILE_X
  // stays.
  for (const Case& c : {Case{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", true}, Case{"webview2_user_data_folder", true},
                        Case{"WEBVIEW2_", true}, Case{"WebView2_Additional", true}, Case{"WEBVIEW2", false},
                        Case{"WEBVIEW2X", false}, Case{"XWEBVIEW2_", false},
                        Case{"WEBKIT_INSPECTOR_SERVER", true}, Case{"WEBKIT_INSPECTOR_HTTP_SERVER", true},
                        Case{"WEBKIT_DISABLE_COMPOSITING_MODE", false}, Case{"PATH", false},
                        Case{"SSLKEYLOGFILE", true}, Case{"sslkeylogfile", true}, Case{"SSLKEYLOGFILE_X", false}}) {
    EXPECT_EQ(is_outside_webview_variable(c.name), c.removed) << c.name;
  }
}

TEST(Startup, CleaningRemovesThemFromThisProcess) {
  setenv("webview2_test_x", "1", 1);
  setenv("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:9222", 1);
  setenv("XWEBVIEW2_KEEP", "1", 1);
  auto removed = clean_environment();
  EXPECT_EQ(std::getenv("webview2_test_x"), nullptr);
  EXPECT_EQ(std::getenv("WEBKIT_INSPECTOR_SERVER"), nullptr);
  EXPECT_NE(std::getenv("XWEBVIEW2_KEEP"), nullptr);
  // The name comes back as the environment spelled it; upper-casing serves the comparison alone.
  EXPECT_NE(std::find(removed.begin(), removed.end(), "webview2_test_x"), removed.end());
  unsetenv("XWEBVIEW2_KEEP");
}

// At the end the watcher still walks the Plays folder through the confined roots; the
// process must end with its code, not with a crash in a torn-down table under it.
TEST(Startup, TheProcessEndsWithItsCodeWhileThreadsStillWalkConfinedPaths) {
  auto dir = std::filesystem::temp_directory_path() / ("vorl-end-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "Plays");
  // A clash between the exit and the walking threads depends on timing, so one good run would
  // prove little.
  for (int run = 0; run < 12; ++run) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto root = confine_below((dir / "Plays").string());
      if (!root) std::_Exit(90);
      std::atomic<bool> walking{false};
      // The detached threads write to `walking` on this stack; it stays alive because end_process
      // ends the process without leaving this block.
      for (int t = 0; t < 4; ++t)
        std::thread([&walking, p = (dir / "Plays" / "Low Tide").string()] {
          for (;;) {
            (void)fs().lstat(p);
            walking.store(true);
          }
        }).detach();
      while (!walking.load()) std::this_thread::yield();
      end_process(7);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "run " << run << ": ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 7);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vorlandine
