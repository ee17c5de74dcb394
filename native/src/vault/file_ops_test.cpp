/*
 * Runs the file operations on real temporary folders and, where a failure or a wait is needed,
 * puts a HookedFs in front that answers chosen calls with an error. ScopedFs keeps that layer in
 * place for its scope, so some tests close a block before they look at what is left. The retry
 * tests use a fake clock and compare its readings. Besides the returned error, the tests check
 * bytes, leftover names and file identity, since a failed write must leave no temporary behind.
 * The last test covers folders held open during one operation.
 */
#include "vault/file_ops.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/fault_fs.hpp"
#include "vault/core.hpp"
#include "vault/io_error.hpp"
#include "vault/test_support.hpp"

namespace vorlandine::vault {
namespace {

using testing::TempDir;

TEST(Retries, ScheduleDoublesToTwoHundredFiftyAndStopsAtTwoSeconds) {
  std::vector<int> sleeps;
  HookedFs layer([&](const FsCall& c) -> std::optional<IoError> {
    // For a sleep, the call's path carries the milliseconds as text.
    if (c.op == FsOp::Sleep) sleeps.push_back(std::stoi(c.path));
    // Every rename is refused before it reaches the disk, so the paths need not exist and only the
    // deadline ends the loop.
    if (c.op == FsOp::Rename) return sys_error(kSharingViolation);
    return std::nullopt;
  });
  layer.fake_clock = true;
  ScopedFs scoped(&layer);
  std::int64_t t0 = layer.now_ms;
  Status s = move_file_retrying("/nowhere/a", "/nowhere/b", false);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().code, kSharingViolation);
  ASSERT_GE(sleeps.size(), 8u);
  EXPECT_EQ(std::vector<int>(sleeps.begin(), sleeps.begin() + 8),
            (std::vector<int>{10, 20, 40, 80, 160, 250, 250, 250}));
  EXPECT_GE(layer.now_ms - t0, 2000);
  // The first five sleeps add up to 310 ms and each later one adds 250. After eleven sleeps 1810
  // ms have gone and another try follows; after twelve it is 2060, past the deadline by less than
  // one sleep.
  EXPECT_LT(layer.now_ms - t0, 2000 + 250);
}

TEST(Retries, AHeldFileIsMovedOnceReleasedAndNotFoundIsAnsweredAtOnce) {
  TempDir d;
  testing::put(d / "a", "x");
  int sleeps = 0;
  HookedFs layer([&](const FsCall& c) -> std::optional<IoError> {
    // Five tries are refused, with sleeps of 10, 20, 40, 80 and 160 ms after them, and the sixth
    // reaches the disk.
    if (c.op == FsOp::Sleep) ++sleeps;
    // Held by another program for the first 300 ms.
    if (c.op == FsOp::Rename && sleeps < 5) return sys_error(kSharingViolation);
    return std::nullopt;
  });
  layer.fake_clock = true;
  ScopedFs scoped(&layer);
  ASSERT_TRUE(move_file_retrying(d / "a", d / "b", false).ok());
  EXPECT_EQ(testing::get(d / "b"), "x");

  // Puts the count past the hook's limit, so the real rename answers. The unmoved clock then shows
  // that NotFound was not retried.
  sleeps = 100;
  std::int64_t t0 = layer.now_ms;
  Status missing = move_file_retrying(d / "nothing", d / "c", false);
  EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
  EXPECT_EQ(layer.now_ms, t0);
}

TEST(MoveFile, NeverReplacesUnlessAsked) {
  TempDir d;
  testing::put(d / "a", "new");
  testing::put(d / "b", "old");
  Status s = move_file_retrying(d / "a", d / "b", false);
  EXPECT_EQ(s.error().kind, ErrorKind::AlreadyExists);
  EXPECT_EQ(testing::get(d / "b"), "old");
  // The refused move left `a` in place, so the same source can be moved again.
  ASSERT_TRUE(move_file_retrying(d / "a", d / "b", true).ok());
  EXPECT_EQ(testing::get(d / "b"), "new");
}

TEST(Aside, NamesAndRestore) {
  EXPECT_EQ(*aside_path("/p/.a.md.3f2a1.tmp"), "/p/.a.md.3f2a1x.tmp");
  EXPECT_EQ(*aside_path("/p/A.md"), "/p/A.mdx");
  // The root has no last name to build an aside name from.
  EXPECT_EQ(aside_path("/").error().text, "no file name");

  TempDir d;
  std::string rep = d / ".t.1.tmp", tgt = d / "t", aside = d / ".t.1x.tmp";
  // Target new, old bytes aside: they go to the replacement's name.
  testing::put(tgt, "new");
  testing::put(aside, "old");
  // The replacement's name is free, as after a crash just before the fallback's last step.
  ASSERT_TRUE(restore_aside(rep, tgt).ok());
  EXPECT_EQ(testing::get(rep), "old");
  EXPECT_FALSE(testing::exists(aside));
  // Target missing: the aside file becomes the target again.
  ::unlink(tgt.c_str());
  ::rename(rep.c_str(), aside.c_str());
  // The rename above turned the old bytes back into the aside file, so only that name exists here.
  ASSERT_TRUE(restore_aside(rep, tgt).ok());
  EXPECT_EQ(testing::get(tgt), "old");
  // Both present: refused, nothing moved.
  testing::put(rep, "r");
  testing::put(aside, "a");
  // Target, replacement and aside are now three different files, and moving the aside one would
  // cost one of the others its name.
  EXPECT_EQ(restore_aside(rep, tgt).error().text,
            "An interrupted save left a file aside. Reopen the play to recover it.");
  EXPECT_EQ(testing::get(aside), "a");
  // Nothing aside: nothing to do.
  ::unlink(aside.c_str());
  // Replacement and target both still exist; without an aside file that is no sign of an
  // interrupted save.
  EXPECT_TRUE(restore_aside(rep, tgt).ok());
}

TEST(ReplaceKeepingAside, SwapsOldBytesToTheReplacementsName) {
  TempDir d;
  testing::put(d / "t", "old");
  testing::put(d / "r", "new");
  // Taken before the swap: finding the same identity at the target afterwards shows that the file
  // itself moved and was not copied.
  auto staged = *file_identity(d / "r");
  ASSERT_TRUE(replace_keeping_aside(d / "r", d / "t").ok());
  EXPECT_EQ(testing::get(d / "t"), "new");
  EXPECT_EQ(testing::get(d / "r"), "old");
  EXPECT_EQ(*file_identity(d / "t"), staged);
  // Exchange needs both names. NotFound is not one of the codes that start the fallback, so it
  // comes straight back.
  EXPECT_EQ(replace_keeping_aside(d / "r", d / "gone").error().kind, ErrorKind::NotFound);
}

TEST(ReplaceKeepingAside, FallsBackWhenTheFileSystemCannotExchange) {
  TempDir d;
  testing::put(d / "t", "old");
  testing::put(d / "r", "new");
  bool first = true;
  HookedFs layer([&](const FsCall& c) -> std::optional<IoError> {
    // Only the first rename of `r`, the exchange, is refused. The fallback renames `r` again and
    // must get through, hence the flag.
    if (c.op == FsOp::Rename && first && c.path == d / "r") {
      first = false;
      return sys_error(EINVAL);
    }
    return std::nullopt;
  });
  ScopedFs scoped(&layer);
  ASSERT_TRUE(replace_keeping_aside(d / "r", d / "t").ok());
  EXPECT_EQ(testing::get(d / "t"), "new");
  EXPECT_EQ(testing::get(d / "r"), "old");
  // `rx` is the aside name of `r`; the last step must have moved it away.
  EXPECT_FALSE(testing::exists(d / "rx"));
}

TEST(LockFile, GuardsExcludeEachOtherWithinOneProcess) {
  TempDir d;
  std::string p = d / "locks/one";
  {
    auto a = lock_file(p, true);
    ASSERT_TRUE(a.ok());
    // A flock belongs to the opening of the file, not to the process, so a second opening here is
    // refused like one from elsewhere, shared or exclusive.
    for (bool exclusive : {true, false}) {
      auto b = lock_file(p, exclusive);
      ASSERT_FALSE(b.ok());
      EXPECT_EQ(b.error().kind, ErrorKind::WouldBlock);
    }
  }
  // The guard `a` ended with its block, so the lock is free again. Two shared holders get along,
  // and together they keep an exclusive one out.
  auto s1 = lock_file(p, false);
  auto s2 = lock_file(p, false);
  EXPECT_TRUE(s1.ok() && s2.ok());
  EXPECT_FALSE(lock_file(p, true).ok());
  std::filesystem::create_symlink(d / "elsewhere", d / "locks/link");
  // The link itself is refused, whether or not its target exists.
  EXPECT_EQ(lock_file(d / "locks/link", true).error().code, ELOOP);
}

TEST(JournalRecord, CreatedNewAndRemovedWhenWritingFails) {
  TempDir d;
  std::string p = d / "j/writes/1.json";
  ASSERT_TRUE(write_journal_record(p, "{}").ok());
  // The first record keeps its name; a second write to it is an error, not a replacement.
  EXPECT_EQ(write_journal_record(p, "{}").error().kind, ErrorKind::AlreadyExists);
  HookedFs layer([&](const FsCall& c) -> std::optional<IoError> {
    // Creating the temporary still works and only filling it fails, so there is something to clean
    // up.
    if (c.op == FsOp::Write) return sys_error(ENOSPC);
    return std::nullopt;
  });
  ScopedFs scoped(&layer);
  Status s = write_journal_record(d / "j/writes/2.json", "{}");
  EXPECT_EQ(describe_io_error(s.error()), "No space left on device");
  EXPECT_FALSE(testing::exists(d / "j/writes/2.json"));
}

TEST(JournalRecord, ARetiredRecordIsRefilledWholeOrLeftAlone) {
  TempDir d;
  // In the same folder as the records, as write_journal_record_reusing requires before it takes a
  // spare.
  std::string dir = d / "j/writes", spare = dir + "/.spare.tmp";
  // 5000 bytes against 10, so a refill that did not cut the file would leave old bytes behind the
  // new ones.
  std::string longer = std::string(5000, 'x'), shorter = "{\"id\":\"2\"}";
  ASSERT_TRUE(write_journal_record(dir + "/1.json", longer).ok());
  ASSERT_TRUE(retire_journal_record(dir + "/1.json", spare).ok());
  auto spare_id = *file_identity(spare);
  EXPECT_EQ(testing::names_in(dir), std::vector<std::string>{".spare.tmp"});

  ASSERT_TRUE(write_journal_record_reusing(dir + "/2.json", shorter, spare).ok());
  EXPECT_EQ(testing::get(dir + "/2.json"), shorter);  // nothing of the longer record stays
  // The same identity as the spare shows that the file was refilled, not created anew.
  EXPECT_EQ(*file_identity(dir + "/2.json"), spare_id);
  EXPECT_EQ(testing::names_in(dir), std::vector<std::string>{"2.json"});
  // With no spare left, a record is created new; a second spare is not kept.
  ASSERT_TRUE(write_journal_record_reusing(dir + "/3.json", shorter, spare).ok());
  ASSERT_TRUE(retire_journal_record(dir + "/2.json", spare).ok());
  // The file of record 2 already has the spare's name, so record 3 is deleted instead of kept.
  ASSERT_TRUE(retire_journal_record(dir + "/3.json", spare).ok());
  EXPECT_EQ(testing::names_in(dir), std::vector<std::string>{".spare.tmp"});
  EXPECT_EQ(retire_journal_record(dir + "/3.json", spare).error().kind, ErrorKind::NotFound);

  {  // A failure once the spare is taken leaves neither the record nor a temporary.
    HookedFs layer([&](const FsCall& c) -> std::optional<IoError> {
      if (c.op == FsOp::Fsync) return sys_error(EIO);
      return std::nullopt;
    });
    ScopedFs scoped(&layer);
    Status s = write_journal_record_reusing(dir + "/4.json", shorter, spare);
    EXPECT_EQ(describe_io_error(s.error()), "Input/output error");
  }
  // The spare had been renamed to the temporary before the flush failed, so it goes with the
  // failed record and the folder ends empty.
  EXPECT_TRUE(testing::names_in(dir).empty());

  // Something else at the spare's name is never written through.
  std::filesystem::create_directories(d / "elsewhere");
  testing::put(d / "elsewhere/keep", "keep");
  std::filesystem::create_symlink(d / "elsewhere/keep", spare);
  // The link is renamed away like a spare, refused on opening and dropped; the record is then
  // written to a new file.
  ASSERT_TRUE(write_journal_record_reusing(dir + "/5.json", shorter, spare).ok());
  EXPECT_EQ(testing::get(d / "elsewhere/keep"), "keep");
  EXPECT_EQ(testing::get(dir + "/5.json"), shorter);
}

TEST(WriteAtomically, ReplacesWholeAndLeavesNoTemporaries) {
  TempDir d;
  std::string p = d / "new/dirs/settings.json";
  ASSERT_TRUE(write_atomically(p, "one").ok());
  // The second write goes over an existing file, the first had to create the folders as well.
  ASSERT_TRUE(write_atomically(p, "two").ok());
  EXPECT_EQ(testing::get(p), "two");
  EXPECT_EQ(testing::names_in(d / "new/dirs"), std::vector<std::string>{"settings.json"});
  EXPECT_EQ(write_atomically("/", "x").error().text, "no parent directory");
}

TEST(WriteAtomically, ReadOnlyTargetKeepsItsBytes) {
  TempDir d;
  std::string p = d / "ro.json";
  testing::put(p, "old");
  ::chmod(p.c_str(), 0444);
  Status s = write_atomically(p, "new");
  // The folder is writable, so the rename alone would have succeeded; the refusal comes from the
  // check of the target's mode.
  EXPECT_EQ(describe_io_error(s.error()), "Permission denied");
  EXPECT_EQ(testing::get(p), "old");
  EXPECT_EQ(testing::names_in(d.path()), std::vector<std::string>{"ro.json"});
}

TEST(WriteAtomically, FailuresLeaveTheOldBytes) {
  TempDir d;
  std::string p = d / "f.json";
  testing::put(p, "old");
  // One case for each step that can fail: filling, flushing, renaming, and opening the temporary.
  struct Case {
    FsOp op;
    int code;
    const char* words;
  } cases[] = {{FsOp::Write, ENOSPC, "No space left on device"},
               {FsOp::Fsync, EIO, "Input/output error"},
               {FsOp::Rename, EROFS, "Read-only file system"},
               {FsOp::Open, EEXIST, "every temp name tried was already taken"}};
  for (const auto& c : cases) {
    HookedFs layer([&](const FsCall& call) -> std::optional<IoError> {
      // Calls on the folder itself are let through, so the error strikes only the files in it.
      if (call.op == c.op && call.path != d.path()) return sys_error(c.code);
      return std::nullopt;
    });
    ScopedFs scoped(&layer);
    Status s = write_atomically(p, "new");
    ASSERT_FALSE(s.ok());
    // An EEXIST on opening is retried under a new name, so that case ends with its own words only
    // after eight refused names.
    EXPECT_EQ(describe_io_error(s.error()), c.words);
    EXPECT_EQ(testing::get(p), "old");
    // After a failed rename the temporary is complete and flushed, and still has to be gone.
    EXPECT_EQ(testing::names_in(d.path()), std::vector<std::string>{"f.json"});
  }
}

}  // namespace
}  // namespace vorlandine::vault

namespace vorlandine::vault {
namespace {

// Folders held for one operation are opened once, yet a folder the operation itself
// moves is found afresh, and nothing held outlives the operation.
TEST(HeldFolders, AMovedFolderIsFoundAfreshAndNoneOutlivesTheOperation) {
  testing::TempDir t;
  testing::put(t / "root/A/x", "x");
  std::filesystem::create_directories(t / "outside");
  auto root = confine_below(t / "root");
  ASSERT_TRUE(root.ok());
  auto create = [](const std::string& path) {
    auto fd = fs().open(path, OpenMode::CreateNew, 0644);
    // Closes the new file at once, since only the outcome matters: 0 for success, otherwise the
    // error code.
    if (fd.ok()) Fd(*fd).reset();
    return fd.ok() ? 0 : fd.error().code;
  };
  {
    HeldFolders held;
    ASSERT_EQ(create(t / "root/A/one"), 0);  // A is held from here on
    {
      // A nested scope that begins and ends while the outer one is still open; the outer one must
      // notice the rename made inside it.
      HeldFolders inner;
      ASSERT_TRUE(fs().rename(t / "root/A", t / "root/B", RenameMode::NoReplace).ok());
    }
    std::filesystem::create_directories(t / "root/A");
    ASSERT_EQ(create(t / "root/A/two"), 0);
    // The folder first opened as A is now called B, so a descriptor kept from before the rename
    // would put `two` there.
    EXPECT_TRUE(std::filesystem::exists(t / "root/A/two")) << "written in the folder now named A";
    EXPECT_FALSE(std::filesystem::exists(t / "root/B/two"));
  }
  // A link planted in the folder's place after the operation is refused by the next.
  std::filesystem::remove_all(t / "root/A");
  std::filesystem::create_directory_symlink(t / "outside", t / "root/A");
  HeldFolders next;
  // The earlier scope has ended, so A is looked up again and the link is met instead of a folder
  // still held open.
  EXPECT_EQ(create(t / "root/A/three"), ELOOP);
  EXPECT_FALSE(std::filesystem::exists(t / "outside/three"));
}

}  // namespace
}  // namespace vorlandine::vault
