// A child process writes a recovery snapshot or a version and is killed with
// SIGKILL before its n-th file operation, for every n; what it wrote before
// must then read back whole, and the new words either whole or not at all.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "folder_access/test_support.hpp"
#include "platform/fault_fs.hpp"
#include "play_store/play_store.hpp"
#include "recovery/recovery_store.hpp"
#include "versions/versions_ring.hpp"

namespace vorlandine {
namespace {

using testing_support::TempDir;

// The operations `work` makes, counted in a child of its own.
int count_steps(const std::function<void()>& before, const std::function<void()>& work) {
  // The count comes back through a pipe because a forked child has its own copy of memory, so a
  // counter raised there would never reach the parent.
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    // The setup runs before the hooked layer is put in place, so its file operations are not
    // counted. killed_at keeps the same order, which makes step k mean the same operation in both.
    before();
    int n = 0;
    HookedFs layer([&](const FsCall&) -> std::optional<IoError> {
      ++n;
      return std::nullopt;
    });
    set_fs(&layer);
    work();
    set_fs(nullptr);
    (void)!::write(fds[1], &n, sizeof n);
    ::_exit(0);
  }
  ::close(fds[1]);
  // If the child dies before it writes, the read meets the end of the pipe and n stays -1, which
  // the callers' ASSERT_GT(steps, 3) turns into a failure.
  int n = -1;
  (void)!::read(fds[0], &n, sizeof n);
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  return n;
}

// Runs `before`, then `work` killed before its operation number kill_at.
bool killed_at(int kill_at, const std::function<void()>& before, const std::function<void()>& work) {
  pid_t pid = ::fork();
  if (pid == 0) {
    before();
    int n = 0;
    HookedFs layer([&](const FsCall&) -> std::optional<IoError> {
      // The count starts at 0, so kill_at 0 dies before the first operation, and kill_at equal to
      // the full count matches no call and lets the work finish. SIGKILL cannot be caught, so no
      // destructor or cleanup path tidies up after the interrupted step.
      if (n++ == kill_at) ::raise(SIGKILL);
      return std::nullopt;
    });
    set_fs(&layer);
    work();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // True only for a death by SIGKILL: a normal exit or a crash by another signal gives false, so
  // neither can pass for the planned kill.
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

const std::string kOld = "INT. KITCHEN - NIGHT\n\nThe words saved five seconds ago.\n";
// The new text extends the old one, so a write cut off anywhere in the long run of 'w' equals
// neither of the two and shows up as torn.
const std::string kNew = kOld + std::string(200'000, 'w');

TEST(StoreCrash, EveryStepOfASnapshotWriteLeavesTheLastSnapshotWhole) {
  auto in = [](const TempDir& t) { return *play_store::play_store_dir(t.sub("app"), "P1"); };
  auto before = [&](const TempDir& t) {
    return [&t, &in] { ASSERT_TRUE(recovery::write_recovery(in(t), "S1", "O1", kOld).ok()); };
  };
  auto work = [&](const TempDir& t) { return [&t, &in] { (void)recovery::write_recovery(in(t), "S1", "O1", kNew); }; };
  int steps;
  {
    TempDir t;
    steps = count_steps(before(t), work(t));
  }
  ASSERT_GT(steps, 3);
  // With 5 steps, k runs from 0 to 5: the first five runs are killed and the last one completes,
  // which also shows that the count still holds.
  for (int k = 0; k <= steps; ++k) {
    SCOPED_TRACE("killed before step " + std::to_string(k) + " of " + std::to_string(steps));
    // A fresh folder for each k keeps the leftovers of one killed run from changing the number or
    // order of steps in the next.
    TempDir t;
    EXPECT_EQ(killed_at(k, before(t), work(t)), k < steps);
    // The next session claims what the dead one left.
    auto listed = recovery::scan_recovery_folder(in(t), std::nullopt);
    ASSERT_TRUE(listed.ok()) << listed.error().text;
    ASSERT_EQ(listed->size(), 1u);
    const std::string& got = listed->front().content;
    EXPECT_TRUE(got == kOld || got == kNew) << got.size() << " bytes";
    // Without this check a write that never replaced anything would pass, since kOld is accepted
    // at the other steps.
    if (k == steps) EXPECT_EQ(got, kNew);
    ASSERT_TRUE(recovery::release_recovery(in(t), "S1", "O1").ok());
  }
}

TEST(StoreCrash, EveryStepOfAVersionWriteLeavesTheEarlierVersionsWhole) {
  auto in = [](const TempDir& t) { return *play_store::play_store_dir(t.sub("app"), "P1"); };
  const std::vector<std::string> earlier = {"first words", "second words", kOld};
  auto before = [&](const TempDir& t) {
    return [&t, &in, &earlier] {
      for (const auto& text : earlier) ASSERT_TRUE(versions::versions_snapshot(in(t), "S1", "save", text, "fountain").ok());
    };
  };
  auto work = [&](const TempDir& t) {
    return [&t, &in] { (void)versions::versions_snapshot(in(t), "S1", "collision", kNew, "fountain"); };
  };
  int steps;
  {
    TempDir t;
    steps = count_steps(before(t), work(t));
  }
  ASSERT_GT(steps, 3);
  for (int k = 0; k <= steps; ++k) {
    SCOPED_TRACE("killed before step " + std::to_string(k) + " of " + std::to_string(steps));
    TempDir t;
    EXPECT_EQ(killed_at(k, before(t), work(t)), k < steps);
    auto listed = versions::versions_list(in(t), "S1");
    ASSERT_TRUE(listed.ok());
    std::vector<std::string> kept;
    for (const auto& v : *listed) {
      auto text = versions::versions_read(in(t), "S1", v.name);
      ASSERT_TRUE(text.ok()) << v.name;
      kept.push_back(*text);
    }
    // Taking out the new text must leave exactly the three earlier ones. A torn fourth version
    // would differ from kNew, stay in the list and make the count 4.
    std::vector<std::string> without_new(kept.begin(), kept.end());
    std::erase(without_new, kNew);
    EXPECT_EQ(without_new.size(), earlier.size());
    for (const auto& text : earlier) EXPECT_NE(std::find(kept.begin(), kept.end(), text), kept.end());
    // At most one version may be added, so kNew stored twice fails here even though the erase
    // above hides it.
    EXPECT_LE(kept.size(), earlier.size() + 1);
    if (k == steps) EXPECT_EQ(kept.size(), earlier.size() + 1);
  }
}

}  // namespace
}  // namespace vorlandine
