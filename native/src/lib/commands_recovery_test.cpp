/*
 * Tests who may touch a recovery snapshot, using real lock files and, where needed, a second
 * process. A snapshot belongs to the session that wrote it until that session releases it or its
 * process ends; then a list by another session claims it. A claimed snapshot can be read and
 * removed but not written. The remaining tests cover old snapshots without an owner, entries that
 * are skipped, refused identities and a linked owners folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lib/stores_fixture.hpp"
#include "play_store/play_store.hpp"
#include "recovery/recovery_store.hpp"

namespace vorlandine::testing_support {
namespace {

using Recovery = StoresFixture;

// The three arguments that name one snapshot, always in play P1.
Json id(const std::string& script, const std::string& owner) {
  return {{"playId", "P1"}, {"scriptId", script}, {"owner", owner}};
}
// Works on its own copy of the arguments, so the caller can reuse them for the next command.
Json with(Json j, const std::string& content) {
  j["content"] = content;
  return j;
}
// A null script, the default, asks for the snapshots of all scripts.
Json list_args(const Json& script = Json()) { return {{"playId", "P1"}, {"scriptId", script}}; }

// Another process that writes snapshots and lives until it is killed.
struct OtherSession {
  // -1 means there is no child. It must never reach the system's kill, where -1 stands for every
  // process the user may signal.
  pid_t pid = -1;
  // The constructor returns only after the child has reported on its writes through the pipe, so
  // its locks are already held when the test goes on.
  OtherSession(const std::string& app_data, std::vector<std::pair<std::string, std::string>> snapshots) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid = ::fork();
    // The child never leaves this block. It keeps its locks while it pauses and cannot run the
    // rest of the test a second time.
    if (pid == 0) {
      ::close(fds[0]);
      auto store = play_store::play_store_dir(app_data, "P1");
      // Once all is false the && skips the write, so a failed store is never dereferenced.
      bool all = store.ok();
      for (auto& [script, owner] : snapshots)
        all = all && recovery::write_recovery(*store, script, owner, "words of " + owner).ok();
      char c = all ? '1' : '0';
      (void)!::write(fds[1], &c, 1);
      for (;;) ::pause();
    }
    ::close(fds[1]);
    // If the child dies before reporting, the read meets the end of the pipe and c stays 0. The
    // check then fails instead of waiting forever.
    char c = 0;
    (void)!::read(fds[0], &c, 1);
    ::close(fds[0]);
    EXPECT_EQ(c, '1');
  }
  void kill() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // Waiting above makes sure the process is gone and its locks are freed before the next
    // command. The reset turns the destructor's later call into a no-op.
    pid = -1;
  }
  ~OtherSession() { kill(); }
};

TEST_F(Recovery, AnOwnedSnapshotIsWrittenReadAndRemovedByItsSession) {
  EXPECT_EQ(ok("recovery_write", with(id("S1", "O1"), "first")), Json());
  // The owning session may write again, and the new words replace the old.
  EXPECT_EQ(ok("recovery_write", with(id("S1", "O1"), "second")), Json());
  EXPECT_EQ(read_file(play("recovery/S1/O1.snapshot")), "second");
  // The lock lives in a tree of its own, apart from the snapshot it guards.
  EXPECT_TRUE(std::filesystem::exists(play("recovery-owners/S1/O1.lock")));
  EXPECT_EQ(ok("recovery_read", id("S1", "O1")), "second");
  // A session's own live words are never listed back to it.
  EXPECT_EQ(ok("recovery_list", list_args()), Json::array());
  EXPECT_EQ(ok("recovery_remove", id("S1", "O1")), Json());
  EXPECT_FALSE(std::filesystem::exists(play("recovery/S1/O1.snapshot")));
  EXPECT_EQ(ok("recovery_remove", id("S1", "O1")), Json());  // nothing there
  EXPECT_EQ(ok("recovery_read", id("S1", "O1")), Json());
  // The owner stays this session's after a remove.
  EXPECT_EQ(ok("recovery_write", with(id("S1", "O1"), "third")), Json());
  EXPECT_EQ(ok("recovery_read", id("S1", "O1")), "third");
}

TEST_F(Recovery, AReleasedSnapshotStaysForAListAndItsLockFileGoes) {
  ok("recovery_write", with(id("S1", "O1"), "kept words"));
  EXPECT_EQ(ok("recovery_release", id("S1", "O1")), Json());
  EXPECT_EQ(read_file(play("recovery/S1/O1.snapshot")), "kept words");
  EXPECT_FALSE(std::filesystem::exists(play("recovery-owners/S1/O1.lock")));
  // After a release the session is a stranger to its own snapshot, and each command says so in its
  // own words. The write is refused because that owner name already has a snapshot.
  EXPECT_EQ(err("recovery_remove", id("S1", "O1")), "The recovery file belongs to another session.");
  EXPECT_EQ(err("recovery_read", id("S1", "O1")), "The recovery file has not been claimed.");
  EXPECT_EQ(err("recovery_write", with(id("S1", "O1"), "x")), "The recovery session identifier is already in use.");
  EXPECT_EQ(read_file(play("recovery/S1/O1.snapshot")), "kept words");

  // The next list claims it; a claimed snapshot is read and removed, never written.
  EXPECT_EQ(ok("recovery_list", list_args()),
            Json::parse(R"([{"scriptId":"S1","owner":"O1","content":"kept words"}])"));
  EXPECT_EQ(ok("recovery_read", id("S1", "O1")), "kept words");
  EXPECT_EQ(err("recovery_write", with(id("S1", "O1"), "x")), "An earlier session owns those recovery words.");
  // Listing again in the claiming session still shows the snapshot, so a claim does not hide it.
  EXPECT_EQ(ok("recovery_list", list_args("S1")).size(), 1u);  // still claimed
  EXPECT_EQ(ok("recovery_remove", id("S1", "O1")), Json());
  EXPECT_FALSE(std::filesystem::exists(play("recovery/S1/O1.snapshot")));
  // Removing a claimed snapshot clears its lock file too.
  EXPECT_FALSE(std::filesystem::exists(play("recovery-owners/S1/O1.lock")));
  // Releasing an owner that never existed is not an error.
  EXPECT_EQ(ok("recovery_release", id("S9", "never")), Json());
}

TEST_F(Recovery, ALiveSessionsWordsAreNeverClaimedUntilItsProcessEnds) {
  OtherSession other(app_data(), {{"S1", "A"}, {"S2", "B"}});
  // The other process is alive and holds its locks, so its snapshots are passed over in silence.
  // Naming one directly is an error.
  EXPECT_EQ(ok("recovery_list", list_args()), Json::array());
  EXPECT_EQ(err("recovery_read", id("S1", "A")), "The recovery file has not been claimed.");
  EXPECT_EQ(err("recovery_write", with(id("S1", "A"), "x")),
            "The process cannot access the file because another process has locked a portion of the file.");
  other.kill();
  // The kill gave the child no chance to release anything; the end of its process is enough to let
  // this list claim both snapshots.
  EXPECT_EQ(ok("recovery_list", list_args()), Json::parse(R"([
    {"scriptId":"S1","owner":"A","content":"words of A"},
    {"scriptId":"S2","owner":"B","content":"words of B"}])"));
  EXPECT_EQ(ok("recovery_list", list_args("S2")),
            Json::parse(R"([{"scriptId":"S2","owner":"B","content":"words of B"}])"));
  // A session that survived a crash cannot write its old owner again.
  EXPECT_EQ(err("recovery_write", with(id("S1", "A"), "x")), "An earlier session owns those recovery words.");
}

TEST_F(Recovery, LegacySnapshotsAreReadOnly) {
  // An old snapshot lies directly in the recovery folder, with no script folder or owner in its
  // path, and is listed under the owner "legacy".
  t.write("data/org.kestry.vorlandine/plays/P1/recovery/S1.snapshot", "old words");
  EXPECT_EQ(err("recovery_write", with(id("S1", "legacy"), "x")), "legacy recovery files are read-only");
  // The script id is invalid as well, yet the read-only words come back, so the legacy check runs
  // before the identity check.
  EXPECT_EQ(err("recovery_write", with(id("a/b", "legacy"), "x")), "legacy recovery files are read-only");
  EXPECT_EQ(ok("recovery_list", list_args()),
            Json::parse(R"([{"scriptId":"S1","owner":"legacy","content":"old words"}])"));
  EXPECT_EQ(ok("recovery_read", id("S1", "legacy")), "old words");
  // Read-only bars writing alone; an old snapshot can still be removed.
  EXPECT_EQ(ok("recovery_remove", id("S1", "legacy")), Json());
  EXPECT_FALSE(std::filesystem::exists(play("recovery/S1.snapshot")));
}

TEST_F(Recovery, TheListSkipsWhatIsNotASnapshotAndFailsOnBrokenText) {
  // Four entries to skip: a folder whose name is no valid id, a file with another ending, the
  // reserved owner name inside a script folder, and the temporary of a write.
  t.write("data/org.kestry.vorlandine/plays/P1/recovery/bad id!/O1.snapshot", "x");
  t.write("data/org.kestry.vorlandine/plays/P1/recovery/S1/notes.txt", "x");
  t.write("data/org.kestry.vorlandine/plays/P1/recovery/S1/legacy.snapshot", "x");
  t.write("data/org.kestry.vorlandine/plays/P1/recovery/S1/.O1.snapshot.1a0.tmp", "x");
  EXPECT_EQ(ok("recovery_list", list_args()), Json::array());
  // A malformed script id is an error and not an empty list.
  EXPECT_EQ(err("recovery_list", list_args("x y")), "invalid script id");

  // What cannot be read (bytes not UTF-8, a fifo, a link) never hides what can.
  t.write("data/org.kestry.vorlandine/plays/P1/recovery/S2/O2.snapshot", "\xff");
  t.write("data/org.kestry.vorlandine/plays/P1/recovery/S3/O3.snapshot", "the words kept");
  t.write("data/org.kestry.vorlandine/plays/P1/recovery/S6/O6.snapshot", "more words");
  t.write("elsewhere.txt", "outside");
  std::filesystem::create_directories(play("recovery/S4"));
  // Opening a fifo to read normally waits for a writer, and none ever comes here, so the list must
  // pass over it without blocking.
  ASSERT_EQ(::mkfifo(play("recovery/S4/O4.snapshot").c_str(), 0600), 0);
  std::filesystem::create_directories(play("recovery/S5"));
  std::filesystem::create_symlink(t.sub("elsewhere.txt"), play("recovery/S5/O5.snapshot"));
  EXPECT_EQ(ok("recovery_list", list_args()),
            Json::parse(R"([{"scriptId":"S3","owner":"O3","content":"the words kept"},
                            {"scriptId":"S6","owner":"O6","content":"more words"}])"));
  EXPECT_EQ(ok("recovery_read", id("S2", "O2")), Json());  // claimed by the list, unreadable
  EXPECT_EQ(ok("recovery_remove", id("S2", "O2")), Json());
  EXPECT_FALSE(std::filesystem::exists(play("recovery/S2/O2.snapshot")));
  // Neither the list nor the remove may reach through the link to the file outside.
  EXPECT_EQ(read_file(t.sub("elsewhere.txt")), "outside");
}

TEST_F(Recovery, IdentitiesOutsideTheAlphabetNeverReachAPath) {
  // The list covers empty, dotted and separated names, one of 65 letters, and one whose length of
  // 3 keeps a null in the middle.
  for (const std::string bad : std::vector<std::string>{"", "..", "a/b", "a\\b", "a.b", std::string(65, 'x'), std::string("a\0b", 3)}) {
    SCOPED_TRACE(bad);
    // Each bad string is tried once as the script and once as the owner, with the other part
    // valid.
    for (auto args : {id(bad, "O1"), id("S1", bad)}) {
      EXPECT_EQ(err("recovery_write", with(args, "x")), "invalid recovery identity");
      EXPECT_EQ(err("recovery_read", args), "invalid recovery identity");
      EXPECT_EQ(err("recovery_remove", args), "invalid recovery identity");
      EXPECT_EQ(err("recovery_release", args), "invalid recovery identity");
    }
    // The play id is checked too and has its own message.
    Json bad_play = id("S1", "O1");
    bad_play["playId"] = bad;
    EXPECT_EQ(err("recovery_write", with(bad_play, "x")), "invalid play id");
  }
  // Not even the app data folder exists afterwards, so every refusal came before any folder was
  // made.
  EXPECT_FALSE(std::filesystem::exists(app_data()));
}

TEST_F(Recovery, ALinkedOwnersFolderIsNotFollowed) {
  const std::string outside = t.mkdir("elsewhere");
  std::filesystem::create_directories(play());
  // The lock folder is the link here, so the write must stop before it puts a lock outside the
  // store.
  ASSERT_EQ(::symlink(outside.c_str(), play("recovery-owners").c_str()), 0);
  EXPECT_EQ(err("recovery_write", with(id("S1", "O1"), "x")),
            "path goes through a symbolic link, which the store does not follow");
  // An error alone would not be enough: the linked folder must also have received nothing.
  EXPECT_TRUE(std::filesystem::is_empty(outside));
}

}  // namespace
}  // namespace vorlandine::testing_support
