/*
 * Opens real folders through the host commands and checks which file changes reach the event sink.
 * Events arrive from another thread, so hear polls and gathers them in heard until a condition
 * holds. Absence is tested by writing a second file afterwards and waiting for its event first.
 */
#include "lib/commands_watcher.hpp"

#include <chrono>
#include <thread>

#include "lib/folder_host_fixture.hpp"

namespace vorlandine {
namespace {

using testing_support::HostFixture;

struct WatcherCommands : HostFixture {
  WatcherCommands() { add_watcher_commands(*table, *host); }

  // Waits until `done` holds over the events heard so far (at most 10 s).
  std::vector<std::pair<std::string, Json>> heard;
  bool hear(const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
      for (auto& e : sink.take()) heard.push_back(std::move(e));
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  bool heard_change(const std::string& root, const std::string& rel) {
    for (auto& [name, p] : heard)
      if (name == "vault://external-change" && p["root"] == root && p["relPath"] == rel) return true;
    return false;
  }
};

TEST_F(WatcherCommands, TheOpenFolderIsWatchedAndTheNextOpenStopsTheOldWatcher) {
  EXPECT_EQ(ok("watcher_status"), Json());

  auto first = t.mkdir("First");
  t.write("First/One.fountain", "one");
  open(first);
  // Equality with the whole object also requires that there is no detail entry.
  ASSERT_TRUE(hear([&] { return ok("watcher_status") == Json{{"root", first}, {"status", "watching"}}; }));
  // One.fountain was written before the folder was opened and is still expected to be announced.
  ASSERT_TRUE(hear([&] { return heard_change(first, "One.fountain"); }));

  auto second = t.mkdir("Second");
  open(second);
  ASSERT_TRUE(hear([&] { return ok("watcher_status")["root"] == second; }));
  // Drops events from before the switch, so the checks below see only later ones.
  heard.clear();
  t.write("First/Late.fountain", "after the switch");
  // Written after Late.fountain, so its event marks the point by which a surviving old watcher
  // should have spoken.
  t.write("Second/Two.fountain", "two");
  ASSERT_TRUE(hear([&] { return heard_change(second, "Two.fountain"); }));
  EXPECT_FALSE(heard_change(first, "Late.fountain"));

  // The program's own save is never reported as someone else's.
  ok("vault_write", {{"rel", "Mine.fountain"}, {"content", "my words"}, {"expected", ""}, {"rebasable", false}});
  // Serves as the same kind of marker for the program's own write just before it.
  t.write("Second/Theirs.fountain", "their words");
  ASSERT_TRUE(hear([&] { return heard_change(second, "Theirs.fountain"); }));
  EXPECT_FALSE(heard_change(second, "Mine.fountain"));
}

}  // namespace
}  // namespace vorlandine
