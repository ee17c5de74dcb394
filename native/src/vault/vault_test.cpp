/*
 * Exercises the guarded write, the opening of a Plays folder with its recovery, and the app data
 * path, against real folders on disk. A test typically puts files under root, opens a vault
 * through the fixture, calls write_guarded or a neighbour, then compares the answer, the bytes,
 * the remaining intent records and the saved copies. To strike at one moment it installs a
 * HookedFs through ScopedFs: the hook sees a call before it runs and may log it, change the disk,
 * or return an error in its place. Journal state lives under app, apart from root, so leftovers
 * are looked for in both.
 */
#include "vault/vault.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <tuple>
#include <thread>

#include "platform/fault_fs.hpp"
#include "platform/trash.hpp"
#include "vault/listing.hpp"
#include "vault/sync_names.hpp"
#include "vault/test_support.hpp"

namespace vorlandine::vault {
namespace {

using testing::get;
using testing::put;

// The fixture supplies root, app, tmp and state, with at() for a path below root and journal() for
// the journal's folder. Nothing is open until a test calls open(), so files can be put in place
// first.
class GuardedWrite : public ::testing::Test, public testing::VaultFixture {};

// Runs the comparison rules as a table. The expected hash has three meanings: none compares
// nothing, an empty string demands that no file exists, and anything else must equal the hash of
// the bytes on disk. A mismatch answers "collision", or "stale" when the caller said it can
// rebase.
TEST_F(GuardedWrite, ExpectedHashDecidesWhetherTheWriteLands) {
  struct Case {
    const char* name;
    std::optional<std::string> on_disk;  // none: no file
    std::optional<std::string> expected;
    bool rebasable;
    std::string status;
    // On a refusal this is the hash of what stands on disk, so the caller learns what it collided
    // with; it stays empty when there is no file to hash.
    std::string answer_hash;  // "" or the hash of new/on-disk bytes
    bool written;
  };
  // The hashes are taken with the same content_hash the write answers with, so the table holds no
  // literal digest.
  std::string h_old = content_hash("old"), h_new = content_hash("new");
  Case cases[] = {
      {"create where nothing is", std::nullopt, "", false, "ok", h_new, true},
      {"create where a file is", "old", "", false, "collision", h_old, false},
      {"expected a file, none there", std::nullopt, h_old, false, "collision", "", false},
      {"expected a file, none there, rebasable", std::nullopt, h_old, true, "stale", "", false},
      {"no comparison over a file", "old", std::nullopt, false, "ok", h_new, true},
      {"no comparison, no file", std::nullopt, std::nullopt, false, "ok", h_new, true},
      {"matching hash", "old", h_old, false, "ok", h_new, true},
      {"changed underneath", "old", content_hash("other"), false, "collision", h_old, false},
      {"changed underneath, rebasable", "old", content_hash("other"), true, "stale", h_old, false},
      {"an empty file is not no file", "", "", false, "collision", content_hash(""), false},
  };
  auto v = open();
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets a name of its own, s0 to s9, so no earlier write can influence a later
    // comparison.
    std::string rel = "Play/s" + std::to_string(n++) + ".fountain";
    if (c.on_disk) put(at(rel), *c.on_disk);
    auto r = write_guarded(*v, rel, "new", c.expected, c.rebasable);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().text;
    EXPECT_EQ(r->status, c.status) << c.name;
    EXPECT_EQ(r->hash, c.answer_hash) << c.name;
    // A refused write must leave the old bytes, or the absence of a file, exactly as it was, so
    // all three outcomes are checked.
    if (c.written) EXPECT_EQ(get(at(rel)), "new") << c.name;
    else if (c.on_disk) EXPECT_EQ(get(at(rel)), *c.on_disk) << c.name;
    else EXPECT_FALSE(testing::exists(at(rel))) << c.name;
  }
  // Ten cases, of which two expect a file where none is and therefore create nothing: 10 - 2 = 8
  // names.
  EXPECT_EQ(testing::names_in(root + "/Play").size(), 8u);  // no temporaries left
  EXPECT_TRUE(list_intents(journal())->empty());
}

// Writing identical bytes is not short-cut: the file is still swapped for a new one, which the
// changed identity shows. Because the result is a new file, its mode has to be carried over from
// the old one, or 0640 would be lost.
TEST_F(GuardedWrite, SameBytesStillReplaceAndTheModeIsKept) {
  put(at("a.md"), "same");
  ::chmod(at("a.md").c_str(), 0640);
  auto before = *file_identity(at("a.md"));
  auto v = open();
  auto r = write_guarded(*v, "a.md", "same", content_hash("same"), false);
  ASSERT_EQ(r->status, "ok");
  // Equal contents cannot tell a swap from a skipped write; the file's identity can.
  EXPECT_FALSE(*file_identity(at("a.md")) == before);
  struct stat st;
  ::stat(at("a.md").c_str(), &st);
  // The mask keeps the permission and special bits and drops the file type bits that st_mode also
  // carries.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Renaming over a file needs write permission on its folder, not on the file, so a swap alone
// would go through a 0444 target. The write has to look at the target's own mode, and the
// "locked:" prefix reports that cause.
TEST_F(GuardedWrite, ReadOnlyTargetIsLocked) {
  put(at("a.md"), "old");
  ::chmod(at("a.md").c_str(), 0444);
  auto v = open();
  auto r = write_guarded(*v, "a.md", "new", content_hash("old"), false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(describe_io_error(r.error()), "locked: Permission denied");
  EXPECT_EQ(get(at("a.md")), "old");
}

// A sharing violation on opening the file is retried for a while before it is answered. Held for
// 1000 ms the save waits it out and lands; held for 3000 ms it outlasts the retries and the answer
// is "in-use".
TEST_F(GuardedWrite, AFileHeldOpenElsewhereIsRetriedForTwoSeconds) {
  put(at("a.md"), "old");
  auto v = open();
  for (int held_ms : {1000, 3000}) {
    std::int64_t until = 0;
    // The hook needs the layer's clock, but the layer does not exist while its hook is being
    // built, so the hook goes through this pointer, set right after construction.
    HookedFs* self = nullptr;
    HookedFs layer([&](const FsCall& c) -> std::optional<IoError> {
      if (c.op == FsOp::Open && c.path == at("a.md") && self->now_ms < until)
        return sys_error(kSharingViolation);
      return std::nullopt;
    });
    self = &layer;
    // With the fake clock the waiting between retries costs no real time, and the moment of
    // release is exact.
    layer.fake_clock = true;
    // The release time counts from the layer's own clock, so it can be set only once the layer
    // stands and before the write starts.
    until = layer.now_ms + held_ms;
    ScopedFs scoped(&layer);
    auto r = write_guarded(*v, "a.md", "new", std::nullopt, false);
    if (held_ms == 1000) {
      ASSERT_TRUE(r.ok()) << r.error().text;
      EXPECT_EQ(r->status, "ok");
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(describe_io_error(r.error()), "in-use: The file is open in another program");
    }
  }
}

// A record left by an earlier save must not block the file until a reopening. The next save of the
// same file settles it first and then goes ahead with its own comparison.
TEST_F(GuardedWrite, AnUnfinishedSaveOfTheFileIsSettledByItsNextSave) {
  put(at("a.md"), "old");
  auto v = open();
  // The identity {1, 2} is made up and no temporary of that name is put on disk, so nothing there
  // can match the record; "old" is what the lost save was checked against, "lost" what it meant to
  // write.
  Intent left{"18c0", "a.md", ".a.md.1.tmp", {1, 2}, content_hash("old"), content_hash("lost"), 7};
  ASSERT_TRUE(write_journal_record(*intent_record_path(journal(), left.id), encode_intent(left)).ok());
  // The record's temporary is gone: it settles as not replaced, without a reopening.
  auto r = write_guarded(*v, "a.md", "new", content_hash("old"), false);
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(r->status, "ok");
  EXPECT_EQ(get(at("a.md")), "new");
  EXPECT_TRUE(list_intents(journal())->empty());
}

TEST_F(GuardedWrite, AChangeLandingDuringTheReplaceIsPutBackAndKept) {
  // Another program saves at each moment between the check of the file and the answer: by renaming
  // its own file over (a sync service, sed -i) or by writing into the file. Its bytes always end in
  // the file, the save answers a collision with their hash, and any bytes the swap displaced that
  // were not the ones checked against are kept as saved copies.
  enum class When { TemporaryMade, JustBeforeTheSwap, JustAfterTheSwap };
  struct Case {
    const char* name;
    When when;
    bool in_place;
    // The contents of the saved copies, not their ids, since ids are made anew by each save.
    std::vector<std::string> kept;  // sorted
  };
  const std::vector<Case> cases = {
      {"renamed over as the temporary is made", When::TemporaryMade, false, {"mine", "theirs"}},
      {"renamed over just before the swap", When::JustBeforeTheSwap, false, {"mine", "theirs"}},
      // The swap displaced only the checked bytes; the page still holds the words that left.
      {"renamed over just after the swap", When::JustAfterTheSwap, false, {}},
      {"written in place as the temporary is made", When::TemporaryMade, true, {"mine", "theirs"}},
      {"written in place just before the swap", When::JustBeforeTheSwap, true, {"mine", "theirs"}},
      {"written in place just after the swap", When::JustAfterTheSwap, true, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    put(at("a.md"), "old");
    auto v = open();
    // Once changed is set the hook lets everything pass, so the other program saves once per case;
    // swapped marks that the save's own rename has been reached.
    bool swapped = false, changed = false;
    // Plays the other program. Writing in place keeps the file's identity and changes its bytes,
    // while renaming over brings a different file under the name; the save has to notice both.
    auto land = [&] {
      changed = true;
      if (k.in_place) {
        put(at("a.md"), "theirs");
      } else {
        put(at(".their-save"), "theirs");
        std::filesystem::rename(at(".their-save"), at("a.md"));
      }
    };
    // Takes the last part of the path, because is_temp_name judges a bare name.
    auto is_temporary = [](const std::string& p) { return is_temp_name(p.substr(p.rfind('/') + 1)); };
    HookedFs layer([&](const FsCall& c) -> std::optional<IoError> {
      if (changed) return std::nullopt;
      // In a rename path2 is the name written to, so this picks the save's own swap whatever its
      // temporary is called.
      const bool swap = c.op == FsOp::Rename && c.path2 == at("a.md");
      if (k.when == When::TemporaryMade && c.op == FsOp::Open && is_temporary(c.path)) land();
      // The hook runs before the rename. The file then holds "theirs" and the temporary "mine";
      // the swap displaces "theirs", whose hash is not that of "old", so the bytes are put back
      // and both versions are kept.
      if (k.when == When::JustBeforeTheSwap && swap) land();
      // The first look at the temporary after the swap, as the save settles.
      if (k.when == When::JustAfterTheSwap && swapped && c.op == FsOp::Open && is_temporary(c.path)) land();
      if (swap) swapped = true;
      return std::nullopt;
    });
    ScopedFs scoped(&layer);
    auto r = write_guarded(*v, "a.md", "mine", content_hash("old"), false);
    ASSERT_TRUE(r.ok()) << r.error().text;
    EXPECT_TRUE(changed);
    // The hash handed back is that of the other program's bytes, so the page can compare against
    // what really stands in the file.
    EXPECT_EQ(r->status, "collision");
    EXPECT_EQ(r->hash, content_hash("theirs"));
    EXPECT_EQ(get(at("a.md")), "theirs");
    std::vector<std::string> kept;
    auto copies = saved_copies(journal());
    ASSERT_TRUE(copies.ok()) << copies.error().text;
    for (const auto& c : *copies) {
      EXPECT_EQ(c.rel, "a.md");
      auto bytes = read_saved_copy(journal(), c.id);
      ASSERT_TRUE(bytes.ok()) << bytes.error().text << " id=" << c.id;
      kept.push_back(*bytes);
    }
    // Copies are collected in listing order, which this test does not rely on; sorting makes the
    // comparison independent of it.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, k.kept);
    EXPECT_TRUE(list_intents(journal())->empty());
    EXPECT_EQ(testing::names_in(root), std::vector<std::string>{"a.md"});
    // The journal outlives the case, so its copies are removed here or the next case would count
    // them as its own.
    std::filesystem::remove_all(journal() + "/saved-copies");
  }
}

// A write may skip reading a file that still looks as this process left it. When that look
// deceives, the bytes displaced by the swap reveal the change, and the answer must still be a
// collision with "two" left in the file.
TEST_F(GuardedWrite, AFileChangedSinceThisProcessWroteItIsNeverTakenForItsOwnBytes) {
  // A file system whose times are too coarse to show the change: the file still
  // looks as the last write left it.
  struct StaleLook : HookedFs {
    StaleLook() : HookedFs(nullptr) {}
    // While set, this look is reported in place of the true one for the file with the same inode.
    std::optional<FileStat> shown;
    Result<FileStat> fstat(int fd) override {
      auto r = HookedFs::fstat(fd);
      // Matching by inode confines the deception to the one file; temporaries and journal files
      // show their real state.
      if (shown && r.ok() && r->ino == shown->ino) return *shown;
      return r;
    }
  };
  for (bool look_kept : {false, true}) {
    SCOPED_TRACE(look_kept ? "look kept" : "look changed");
    put(at("a.md"), "zero");
    auto v = open();
    // This write makes the process remember a.md as its own, holding "one"; without it there would
    // be no remembered look to be deceived by.
    ASSERT_EQ(write_guarded(*v, "a.md", "one", content_hash("zero"), false)->status, "ok");
    StaleLook layer;
    // Taken after the own write and before the foreign one, so it is the look the process
    // remembers.
    layer.shown = *fs().lstat(at("a.md"));
    put(at("a.md"), "two");  // in place, same length
    // Without a look to show, fstat answers truthfully and the change is seen before anything is
    // swapped.
    if (!look_kept) layer.shown.reset();
    ScopedFs scoped(&layer);
    auto r = write_guarded(*v, "a.md", "three", content_hash("one"), false);
    ASSERT_TRUE(r.ok()) << r.error().text;
    EXPECT_EQ(r->status, "collision");
    EXPECT_EQ(r->hash, content_hash("two"));
    EXPECT_EQ(get(at("a.md")), "two");
    std::vector<std::string> kept;
    auto copies = *saved_copies(journal());
    for (const auto& c : copies) kept.push_back(*read_saved_copy(journal(), c.id));
    std::sort(kept.begin(), kept.end());
    // Taken for its own bytes, the file is swapped and the swap caught and undone.
    std::vector<std::string> want;
    // With the look kept, "one" is assumed, the swap displaces "two", and both "two" and the
    // refused "three" end up as copies. With the look changed, the comparison refuses beforehand,
    // so nothing was displaced and nothing is kept.
    if (look_kept) want = {"three", "two"};
    EXPECT_EQ(kept, want);
    EXPECT_TRUE(list_intents(journal())->empty());
    EXPECT_EQ(testing::names_in(root), std::vector<std::string>{"a.md"});
    std::filesystem::remove_all(journal() + "/saved-copies");
  }
}

// Two writes overlap on purpose. The second must wait for the first and compare afterwards, and
// names that differ only in case share one queue.
TEST_F(GuardedWrite, WritesOfOneFileQueueAndCompareAgainstTheEarlierWrite) {
  put(at("a.md"), "old");
  auto v = open();
  std::atomic<bool> first_in_replace{false};
  HookedFs layer([&](const FsCall& c) -> std::optional<IoError> {
    // The exchange makes the first swap alone sleep; later renames pass at once. The pause keeps
    // the first write inside its replace while the second one arrives.
    if (c.op == FsOp::Rename && c.path2 == at("a.md") && !first_in_replace.exchange(true))
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return std::nullopt;
  });
  ScopedFs scoped(&layer);
  // A Result needs a value from the start; this placeholder is overwritten by the thread and read
  // only after the join.
  Result<WriteOutcome> first = own_error(ErrorKind::Other, "not run");
  std::thread t([&] { first = write_guarded(*v, "a.md", "one", content_hash("old"), false); });
  while (!first_in_replace) std::this_thread::yield();
  // Started only once the first write is known to be in its replace. A.md does not exist, so
  // expecting the hash of "one" there answers a collision, as in the table of the first test.
  auto second = write_guarded(*v, "A.md", "two", content_hash("one"), false);
  t.join();
  EXPECT_EQ(first->status, "ok");
  // A.md is its own file on this system, but it queues behind a.md and writes nothing there.
  EXPECT_EQ(second->status, "collision");
  EXPECT_EQ(get(at("a.md")), "one");
  // The same expectation against a.md itself holds, which shows that the first write's bytes are
  // the ones later writes compare with.
  auto third = write_guarded(*v, "a.md", "two", content_hash("one"), false);
  EXPECT_EQ(third->status, "ok");
}

// The page shows these words to the writer, so each cause needs its own text. After each refusal
// the old bytes, the folder's names and an empty journal are checked too.
TEST_F(GuardedWrite, RefusalsNameTheirCause) {
  put(at("a.md"), "old");
  auto v = open();
  {  // another window writing the same file
    // Holds the file's write lock as another window would; the lock goes at the end of this block,
    // so the writes below are not held up.
    auto held = take_write_lock(journal(), "a.md");
    ASSERT_TRUE(held.ok());
    auto r = write_guarded(*v, "a.md", "new", std::nullopt, false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(describe_io_error(r.error()), kLockHeldText);
    EXPECT_EQ(describe_io_error(r.error()).find("os error"), std::string::npos);
  }
  // The placeholder stands where b.md has not been downloaded. By name alone b.md is missing, and
  // the empty expectation would allow creating it over a file that exists elsewhere.
  put(at(".b.md.icloud"), "");
  EXPECT_EQ(write_guarded(*v, "b.md", "x", "", false).error().text,
            "This file is in iCloud and has not finished downloading yet.");
  struct Fault {
    FsOp op;
    int code;
    const char* words;
  } faults[] = {{FsOp::Write, ENOSPC, "No space left on device"},
                {FsOp::Write, EDQUOT, "Disk quota exceeded"},
                {FsOp::Open, EROFS, "Read-only file system"},
                {FsOp::Rename, EACCES, "Permission denied"},
                {FsOp::Rename, kSharingViolation, "in-use: The file is open in another program"},
                {FsOp::Fsync, EIO, "Input/output error"}};
  for (const auto& f : faults) {
    HookedFs layer([&](const FsCall& c) -> std::optional<IoError> {
      // Paths below app are the journal's; sparing them makes the failure strike the play's
      // folder.
      bool journal_file = c.path.rfind(app, 0) == 0;
      // Opening a.md itself is let through, so a failing Open hits another path in the play's
      // folder and the save gets past reading the old bytes.
      if (c.op == f.op && !journal_file && (c.op != FsOp::Open || c.path != at("a.md")))
        return sys_error(f.code);
      return std::nullopt;
    });
    // The sharing violation never ends in this loop, so the retries have to run out on the fake
    // clock.
    layer.fake_clock = true;
    ScopedFs scoped(&layer);
    auto r = write_guarded(*v, "a.md", "new", content_hash("old"), false);
    ASSERT_FALSE(r.ok()) << f.words;
    // The refused rename reads plain "Permission denied", without the "locked:" of a read-only
    // target, because a.md itself is writable here.
    EXPECT_EQ(describe_io_error(r.error()), f.words);
    EXPECT_EQ(get(at("a.md")), "old");
    EXPECT_EQ(testing::names_in(root), (std::vector<std::string>{".b.md.icloud", "a.md"}));
    EXPECT_TRUE(list_intents(journal())->empty()) << f.words;
  }
}

// A watcher has to tell the program's own saves from foreign changes. The match goes by what the
// file holds now: once "theirs" is put over "mine", the same path no longer counts as own.
TEST_F(GuardedWrite, OwnWritesAreNotedForTheWatcher) {
  auto v = open();
  ASSERT_EQ(write_guarded(*v, "a.md", "mine", "", false)->status, "ok");
  EXPECT_TRUE(state.own_writes()->match(at("a.md"))->own);
  put(at("a.md"), "theirs");
  EXPECT_FALSE(state.own_writes()->match(at("a.md"))->own);
}

// Fails one file system call after another and looks at the disk after each. Whichever call fails,
// the file holds the whole old or the whole new bytes, and a reopening leaves no record and no
// temporary behind.
TEST_F(GuardedWrite, EveryFailingStepLeavesOldOrNewBytesAndASettledJournal) {
  put(at("a.md"), "old");
  auto v = open();
  // Count the steps of one write, then fail each of them in turn.
  int steps = 0;
  {
    HookedFs counter([&](const FsCall&) -> std::optional<IoError> {
      ++steps;
      return std::nullopt;
    });
    ScopedFs scoped(&counter);
    ASSERT_EQ(write_guarded(*v, "a.md", "new", content_hash("old"), false)->status, "ok");
  }
  for (int k = 0; k < steps; ++k) {
    put(at("a.md"), "old");
    int seen = 0;
    HookedFs layer([&](const FsCall&) -> std::optional<IoError> {
      // Counting from zero, exactly the call numbered k fails and the ones after it work again, so
      // the save's own tidying up is exercised as well.
      if (seen++ == k) return sys_error(EIO);
      return std::nullopt;
    });
    layer.fake_clock = true;
    Result<WriteOutcome> r = own_error(ErrorKind::Other, "");
    {
      // The layer is taken off at the end of this block, so the checks and the reopening below
      // work on the undisturbed file system.
      ScopedFs scoped(&layer);
      r = write_guarded(*v, "a.md", "new", content_hash("old"), false);
    }
    std::string now = get(at("a.md"));
    // An "ok" promises the new bytes. A failure may leave either version, since the flush of the
    // folder can fail after the swap.
    if (r.ok() && r->status == "ok") EXPECT_EQ(now, "new") << "step " << k;
    else EXPECT_TRUE(now == "old" || now == "new") << "step " << k;
    // Opening again runs the recovery, and v is replaced so that the next round writes through the
    // freshly opened vault.
    v = open();  // whatever a failed step left, the opening settles it
    EXPECT_TRUE(list_intents(journal())->empty()) << "step " << k;
    EXPECT_EQ(testing::names_in(root), std::vector<std::string>{"a.md"}) << "step " << k;
    now = get(at("a.md"));
    EXPECT_TRUE(now == "old" || now == "new") << "step " << k;
  }
}

// Once the swap is done the words are in the file, so a later failure in tidying up must still be
// answered "ok" with the new hash. The flush of the folder is the exception, tested on its own
// further down.
TEST_F(GuardedWrite, AStepFailingAfterTheSwapAnswersByWhatIsOnDisk) {
  put(at("a.md"), "old");
  auto v = open();
  std::vector<FsCall> log;
  {
    HookedFs counter([&](const FsCall& c) -> std::optional<IoError> {
      log.push_back(c);
      return std::nullopt;
    });
    ScopedFs scoped(&counter);
    ASSERT_EQ(write_guarded(*v, "a.md", "new", content_hash("old"), false)->status, "ok");
  }
  // The log of one undisturbed write gives the place of the swap, and from it the calls to fail.
  int swap = -1;
  for (size_t i = 0; i < log.size() && swap < 0; ++i)
    if (log[i].op == FsOp::Rename && log[i].path2 == at("a.md")) swap = static_cast<int>(i);
  ASSERT_GE(swap, 0);
  int folder_flush = -1;  // answered as the error it is, below
  for (size_t i = swap + 1; i < log.size() && folder_flush < 0; ++i)
    if (log[i].op == FsOp::FsyncDir && log[i].path == parent_of(at("a.md"))) folder_flush = static_cast<int>(i);
  ASSERT_GT(folder_flush, swap);
  for (int k = swap + 1; k < static_cast<int>(log.size()); ++k) {
    // Here a failure is a true one: without the flush the rename may not survive a power loss.
    if (k == folder_flush) continue;
    SCOPED_TRACE("step " + std::to_string(k) + " " + fs_op_name(log[k].op) + " " + log[k].path);
    put(at("a.md"), "old");
    // Counted from this run's own swap: the steps before it vary with what the
    // process remembers of the file.
    int after = -1;
    HookedFs layer([&](const FsCall& c) -> std::optional<IoError> {
      // The swap sets after to 0 and each later call adds one. With the swap logged at 20 and k at
      // 23, the third call after this run's own swap fails.
      if (after >= 0) {
        ++after;
        const bool flush = c.op == FsOp::FsyncDir && c.path == parent_of(at("a.md"));
        // If this run's order differs and the counted call is the folder's flush, it is let
        // through, since its failure would rightly be answered as an error.
        if (after == k - swap && !flush) return sys_error(EIO);
      } else if (c.op == FsOp::Rename && c.path2 == at("a.md")) {
        after = 0;
      }
      return std::nullopt;
    });
    Result<WriteOutcome> r = own_error(ErrorKind::Other, "");
    {
      ScopedFs scoped(&layer);
      r = write_guarded(*v, "a.md", "new", content_hash("old"), false);
    }
    ASSERT_EQ(get(at("a.md")), "new");
    ASSERT_TRUE(r.ok()) << r.error().text;
    EXPECT_EQ(r->status, "ok");
    EXPECT_EQ(r->hash, content_hash("new"));
    // The next save goes ahead without a reopening, and settles what was left.
    auto next = write_guarded(*v, "a.md", "newer", content_hash("new"), false);
    // The leftover record or temporary must not stop the following save, which compares against
    // the hash just answered.
    ASSERT_TRUE(next.ok()) << next.error().text;
    EXPECT_EQ(next->status, "ok");
    EXPECT_TRUE(list_intents(journal())->empty());
    EXPECT_EQ(testing::names_in(root), std::vector<std::string>{"a.md"});
  }
}

// Every step of a write failed in turn, each found by what it is (operation, path and
// how many like it came before), so a step keeps its name when others come and go.
// An answered failure leaves the bytes that were there; only the folder's flush after
// the swap is answered though the words stand (they may not survive a power loss).
TEST_F(GuardedWrite, NoFailedStepIsAnsweredAsAFailureOfWordsThatLanded) {
  struct Case {
    const char* name;
    bool existing;
    bool known;       // this process wrote the file last, so it is not read again
    bool exchange;    // the file system swaps two names in one step
    bool noreplace;   // and renames without replacing
  };
  const Case cases[] = {
      {"replace", true, false, true, true},
      {"replace a file written last", true, true, true, true},
      {"new file", false, false, true, true},
      {"new file, no rename without replacing", false, false, true, false},
      {"replace, no exchange", true, false, false, true},
      {"replace, neither", true, false, false, false},
  };
  using Step = std::tuple<FsOp, std::string, int>;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Stands in for a file system without one of the special renames by refusing that mode with
    // EINVAL, so that the save has to take its fallback.
    auto system = [&](const FsCall& call) -> std::optional<IoError> {
      if (!c.exchange && call.op == FsOp::Rename && call.mode == RenameMode::Exchange) return sys_error(EINVAL);
      if (!c.noreplace && call.op == FsOp::Rename && call.mode == RenameMode::NoReplace) return sys_error(EINVAL);
      return std::nullopt;
    };
    // Builds the same starting state for every run, since a step is found again by its name and
    // count only if the runs begin alike.
    auto prepare = [&]() -> VaultRef {
      std::filesystem::remove_all(root);
      std::filesystem::create_directories(root);
      if (c.existing) put(at("a.md"), "old");
      auto v = open();
      // Two writes, "old" to "older" and back to "old", leave the starting bytes in the file but
      // make this process their last writer.
      if (c.known) {
        EXPECT_EQ(write_guarded(*v, "a.md", "older", content_hash("old"), false)->status, "ok");
        EXPECT_EQ(write_guarded(*v, "a.md", "old", content_hash("older"), false)->status, "ok");
      }
      return v;
    };
    // For a new file nothing is compared, so the outcome rests on the steps alone.
    const std::optional<std::string> expected = c.existing ? std::optional<std::string>(content_hash("old")) : std::nullopt;
    // Names made anew by each run (temporaries, records, copies) count by folder and kind.
    auto place = [&](const std::string& path) {
      const std::string name = last_name(path), folder = last_name(parent_of(path));
      // Fixed names such as a.md or a folder are kept whole. Names with a leading dot, and those
      // inside writes or saved-copies, differ between runs and are reduced to their folder and
      // extension.
      if (name.empty() || (name[0] != '.' && folder != "writes" && folder != "saved-copies")) return path;
      return parent_of(path) + "/~" + extension_of(name);
    };
    std::vector<Step> steps;
    {
      auto v = prepare();
      std::map<std::pair<FsOp, std::string>, int> seen;
      HookedFs counter([&](const FsCall& call) -> std::optional<IoError> {
        // The count is taken before it is raised, so the first call of its kind at a place is #0.
        steps.emplace_back(call.op, place(call.path), seen[{call.op, place(call.path)}]++);
        return system(call);
      });
      ScopedFs scoped(&counter);
      ASSERT_EQ(write_guarded(*v, "a.md", "new", expected, false)->status, "ok");
    }
    for (const auto& [op, path, nth] : steps) {
      SCOPED_TRACE(std::string(fs_op_name(op)) + " " + path + " #" + std::to_string(nth));
      auto v = prepare();
      bool failed = false;
      bool swapped = false;
      std::map<std::pair<FsOp, std::string>, int> seen;
      HookedFs layer([&](const FsCall& call) -> std::optional<IoError> {
        // The simulated file system answers first: a call it refuses is neither counted nor taken
        // as the injected failure.
        if (auto e = system(call)) return e;
        if (call.op == op && place(call.path) == path && seen[{call.op, place(call.path)}]++ == nth) {
          failed = true;
          return sys_error(EIO);
        }
        // Reached only by calls that were let through, so the flag means a rename or link onto
        // a.md went ahead.
        if (call.path2 == at("a.md") || (call.op == FsOp::Link && call.path2 == at("a.md"))) swapped = true;
        return std::nullopt;
      });
      Result<WriteOutcome> r = own_error(ErrorKind::Other, "");
      {
        ScopedFs scoped(&layer);
        r = write_guarded(*v, "a.md", "new", expected, false);
      }
      // A step that did not come up in this run injected nothing, so there is nothing to judge.
      if (!failed) continue;
      const bool on_disk = testing::exists(at("a.md")) && get(at("a.md")) == "new";
      // The file lies directly in root, so root is the folder whose flush makes the swap last.
      // Before the swap the same flush gets no exemption.
      const bool folder_flush = op == FsOp::FsyncDir && path == root && swapped;
      if (r.ok() && r->status == "ok") {
        EXPECT_TRUE(on_disk);
      } else if (!folder_flush) {
        // Any answer other than "ok" tells the page its words are not in the file; if they were,
        // its next save would collide with its own text.
        EXPECT_FALSE(on_disk) << (r.ok() ? r->status : r.error().text);
      }
    }
  }
}

// The swap may displace bytes that need keeping, so the place for them has to be ready beforehand.
// If it cannot be opened or made, the save is refused while the file is still untouched.
TEST_F(GuardedWrite, ASaveThatCouldNotKeepTheDisplacedBytesIsRefusedBeforeTheFileChanges) {
  put(at("a.md"), "old");
  auto v = open();
  bool refuse = true;
  HookedFs layer([&](const FsCall& c) -> std::optional<IoError> {
    // Refuses both opening and making the folder, so the save cannot get round the refusal by
    // creating it anew.
    if (refuse && (c.op == FsOp::Open || c.op == FsOp::Mkdir) && c.path.find("/saved-copies") != std::string::npos)
      return sys_error(EACCES);
    return std::nullopt;
  });
  ScopedFs scoped(&layer);
  auto r = write_guarded(*v, "a.md", "new", content_hash("old"), false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(describe_io_error(r.error()), "Permission denied");
  EXPECT_EQ(get(at("a.md")), "old");
  EXPECT_TRUE(list_intents(journal())->empty());
  EXPECT_EQ(testing::names_in(root), std::vector<std::string>{"a.md"});
  // A new file displaces nothing: it needs no saved copy.
  EXPECT_EQ(write_guarded(*v, "b.md", "fresh", "", false)->status, "ok");
  // The same open vault saves normally once the folder can be reached; the refusal leaves no
  // lasting state behind.
  refuse = false;
  EXPECT_EQ(write_guarded(*v, "a.md", "new", content_hash("old"), false)->status, "ok");
  EXPECT_EQ(get(at("a.md")), "new");
}

// A link in place of a journal folder would carry the writer's text to wherever it points. The
// save refuses with its own message before it touches the file or the link's target.
TEST_F(GuardedWrite, AJournalFolderSwappedForALinkIsNeverWrittenThrough) {
  put(at("a.md"), "old");
  auto v = open();
  const std::string outside = tmp / "outside";
  std::filesystem::create_directories(outside);
  for (const char* sub : {"saved-copies", "writes"}) {
    SCOPED_TRACE(sub);
    const std::string folder = journal() + "/" + sub;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory_symlink(outside, folder);
    auto r = write_guarded(*v, "a.md", "new", content_hash("old"), false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text, kJournalLinkRefusal);
    EXPECT_EQ(get(at("a.md")), "old");
    EXPECT_TRUE(testing::names_in(outside).empty());
    // Removes the link itself, not the folder it points to. The journal folder stays missing, and
    // the last write of the test makes do by creating it again.
    std::filesystem::remove(folder);
  }
  EXPECT_EQ(write_guarded(*v, "a.md", "new", content_hash("old"), false)->status, "ok");
}

// The check before a save leaves a moment before the journal is written: a link
// planted then (in place of a journal folder, or of the journal's own folder) is
// still never followed, and nothing reaches the folder it points to.
TEST_F(GuardedWrite, AJournalFolderSwappedForALinkAfterItsCheckLeadsNowhere) {
  const std::string outside = tmp / "outside";
  // The empty entry stands for the journal's own folder, the parent of the other four.
  for (const std::string sub : {"writes", "saved-copies", "write-locks", "moves", ""}) {
    SCOPED_TRACE("swapped: " + (sub.empty() ? std::string("the journal's folder") : sub));
    // Each round starts from nothing, because the round before left a link in the journal and the
    // real folder under "moved".
    std::filesystem::remove_all(root);
    std::filesystem::remove_all(app);
    std::filesystem::remove_all(tmp / "moved");
    std::filesystem::create_directories(outside);
    put(at("a.md"), "old");
    auto v = open();
    const std::string folder = sub.empty() ? journal() : journal() + "/" + sub;
    bool swapped = false;
    HookedFs layer([&](const FsCall& c) -> std::optional<IoError> {
      // Fires at the first call for a path inside the folder, when the folder has already been
      // checked and is about to be used.
      if (!swapped && c.path.rfind(folder + "/", 0) == 0) {
        swapped = true;
        // Moved away whole (so what was opened lives on), a link to outside in its place.
        std::filesystem::rename(folder, tmp / "moved");
        std::filesystem::create_directory_symlink(outside, folder);
      }
      return std::nullopt;
    });
    {
      ScopedFs scoped(&layer);
      // Only a move reaches the moves folder; the others come up in a save. The answer is ignored,
      // because success and refusal are both acceptable so long as nothing lands outside.
      if (sub == "moves") (void)move_in_vault(*v, "a.md", "b.md", std::nullopt, std::nullopt);
      else (void)write_guarded(*v, "a.md", "new", content_hash("old"), false);
    }
    EXPECT_TRUE(swapped);
    EXPECT_TRUE(testing::names_in(outside).empty()) << testing::names_in(outside).front();
    // A move that went through leaves the text under b.md, so whichever of the two names exists is
    // read.
    const std::string now = testing::exists(at("a.md")) ? get(at("a.md")) : get(at("b.md"));
    EXPECT_TRUE(now == "old" || now == "new") << now;
  }
}

// The whole app data folder disappears under an open vault. The next save needs its records and
// copies there, so it builds the folders again instead of failing until a reopening.
TEST_F(GuardedWrite, AJournalRemovedWhileThePlayIsOpenIsMadeAgainByTheNextSave) {
  put(at("a.md"), "old");
  auto v = open();
  std::filesystem::remove_all(app);
  auto r = write_guarded(*v, "a.md", "new", content_hash("old"), false);
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(r->status, "ok");
  EXPECT_EQ(get(at("a.md")), "new");
  EXPECT_TRUE(std::filesystem::is_directory(journal() + "/saved-copies"));
}

// Produces a save that succeeded but whose record could not be removed, then opens the folder
// anew. The opening must recognise that the words landed and report it by file name.
TEST_F(GuardedWrite, AnOpeningThatSettlesAnUnfinishedSaveSaysWhatItDid) {
  put(at("a.md"), "old");
  auto v = open();
  bool swapped = false;
  HookedFs layer([&](const FsCall& c) -> std::optional<IoError> {
    // The record is put in place before the swap, so failures start only from here; otherwise the
    // save could not write its record at all.
    if (c.op == FsOp::Rename && c.path2 == at("a.md")) swapped = true;
    // The record of the save cannot go: it stays for the opening to settle.
    if (swapped && (c.op == FsOp::Unlink || c.op == FsOp::Rename) && c.path.find("/writes/") != std::string::npos)
      return sys_error(EIO);
    return std::nullopt;
  });
  {
    ScopedFs scoped(&layer);
    auto r = write_guarded(*v, "a.md", "new", content_hash("old"), false);
    ASSERT_TRUE(r.ok()) << r.error().text;
    EXPECT_EQ(r->status, "ok");
  }
  // One record has to be left over, or the opening below would have nothing to settle.
  ASSERT_EQ(list_intents(journal())->size(), 1u);
  // A new state has its own, empty list of own writes, so the outcome has to come from the record
  // and the disk.
  VaultState again;
  auto opened = again.open(root, app);
  ASSERT_TRUE(opened.ok()) << opened.error().text;
  ASSERT_EQ(opened->settled.size(), 1u);
  EXPECT_EQ(opened->settled[0].rel, "a.md");
  EXPECT_EQ(opened->settled[0].outcome, "landed");
  EXPECT_EQ(get(at("a.md")), "new");
  EXPECT_TRUE(list_intents(journal())->empty());
}

// The words stand in the file, yet the answer is an error because the swap may not last. The page
// therefore sends the same words again with the old hash, and that must end in "ok", not in a
// collision with its own text.
TEST_F(GuardedWrite, AFailedFlushOfTheFolderAfterTheSwapIsAnsweredAndTheSameWordsLandNext) {
  put(at("Play/a.md"), "old");
  auto v = open();
  // Fails the flush of the play's folder that follows the swap, or every one of them.
  auto failing_folder_flush = [&](bool after_swap_only) {
    // The flag lives inside the hook and changes between calls, hence mutable; after_swap_only is
    // copied because the hook outlives this call.
    return HookedFs([&, after_swap_only, swapped = false](const FsCall& c) mutable -> std::optional<IoError> {
      if (c.op == FsOp::Rename && c.path2 == at("Play/a.md")) swapped = true;
      if (c.op == FsOp::FsyncDir && c.path == at("Play") && (swapped || !after_swap_only)) {
        // Clearing the flag makes just one flush fail after the swap. In the other mode every
        // flush of the folder fails, swap or not.
        if (after_swap_only) swapped = false;
        return sys_error(EIO);
      }
      return std::nullopt;
    });
  };
  {
    HookedFs layer = failing_folder_flush(true);
    ScopedFs scoped(&layer);
    auto r = write_guarded(*v, "Play/a.md", "new", content_hash("old"), false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(describe_io_error(r.error()), "Input/output error");
  }
  EXPECT_EQ(get(at("Play/a.md")), "new");
  EXPECT_TRUE(list_intents(journal())->empty());
  // The save was answered as failed, but the bytes in the file are still the program's, and the
  // watcher must not report them as a foreign change.
  EXPECT_TRUE(state.own_writes()->match(at("Play/a.md"))->own);  // not heard as someone else's
  // The page kept the words unsaved and writes them again against the bytes it knew.
  {
    // The file already holds "new", but that alone does not earn an "ok": the folder still has to
    // be flushed, and while that fails the error is answered again.
    HookedFs layer = failing_folder_flush(false);
    ScopedFs scoped(&layer);
    auto r = write_guarded(*v, "Play/a.md", "new", content_hash("old"), false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(describe_io_error(r.error()), "Input/output error");
  }
  auto again = write_guarded(*v, "Play/a.md", "new", content_hash("old"), false);
  ASSERT_TRUE(again.ok()) << again.error().text;
  EXPECT_EQ(again->status, "ok");
  EXPECT_EQ(again->hash, content_hash("new"));
  EXPECT_EQ(get(at("Play/a.md")), "new");
  EXPECT_EQ(testing::names_in(at("Play")), std::vector<std::string>{"a.md"});
  // Other words against the same stale bytes are still a collision.
  EXPECT_EQ(write_guarded(*v, "Play/a.md", "other", content_hash("old"), false)->status, "collision");
}

// Required order: record in place, its folder flushed, file swapped, play's folder flushed, record
// gone. A crash between any two of these leaves either a record to recover from or a finished
// save.
TEST_F(GuardedWrite, EverythingIsOnDiskBeforeTheFileChangesAndBeforeTheAnswer) {
  // A kill cannot show a missing flush (the page cache survives it); the order can.
  put(at("Play/a.md"), "old");
  auto v = open();
  std::vector<FsCall> log;
  HookedFs layer([&](const FsCall& c) -> std::optional<IoError> {
    log.push_back(c);
    return std::nullopt;
  });
  {
    ScopedFs scoped(&layer);
    ASSERT_EQ(write_guarded(*v, "Play/a.md", "new", content_hash("old"), false)->status, "ok");
  }
  // Gives the index of the earliest matching call, or -1 when there is none.
  auto first = [&](const std::function<bool(const FsCall&)>& p) {
    for (size_t i = 0; i < log.size(); ++i)
      if (p(log[i])) return static_cast<int>(i);
    return -1;
  };
  int swap = first([&](const FsCall& c) { return c.op == FsOp::Rename && c.path2 == at("Play/a.md"); });
  int record_in_place = first([&](const FsCall& c) {
    return c.op == FsOp::Rename && c.path2.find("/writes/") != std::string::npos;
  });
  int writes_flushed = first([&](const FsCall& c) {
    return c.op == FsOp::FsyncDir && c.path.size() > 7 && c.path.compare(c.path.size() - 7, 7, "/writes") == 0;
  });
  int folder_flushed = first([&](const FsCall& c) { return c.op == FsOp::FsyncDir && c.path == at("Play"); });
  // Keeps the last match. It looks at path, the name being left, so the rename that puts the
  // record in place, with the record as path2, is not mistaken for its removal.
  int record_gone = -1;
  for (size_t i = 0; i < log.size(); ++i)
    if ((log[i].op == FsOp::Rename || log[i].op == FsOp::Unlink) && log[i].path.find("/writes/") != std::string::npos &&
        log[i].path.size() > 5 && log[i].path.compare(log[i].path.size() - 5, 5, ".json") == 0)
      record_gone = static_cast<int>(i);
  int file_flushes = 0;
  for (int i = 0; i < swap; ++i) file_flushes += log[i].op == FsOp::Fsync;
  ASSERT_GE(swap, 0);
  // Asked separately, since a missing record would give -1 and slip through the comparison that
  // follows.
  EXPECT_GE(record_in_place, 0);
  EXPECT_LT(record_in_place, writes_flushed);
  EXPECT_LT(writes_flushed, swap);
  EXPECT_GE(file_flushes, 2);  // the record and the new bytes
  // As the earliest flush of the folder is meant, this also demands that none came before the
  // swap.
  EXPECT_GT(folder_flushed, swap);
  EXPECT_GT(record_gone, folder_flushed);  // the swap is on disk before its record goes
}

// Uses the same fixture for what concerns the open folder as a whole: opening, path checks,
// replacement of the folder and recovery.
class OpenedVault : public ::testing::Test, public testing::VaultFixture {};

// The folder is opened beneath its parent after its identity was taken: one swapped
// for a link in between is refused, and nothing of the link's target is served.
TEST_F(OpenedVault, APlaysFolderSwappedForALinkWhileItOpensIsRefused) {
  const std::string outside = tmp / "outside";
  put(outside + "/secret.md", "not the writer's");
  bool swapped = false;
  HookedFs layer([&](const FsCall& c) -> std::optional<IoError> {
    // Opening the parent is the last moment before the folder is looked up beneath it, so the swap
    // is made here.
    if (!swapped && c.op == FsOp::Open && c.path == tmp.path()) {
      swapped = true;
      std::filesystem::rename(root, tmp / "Moved");
      std::filesystem::create_directory_symlink(outside, root);
    }
    return std::nullopt;
  });
  Result<OpenResult> r = own_error(ErrorKind::Other, "");
  {
    ScopedFs scoped(&layer);
    r = state.open(root, app);
  }
  ASSERT_TRUE(swapped);
  ASSERT_FALSE(r.ok());
  // A failed opening leaves no vault open, so no later command can work on the link's target.
  EXPECT_FALSE(state.current().ok());
  EXPECT_EQ(testing::names_in(outside), std::vector<std::string>{"secret.md"});
}

// The path and contents are the same again, but the folder is another one. Every operation
// compares the folder's identity with the one taken at opening and refuses, so text meant for the
// old folder never lands in the new.
TEST_F(OpenedVault, FolderGoneWhenTheFolderIsReplaced) {
  put(at("a.md"), "x");
  auto v = open();
  // Renaming instead of deleting keeps the old folder alive, so the new one cannot be given the
  // same inode number.
  std::filesystem::rename(root, tmp / "Moved");
  std::filesystem::create_directories(root);
  put(at("a.md"), "x");
  const char* gone = "folder-gone: entity not found";
  EXPECT_EQ(describe_io_error(write_guarded(*v, "a.md", "y", std::nullopt, false).error()), gone);
  EXPECT_EQ(describe_io_error(read_vault_file(*v, "a.md").error()), gone);
  EXPECT_EQ(describe_io_error(list_vault_dir(*v, "").error()), gone);
  EXPECT_EQ(describe_io_error(trash_in_vault(*v, "a.md").error()), gone);
  EXPECT_EQ(describe_io_error(begin_move(*v, "a.md", "b.md", std::nullopt, "p").error()), gone);
  EXPECT_EQ(describe_io_error(finish_move(*v, "ab").error()), gone);
  EXPECT_FALSE(exists_in_vault(*v, "a.md"));
  EXPECT_EQ(get(at("a.md")), "x");
}

// A temporary goes only if it has a temporary's name, is empty, and is older than
// kStrayTemporaryAgeMs. Each kept entry breaks one of these conditions or more.
TEST_F(OpenedVault, OpeningRemovesEmptyTemporariesOfKilledSavesAndNothingElse) {
  namespace fsys = std::filesystem;
  // Five minutes is 300,000 ms, well beyond the limit of 60,000 ms.
  const auto old = fsys::file_time_type::clock::now() - std::chrono::minutes(5);
  struct Left {
    std::string rel, bytes;
    bool aged, gone;
  };
  const Left cases[] = {
      {"Play/.Act.fountain.1a2b3c.tmp", "", true, true},
      {"Play/Deep/.Notes.md.9f.tmp", "", true, true},
      {"Play/.Fresh.md.77.tmp", "", false, false},          // a save running elsewhere may be filling it
      {"Play/.Words.md.88.tmp", "words", true, false},      // bytes: never a stray's
      {"Play/.hidden.tmp", "", true, false},                // not a temporary's name
      {"Play/Act.fountain", "", true, false},
  };
  for (const auto& c : cases) {
    put(at(c.rel), c.bytes);
    if (c.aged) fsys::last_write_time(at(c.rel), old);
  }
  ASSERT_TRUE(open());
  for (const auto& c : cases) EXPECT_EQ(fsys::exists(at(c.rel)), !c.gone) << c.rel;
}

// A missing path and a plain file answer the same words. After these failures the same state can
// still open a proper folder and reports its root and identity.
TEST_F(OpenedVault, NothingOpenAndNotAFolder) {
  EXPECT_EQ(state.current().error().text, "no vault is open");
  put(tmp / "file", "x");
  auto r = state.open(tmp / "file", app);
  EXPECT_EQ(r.error().text, "vault folder does not exist");
  EXPECT_EQ(r.error().kind, ErrorKind::NotFound);
  EXPECT_EQ(state.open(tmp / "nothing", app).error().text, "vault folder does not exist");
  auto ok = state.open(root, app);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->identity, identity_text(*file_identity(root)));
  EXPECT_EQ(ok->root, root);
}

// A VaultRef taken earlier goes on pointing at its own folder when the state opens another, so a
// command under way finishes where it began.
TEST_F(OpenedVault, ACommandKeepsTheVaultItTook) {
  auto first = open();
  std::string other = tmp / "Other";
  std::filesystem::create_directories(other);
  ASSERT_TRUE(state.open(other, app).ok());
  ASSERT_EQ(write_guarded(*first, "a.md", "x", "", false)->status, "ok");
  EXPECT_EQ(get(at("a.md")), "x");
  EXPECT_FALSE(testing::exists(other + "/a.md"));
}

// Runs each path through writing, reading, listing, trashing and moving, and compares a snapshot
// of both folders before and after. Climbing, absolute and foreign-style paths, null characters,
// links and overlong names must all be refused.
TEST_F(OpenedVault, HostilePathsAreRefusedAndTouchNothing) {
  std::string outside = tmp / "outside";
  std::filesystem::create_directories(outside);
  put(outside + "/secret.md", "keep");
  put(at("Play/a.md"), "inside");
  std::filesystem::create_directory_symlink(outside, at("Play/out"));
  // This link stays inside the vault and is refused all the same: no link is followed, wherever it
  // leads.
  std::filesystem::create_directory_symlink(at("Play"), at("mid"));
  std::filesystem::create_symlink(outside + "/secret.md", at("Play/leaf.md"));
  auto v = open();
  const std::string escape = "path escapes the vault";
  const std::string link = "path goes through a symbolic link, which the vault does not follow";
  // "Play/a.md/.." would stay inside by plain arithmetic and still counts as an escape. The entry
  // with a null character gives its length, since a string built from the bare literal would stop
  // at the null.
  struct Case {
    std::string rel;
    std::string write, read;  // the words each operation answers
  } cases[] = {
      {"..", escape, escape},
      {"../outside/secret.md", escape, escape},
      {"Play/../../outside/secret.md", escape, escape},
      {"Play/a.md/..", escape, escape},
      {"Play\\..\\..\\outside\\secret.md", escape, escape},
      {"/etc/passwd", escape, escape},
      {outside + "/secret.md", escape, escape},
      {"\\\\server\\share\\a.md", escape, escape},
      {"C:\\Plays\\a.md", escape, escape},
      {std::string("Play/a.md\0/../../outside/secret.md", 35), "a path contains a null character",
       "a path contains a null character"},
      {"Play/out/secret.md", link, link},
      {"mid/a.md", link, link},
      {"Play/leaf.md", link, link},
      {"Play/" + std::string(300, 'n') + ".md", "invalid filename", "invalid filename"},
      {"", "is a directory", "This document is not a regular file."},
      {".", "is a directory", "This document is not a regular file."},
  };
  // Lists each path, with the bytes of regular files. Links are listed but not read, and sorting
  // is needed because the iteration order of a folder is unspecified.
  auto snapshot = [&] {
    std::vector<std::string> all;
    for (const std::string& top : {root, outside})
      for (auto& e : std::filesystem::recursive_directory_iterator(top))
      all.push_back(e.path().string() + (e.is_regular_file() && !e.is_symlink() ? "=" + get(e.path()) : ""));
    std::sort(all.begin(), all.end());
    return all;
  };
  // Counts requests without moving anything, so a path that slipped through shows as a call and
  // the test never reaches the real Trash.
  struct NoTrash : TrashFacility {
    int calls = 0;
    Result<std::monostate> trash(const std::string& p) override {
      if (!testing::exists(p)) return own_error(ErrorKind::NotFound, "No such file or directory");
      ++calls;
      return std::monostate{};
    }
  } trash;
  set_trash_facility(&trash);
  auto before = snapshot();
  for (const auto& c : cases) {
    auto w = write_guarded(*v, c.rel, "evil", std::nullopt, false);
    ASSERT_FALSE(w.ok()) << c.rel;
    EXPECT_EQ(describe_io_error(w.error()), c.write) << c.rel;
    // Asking for a new file may be answered by a refusal or by a collision; what counts is that it
    // never lands.
    auto created = write_guarded(*v, c.rel, "evil", "", false);
    EXPECT_TRUE(!created.ok() || created->status != "ok") << c.rel;
    auto r = read_vault_file(*v, c.rel);
    ASSERT_FALSE(r.ok()) << c.rel;
    EXPECT_EQ(describe_io_error(r.error()), c.read) << c.rel;
    // The empty path and "." name the root itself, which does exist and can be listed, so these
    // two checks leave them out.
    if (c.write != "is a directory") {
      EXPECT_FALSE(exists_in_vault(*v, c.rel)) << c.rel;
      EXPECT_FALSE(list_vault_dir(*v, c.rel).ok()) << c.rel;
    }
    auto trashed = trash_in_vault(*v, c.rel);
    EXPECT_FALSE(trashed.ok()) << c.rel;
    // The path is tried as the source and then as the destination, since each end of a move needs
    // its own check.
    auto moved = begin_move(*v, c.rel, "Play/moved.md", std::nullopt, "p");
    EXPECT_FALSE(moved.ok()) << c.rel;
    auto moved_to = begin_move(*v, "Play/a.md", c.rel, std::nullopt, "p");
    EXPECT_FALSE(moved_to.ok()) << c.rel;
  }
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(trash.calls, 0);
  set_trash_facility(nullptr);
  EXPECT_EQ(describe_io_error(trash_in_vault(*v, "").error()),
            "The open folder itself cannot be moved to the Trash.");
}

// Recovery tells the two crashes apart by identity. For a.md the recorded identity belongs to the
// temporary, so the swap never happened; for b.md it belongs to the file itself, so it did.
TEST_F(OpenedVault, RecoverySettlesWhatACrashLeft) {
  put(at("a.md"), "old");
  put(at("b.md"), "new");
  auto v = open();
  std::string j = journal();
  // a.md: the temporary holds the complete new words; the replace never happened.
  put(at(".a.md.1.tmp"), "words");
  // The words were complete but never reached the file, so they become a saved copy and a.md keeps
  // "old".
  Intent a{"100", "a.md", ".a.md.1.tmp", *file_identity(at(".a.md.1.tmp")), content_hash("old"),
           content_hash("words"), 1234};
  // b.md: replaced, the displaced bytes are the ones checked against.
  put(at(".b.md.2.tmp"), "b-old");
  // The displaced "b-old" matches the baseline hash, so it holds nothing unknown and its temporary
  // can go without a copy.
  Intent b{"200", "b.md", ".b.md.2.tmp", *file_identity(at("b.md")), content_hash("b-old"),
           content_hash("new"), 99};
  for (const auto& in : {a, b})
    ASSERT_TRUE(write_journal_record(*intent_record_path(j, in.id), encode_intent(in)).ok());
  v = open();
  EXPECT_EQ(get(at("a.md")), "old");
  EXPECT_EQ(get(at("b.md")), "new");
  auto copies = *saved_copies(j);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].rel, "a.md");
  // The copy carries the time of the save from the record, not the time of the recovery.
  EXPECT_EQ(copies[0].created_ms, 1234u);
  EXPECT_EQ(*read_saved_copy(j, copies[0].id), "words");
  EXPECT_TRUE(list_intents(j)->empty());
  EXPECT_EQ(testing::names_in(root), (std::vector<std::string>{"a.md", "b.md"}));
  EXPECT_EQ(write_guarded(*v, "a.md", "next", content_hash("old"), false)->status, "ok");
}

// A record whose file is locked may belong to a save still running in another process. The opening
// succeeds but leaves the record and its temporary alone; once the lock is free, the next opening
// settles them.
TEST_F(OpenedVault, RecoveryLeavesARecordAnotherProcessIsWriting) {
  put(at("a.md"), "old");
  open();
  std::string j = journal();
  put(at(".a.md.1.tmp"), "words");
  Intent a{"100", "a.md", ".a.md.1.tmp", *file_identity(at(".a.md.1.tmp")), content_hash("old"),
           content_hash("words"), 1};
  ASSERT_TRUE(write_journal_record(*intent_record_path(j, a.id), encode_intent(a)).ok());
  {
    auto held = take_write_lock(j, "a.md");
    ASSERT_TRUE(state.open(root, app).ok());
    EXPECT_EQ(list_intents(j)->size(), 1u);
    EXPECT_TRUE(testing::exists(at(".a.md.1.tmp")));
  }
  ASSERT_TRUE(state.open(root, app).ok());
  EXPECT_TRUE(list_intents(j)->empty());
}

// One broken record must not keep a writer out of the folder. It is renamed out of the way and
// named in set_aside, once.
TEST_F(OpenedVault, ADamagedRecordIsSetAsideAndTheFolderOpensSayingSo) {
  open();
  std::string j = journal();
  // Three kinds of damage: cut off in the middle, nothing but blanks, and well-formed but lacking
  // the other fields.
  put(j + "/writes/abc.json", "{\"id\":\"abc\"");
  put(j + "/moves/31.json", std::string(131073, ' '));
  put(j + "/moves/32.json", "{\"id\":\"32\"}");
  // The first opening reports all three; the second reports none, as the records no longer bear a
  // name that is read.
  for (int round = 0; round < 2; ++round) {
    auto r = state.open(root, app);
    ASSERT_TRUE(r.ok()) << r.error().text;
    auto said = round == 0 ? std::vector<std::string>{"moves/31.json", "moves/32.json", "writes/abc.json"}
                           : std::vector<std::string>{};
    auto got = r->set_aside;
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, said);
  }
  // Nothing is lost: the damaged bytes stay beside, under a name no reader takes.
  EXPECT_EQ(testing::get(j + "/writes/abc.json.unreadable"), "{\"id\":\"abc\"");
  EXPECT_TRUE(testing::exists(j + "/moves/31.json.unreadable"));
}

// An unfinished move is handed back to the caller to complete, while an unfinished save is settled
// on the spot. Neither may prevent the other or the opening.
TEST_F(OpenedVault, AnUnfinishedMoveAndAnUnfinishedSaveOfAnotherFileStillOpen) {
  put(at("Play/Play.vorlandine"), "{}");
  put(at("Play/old.md"), "scene");
  put(at("Play/notes.md"), "old");
  auto v = open();
  // The move is begun and deliberately not finished, so its record, with the payload, stays in the
  // journal.
  auto move = begin_move(*v, "Play/old.md", "Play/new.md", "Play/Play.vorlandine", "relocation");
  ASSERT_TRUE(move.ok()) << move.error().text;
  // Another file's save was cut short after filling its temporary.
  std::string j = journal();
  put(at("Play/.notes.md.9.tmp"), "typed");
  Intent s{"300", "Play/notes.md", "Play/.notes.md.9.tmp", *file_identity(at("Play/.notes.md.9.tmp")),
           content_hash("old"), content_hash("typed"), 5};
  ASSERT_TRUE(write_journal_record(*intent_record_path(j, s.id), encode_intent(s)).ok());

  v.reset();  // the move journal's hold goes with the last reference to the vault
  auto opened = state.open(root, app);
  ASSERT_TRUE(opened.ok()) << opened.error().text;
  ASSERT_EQ(opened->moves.size(), 1u);
  // The payload comes back unchanged, which lets the caller take up the move where it stopped.
  EXPECT_EQ(opened->moves[0].payload, "relocation");
  EXPECT_TRUE(list_intents(j)->empty());
  auto copies = *saved_copies(j);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(*read_saved_copy(j, copies[0].id), "typed");
  EXPECT_EQ(get(at("Play/notes.md")), "old");
  EXPECT_EQ(get(at("Play/new.md")), "scene");

  v = *state.current();
  EXPECT_EQ(write_guarded(*v, "Play/notes.md", "x", std::nullopt, false).error().text,
            "A file move has not finished. Reopen the play to finish it before saving.");
  // The manifest named in the move may still be written, because finishing the move requires
  // updating it; other files wait until finish_move has run.
  EXPECT_EQ(write_guarded(*v, "Play/Play.vorlandine", "{\"moved\":1}", std::nullopt, false)->status, "ok");
  ASSERT_TRUE(finish_move(*v, opened->moves[0].id).ok());
  EXPECT_EQ(write_guarded(*v, "Play/notes.md", "x", std::nullopt, false)->status, "ok");
}

}  // namespace
}  // namespace vorlandine::vault

namespace vorlandine::vault {
namespace {

// An absolute XDG_DATA_HOME wins; a relative one is ignored like a missing one, and the path falls
// back to .local/share in the home folder.
TEST(AppData, UnderTheDataHomeElseTheHomeFolder) {
  // Copied into strings because later setenv calls may invalidate what getenv returned; the test
  // for null comes first, since a string cannot be built from a null pointer.
  std::string saved_data = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", "/home/writer", 1);
  ::setenv("XDG_DATA_HOME", "/data/home", 1);
  EXPECT_EQ(app_data_dir(), "/data/home/org.kestry.vorlandine");
  ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
  EXPECT_EQ(app_data_dir(), "/home/writer/.local/share/org.kestry.vorlandine");
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(app_data_dir(), "/home/writer/.local/share/org.kestry.vorlandine");
  ::setenv("HOME", saved_home.c_str(), 1);
  // If the variable was not set at the start, it stays unset, as the unsetenv above left it.
  if (!saved_data.empty()) ::setenv("XDG_DATA_HOME", saved_data.c_str(), 1);
}

}  // namespace
}  // namespace vorlandine::vault
