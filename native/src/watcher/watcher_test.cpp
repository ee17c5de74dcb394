/*
 * Runs the watcher against real temporary folders in two ways. The fixture tests call
 * WatcherLoop::turn() by hand: start() joins the loop to a scripted notifier, a reader that can
 * refuse files and one shared clock, script.waits supplies what the notifier says, and take()
 * drains what the loop emitted. That clock moves when a test adds to it or a fake waits or sleeps,
 * so half an hour of retries costs no real time. The FolderWatcher tests use inotify and real
 * threads instead, and wait on condition variables or futures with a limit of ten seconds.
 */
#include "watcher/watcher.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>

#include "vault/core.hpp"

namespace vorlandine::watcher {
namespace {

namespace fsys = std::filesystem;
using platform::NotifyKind;
using platform::NotifyWait;

struct Folder {
  fsys::path root;
  Folder() {
    // mkdtemp writes the chosen name over the X's in place, so it needs this writable string.
    std::string t = (fsys::temp_directory_path() / "watch-test-XXXXXX").string();
    root = ::mkdtemp(t.data());
    // Resolves links in the temporary directory's own path, so the paths built by path() start
    // with the real root.
    root = fsys::canonical(root);
  }
  ~Folder() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fsys::remove_all(root, ec);
  }
  std::string path(const std::string& rel) const { return (root / rel).string(); }
  void write(const std::string& rel, const std::string& text) const {
    fsys::create_directories((root / rel).parent_path());
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before the next turn reads it. A second write to the same name replaces the old text.
    std::ofstream(root / rel, std::ios::binary) << text;
  }
};

struct Clock {
  std::int64_t ms = 1'000'000;
};

// The file layer, with a clock that moves when the watcher pauses and files that refuse to be read.
struct TestReader : WatchReader {
  // Held by reference: the fixture declares clock before reader, so the clock is there first and
  // goes last.
  Clock& clock;
  std::set<std::string> unreadable;
  int sleeps = 0;
  explicit TestReader(Clock& c) : clock(c) {}
  Result<std::string> hash(const std::string& path) override {
    // Matches the full path string, so tests must insert folder.path(rel), not the relative name.
    if (unreadable.count(path)) return own_error(ErrorKind::ResourceBusy, "held");
    return WatchReader::hash(path);
  }
  void sleep_ms(int ms) override {
    // Counted so a test can tell one shared round of pauses from a pause for each file.
    ++sleeps;
    clock.ms += ms;
  }
};

// Outlives the notifiers, which the loop drops on failure and makes anew: waits not yet taken, the
// refusal flag and the counters carry over to the next one.
struct Script {
  std::deque<NotifyWait> waits;
  bool refuse_watch = false;
  int made = 0;
  std::int64_t made_at = 0;
};

struct TestNotifier : platform::TreeNotifier {
  Script& script;
  Clock& clock;
  TestNotifier(Script& s, Clock& c) : script(s), clock(c) {}
  Status watch(const std::string&) override {
    // StorageFull is the error the loop takes as the system's limit on watches, which leads to
    // kLimitDetail and the longer retries.
    if (script.refuse_watch) return own_error(ErrorKind::StorageFull, "no more watches");
    return ok_status();
  }
  NotifyWait wait(int timeout_ms) override {
    // An empty queue behaves like a wait that ran its full time: the clock moves by the timeout
    // and nothing is told. A scripted wait returns at once and leaves the clock alone, which is
    // what lets tests check exact times.
    if (script.waits.empty()) {
      clock.ms += timeout_ms;
      return {};
    }
    auto w = script.waits.front();
    script.waits.pop_front();
    return w;
  }
};

NotifyWait paths(NotifyKind kind, std::vector<std::string> p) {
  NotifyWait w;
  w.what = NotifyWait::What::Paths;
  w.note = {kind, std::move(p)};
  return w;
}
NotifyWait lost() {
  NotifyWait w;
  w.what = NotifyWait::What::Lost;
  return w;
}

struct Event {
  std::string name;
  Json payload;
};

// Member order matters: loop comes last and so is destroyed before the handle, reader, script and
// clock it refers to. The handle's run() is not called here, so there is no thread and the members
// need no lock.
struct WatcherLoopTest : ::testing::Test {
  Folder folder;
  Clock clock;
  TestReader reader{clock};
  Script script;
  std::shared_ptr<vault::OwnWrites> ring = std::make_shared<vault::OwnWrites>();
  std::vector<Event> events;
  bool deliver_health = true;
  std::unique_ptr<WatcherHandle> handle;
  std::unique_ptr<WatcherLoop> loop;

  void start() {
    Emit emit = [this](std::string_view name, const Json& payload) {
      // A refused health event is not recorded either, so take() shows what reached the page, not
      // what was tried.
      if (!deliver_health && name == kWatcherHealth) return false;
      events.push_back({std::string(name), payload});
      return true;
    };
    handle = std::make_unique<WatcherHandle>(folder.root.string(), emit);
    WatcherOptions o;
    // The second member lists folders left out of the watch; files under appdata must not be
    // reported.
    o.scope = {folder.root.string(), {folder.path("appdata")}};
    o.own_writes = ring;
    o.emit = emit;
    o.reader = &reader;
    o.now_ms = [this] { return clock.ms; };
    o.notifier = [this]() -> std::unique_ptr<platform::TreeNotifier> {
      // Counted before watch() is called, so a try that is then refused counts as well.
      ++script.made;
      script.made_at = clock.ms;
      return std::make_unique<TestNotifier>(script, clock);
    };
    loop = std::make_unique<WatcherLoop>(std::move(o), *handle);
  }
  void turns(int n = 1) {
    // The assertion expects the loop to go on. A test that stops the loop must call loop->turn()
    // itself.
    for (int i = 0; i < n; ++i) ASSERT_TRUE(loop->turn());
  }
  // "changed <rel> <hash?>", "removed <rel>", "conflict <rel>", "health <status>"
  std::vector<std::string> take() {
    // Keeps the order of emission, then empties the list, so each call shows what came since the
    // last one. A null hash is how the payload says a file was removed.
    std::vector<std::string> out;
    for (auto& e : events) {
      if (e.name == kWatcherHealth) out.push_back("health " + e.payload["status"].get<std::string>());
      else if (e.name == kConflictCopy) out.push_back("conflict " + e.payload["relPath"].get<std::string>());
      else if (e.payload["hash"].is_null()) out.push_back("removed " + e.payload["relPath"].get<std::string>());
      else out.push_back("changed " + e.payload["relPath"].get<std::string>());
    }
    events.clear();
    return out;
  }
  std::string hash_of(const std::string& text) { return vault::content_hash(text); }
};

using Lines = std::vector<std::string>;

TEST_F(WatcherLoopTest, TheFirstScanReportsEveryFileOnceAndSkipsWhatIsNeverReported) {
  folder.write("A.fountain", "one");
  folder.write("a.fountain", "two");  // another file on this system, not the same one
  folder.write("Scenes/One.md", "three");
  folder.write(".stversions/Old.md", "x");
  folder.write("Sub/.stfolder/x.md", "x");
  folder.write(".One.md.a1b2c3.tmp", "x");
  folder.write("appdata/settings.json", "{}");
  folder.write("Play.sync-conflict-20240101-120000-ABCDEFG.fountain", "x");
  fsys::create_symlink("/etc/hostname", folder.root / "link.md");
  // A pipe with no writer: opening it to read would block, so the scan has to pass it over by its
  // type.
  ASSERT_EQ(::mkfifo(folder.path("pipe.md").c_str(), 0600), 0);
  start();
  turns();
  auto got = take();
  // Directory order is not fixed, so the lines are sorted; capitals sort before small letters,
  // hence "A.fountain", "Scenes", then "a.fountain".
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (Lines{"changed A.fountain", "changed Scenes/One.md", "changed a.fountain",
                        "conflict Play.sync-conflict-20240101-120000-ABCDEFG.fountain", "health watching"}));
  EXPECT_EQ(events.size(), 0u);

  // Nothing changed: the next scan is quiet, but a conflict copy is told again.
  clock.ms += kScanEveryMs;
  turns();
  EXPECT_EQ(take(), (Lines{"conflict Play.sync-conflict-20240101-120000-ABCDEFG.fountain"}));
}

TEST_F(WatcherLoopTest, OwnWritesAndRepeatedNotificationsStayQuiet) {
  folder.write("One.fountain", "old");
  start();
  turns();
  take();
  folder.write("One.fountain", "mine");
  // Noting after the write is early enough here, because no turn runs in between. The note holds
  // for this path with this hash: "theirs" below has the same path but another hash, and is
  // reported.
  auto ticket = ring->note(folder.path("One.fountain"), hash_of("mine"));
  (void)ticket;
  script.waits.push_back(paths(NotifyKind::Modify, {folder.path("One.fountain")}));
  script.waits.push_back(paths(NotifyKind::Modify, {folder.path("One.fountain")}));
  turns(2);
  EXPECT_EQ(take(), Lines{});

  folder.write("One.fountain", "theirs");
  script.waits.push_back(paths(NotifyKind::Modify, {folder.path("One.fountain")}));
  turns();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload["hash"], hash_of("theirs"));
  EXPECT_EQ(events[0].payload["root"], folder.root.string());
}

TEST_F(WatcherLoopTest, ARenameGivesTheOldPathRemovedAndTheNewOneChanged) {
  folder.write("a.fountain", "words");
  start();
  turns();
  take();
  fsys::rename(folder.root / "a.fountain", folder.root / "b.fountain");
  // The notification names the old path alone, so b.fountain can be found only by the full scan.
  script.waits.push_back(paths(NotifyKind::ModifyRename, {folder.path("a.fountain")}));
  turns(2);  // the notification, then the full scan it made due
  EXPECT_EQ(take(), (Lines{"changed b.fountain", "removed a.fountain"}));
}

TEST_F(WatcherLoopTest, ARemovalWaitsOutAReplacementWithoutStallingTheLoop) {
  folder.write("gone.md", "x");
  folder.write("replaced.md", "old");
  start();
  turns();
  take();
  fsys::remove(folder.root / "gone.md");
  fsys::remove(folder.root / "replaced.md");
  script.waits.push_back(paths(NotifyKind::RemoveFile, {folder.path("gone.md")}));
  script.waits.push_back(paths(NotifyKind::RemoveFile, {folder.path("replaced.md")}));
  turns(2);
  EXPECT_EQ(take(), Lines{});  // asked again later, not waited for here
  // No notification is scripted for the new file. It is found when the removal's time runs out and
  // the path is looked at once more, which turns a removal into a change.
  folder.write("replaced.md", "new");
  while (clock.ms < 1'000'000 + 1000) turns();
  EXPECT_EQ(take(), (Lines{"removed gone.md", "changed replaced.md"}));
}

TEST_F(WatcherLoopTest, AThousandRemovalsSettleInOneRoundOfRetries) {
  for (int i = 0; i < 1000; ++i) folder.write("many/" + std::to_string(i) + ".md", "x");
  start();
  turns();
  take();
  fsys::remove_all(folder.root / "many");
  // The first scan's pauses are not part of the count.
  reader.sleeps = 0;
  clock.ms += kScanEveryMs;
  turns();
  EXPECT_EQ(take().size(), 1000u);
  // All missing files share the same pauses. Pausing for each file in turn would give at least
  // 1000 sleeps and hold up the loop.
  EXPECT_LE(reader.sleeps, kMetadataAttempts);
}

TEST_F(WatcherLoopTest, AFileThatBecameAFolderIsRemovedAndTheWatchGoesOn) {
  folder.write("Notes.md", "x");
  start();
  turns();
  take();
  fsys::remove(folder.root / "Notes.md");
  // write() creates the parent directories, so Notes.md is now a folder with a file inside.
  folder.write("Notes.md/inside.md", "y");
  clock.ms += kScanEveryMs;
  turns();
  EXPECT_EQ(take(), (Lines{"changed Notes.md/inside.md", "removed Notes.md"}));
  EXPECT_EQ(handle->health().status, "watching");
}

TEST_F(WatcherLoopTest, AnUnreadableFileIsLookedAtAgainSoonWithoutLosingTheWatch) {
  folder.write("held.fountain", "x");
  folder.write("free.fountain", "y");
  reader.unreadable.insert(folder.path("held.fountain"));
  start();
  turns();
  // One refused file neither stops the scan nor turns the health to unavailable.
  EXPECT_EQ(take(), (Lines{"changed free.fountain", "health watching"}));
  reader.unreadable.clear();
  // Two seconds, not the thirty of a normal scan: an unread file brings the next look forward.
  clock.ms += kRetryMs;
  turns();
  EXPECT_EQ(take(), (Lines{"changed held.fountain"}));
}

TEST_F(WatcherLoopTest, FailuresRestartAfterExactlyTwoSecondsEveryTime) {
  folder.write("x.md", "x");
  start();
  turns();
  take();
  for (int round = 0; round < 3; ++round) {
    script.waits.push_back(lost());
    // Read before the turn. The scripted loss takes no time, so this is the exact moment of
    // failure.
    const auto failed_at = clock.ms;
    turns();
    EXPECT_EQ(take(), Lines{"health unavailable"});
    EXPECT_FALSE(loop->has_notifier());
    while (!loop->has_notifier()) turns();
    EXPECT_EQ(script.made_at - failed_at, kRetryMs) << round;
    // x.md is not told again: the snapshot survives the restart, and the file still matches it.
    EXPECT_EQ(take(), (Lines{"health restarting", "health watching"}));
  }
  // From here a new notifier can be made but its watch is refused.
  script.refuse_watch = true;
  script.waits.push_back(lost());
  // This turn gives one event, "unavailable". Since take() empties the list at every check, the
  // loop below ends only when a single turn emits two.
  turns(1);
  while (take().size() < 2) turns();  // "restarting", then the refused watch
  EXPECT_EQ(handle->health().status, "unavailable");
}

TEST_F(WatcherLoopTest, AHealthReportThatWasNotDeliveredIsToldAgain) {
  folder.write("x.md", "x");
  deliver_health = false;
  start();
  turns();
  // The file is reported although the health event was refused; the two do not depend on each
  // other.
  EXPECT_EQ(take(), Lines{"changed x.md"});
  // The record must not say "watching" while the page has not been told so.
  EXPECT_EQ(handle->health().status, "unavailable");
  deliver_health = true;
  clock.ms += kScanEveryMs;
  turns();
  EXPECT_EQ(take(), (Lines{"health watching"}));
}

TEST_F(WatcherLoopTest, TheStopFlagEndsTheLoop) {
  start();
  turns();
  handle->stop();
  EXPECT_FALSE(loop->turn());
  // Empty because this folder never held a file, not because the stop cleared it.
  EXPECT_TRUE(loop->snapshot().empty());
}

TEST_F(WatcherLoopTest, APlaysFolderSwappedForALinkIsReportedGoneAndNothingOutsideIsTold) {
  folder.write("Play/Script.fountain", "ours");
  Folder outside;
  outside.write("Play/Script.fountain", "theirs");
  outside.write("Secret.md", "not ours");
  start();
  turns();
  take();
  // A sibling name on the same file system, so the rename keeps the folder's identity and it can
  // be recognised when it comes back.
  const fsys::path aside = folder.root.string() + ".aside";
  fsys::rename(folder.root, aside);
  fsys::create_directory_symlink(outside.root, folder.root);
  // Both roads: a notification naming a path through the link, and the full scan.
  script.waits.push_back(paths(NotifyKind::Modify, {folder.path("Secret.md")}));
  turns();
  clock.ms += kScanEveryMs;
  turns(3);
  auto lines = take();
  // One report for the whole absence, however many turns pass, and no line for Secret.md or the
  // other script.
  EXPECT_EQ(lines, Lines{"health unavailable"});
  EXPECT_EQ(handle->health().detail, kGoneDetail);
  // Drops the scripted notification in case no notifier took it while the folder was gone.
  script.waits.clear();
  // The same folder back at its name: watched again, quietly.
  fsys::remove(folder.root);
  fsys::rename(aside, folder.root);
  clock.ms += kScanEveryMs;
  turns(2);
  // Script.fountain is not reported, since it is unchanged from the snapshot taken before the
  // swap.
  EXPECT_EQ(take(), (Lines{"health restarting", "health watching"}));
  EXPECT_EQ(handle->health().detail, "");
}

TEST_F(WatcherLoopTest, PastTheWatchLimitItBacksOffSaysSoAndStillFindsChangesByScanning) {
  folder.write("x.md", "x");
  script.refuse_watch = true;
  start();
  turns(2);
  // The refusal is told first; the scan then works without a notifier.
  EXPECT_EQ(take(), (Lines{"health unavailable", "changed x.md"}));
  EXPECT_EQ(handle->health().detail, kLimitDetail);
  const auto began = clock.ms;
  folder.write("y.md", "y");
  bool heard = false;
  // The waits add up: tries fall near minutes 0, 1, 3, 7 and 15, and the next near 25 is outside
  // the window. That makes five, one below the bound.
  while (clock.ms - began < 20 * 60 * 1000) {
    turns();
    // take() empties the list, so the flag has to hold on to a sighting from an earlier turn.
    for (auto& line : take()) heard = heard || line == "changed y.md";
  }
  EXPECT_TRUE(heard);
  // 20 minutes: 1 + tries after 1, 2, 4 and 8 minutes (then every 10), not one every 2 s.
  EXPECT_LE(script.made, 6);
  script.refuse_watch = false;
  while (!loop->has_notifier()) turns();
  turns();
  EXPECT_EQ(handle->health().status, "watching");
  EXPECT_EQ(handle->health().detail, "");
}

TEST(FolderWatcher, ItsThreadHasAnAlternateSignalStack) {
  Folder folder;
  std::mutex mu;
  std::condition_variable cv;
  std::optional<bool> on_own_stack;
  WatcherOptions o;
  o.scope = {folder.root.string(), {}};
  o.emit = [](std::string_view, const Json&) { return true; };
  // The watcher calls this factory on its own thread, which makes it the place to ask about that
  // thread's signal stack.
  o.notifier = [&]() -> std::unique_ptr<platform::TreeNotifier> {
    stack_t current{};
    // With a null first argument sigaltstack changes nothing and just reports; SS_DISABLE means no
    // alternate stack is set.
    bool has = ::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE);
    std::lock_guard lk(mu);
    if (!on_own_stack) on_own_stack = has;
    cv.notify_all();
    return platform::make_inotify_notifier();
  };
  // Declared after mu and cv but before lk. On exit the lock is released first, then the handle
  // goes, then the mutex and condition the factory uses.
  auto handle = start_vault_watcher(std::move(o));
  std::unique_lock lk(mu);
  ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(10), [&] { return on_own_stack.has_value(); }));
  EXPECT_TRUE(*on_own_stack);
}

// The real thread on a real folder through inotify.
struct Collected {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Event> events;
  bool wait_for(const std::function<bool(const std::vector<Event>&)>& done) {
    std::unique_lock lk(mu);
    // The condition is tested before the first wait, so an event that came before the call counts
    // too. It runs with mu held and must not lock it again.
    return cv.wait_for(lk, std::chrono::seconds(10), [&] { return done(events); });
  }
};

bool has(const std::vector<Event>& es, const std::string& rel, bool removed) {
  for (auto& e : es)
    if (e.name == kExternalChange && e.payload["relPath"] == rel && e.payload["hash"].is_null() == removed) return true;
  return false;
}

TEST(FolderWatcher, SeesCreationsChangesRenamesAndRemovedFoldersInARealFolder) {
  Folder folder;
  folder.write("Scenes/One.md", "one");
  // Shared with the emit callback, so the list lives as long as the watcher's copy of that
  // callback.
  auto collected = std::make_shared<Collected>();
  WatcherOptions o;
  o.scope = {folder.root.string(), {}};
  o.emit = [collected](std::string_view name, const Json& payload) {
    std::lock_guard lk(collected->mu);
    collected->events.push_back({std::string(name), payload});
    collected->cv.notify_all();
    return true;
  };
  auto handle = start_vault_watcher(o);
  ASSERT_TRUE(collected->wait_for([](auto& es) { return has(es, "Scenes/One.md", false); }));
  // Asks the handle, not the events, but is tested again only when an event wakes the wait or the
  // time runs out.
  ASSERT_TRUE(collected->wait_for([&](auto&) { return handle->health().status == "watching"; }));

  folder.write("New.fountain", "made");
  ASSERT_TRUE(collected->wait_for([](auto& es) { return has(es, "New.fountain", false); }));
  std::ofstream(folder.root / "New.fountain", std::ios::app) << "\nmore";
  const std::string grown = vault::content_hash("made\nmore");
  // Waits for the hash of the finished text, because a half-written state may be reported first.
  // value() gives "" for a payload without a relPath.
  ASSERT_TRUE(collected->wait_for([&](auto& es) {
    for (auto& e : es)
      if (e.payload.value("relPath", "") == "New.fountain" && e.payload["hash"] == grown) return true;
    return false;
  }));
  fsys::rename(folder.root / "New.fountain", folder.root / "Renamed.fountain");
  ASSERT_TRUE(collected->wait_for(
      [](auto& es) { return has(es, "New.fountain", true) && has(es, "Renamed.fountain", false); }));
  fsys::create_directories(folder.root / "Later");
  // Written right after its folder appears, perhaps before inotify has a watch on that folder; it
  // must be found all the same.
  folder.write("Later/Two.md", "two");
  ASSERT_TRUE(collected->wait_for([](auto& es) { return has(es, "Later/Two.md", false); }));
  fsys::remove_all(folder.root / "Scenes");
  ASSERT_TRUE(collected->wait_for([](auto& es) { return has(es, "Scenes/One.md", true); }));

  auto stopping = std::chrono::steady_clock::now();
  handle.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::milliseconds(1000));
}

TEST(FolderWatcher, TheSystemSourceSaysWhenNotificationsWereLost) {
  Folder folder;
  // Both files exist before the watch starts, so their creation takes no room in the queue.
  folder.write("a", "");
  folder.write("b", "");
  auto source = platform::make_inotify_notifier();
  ASSERT_TRUE(source->watch(folder.root.string()).ok());
  int queued = 0;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
  ASSERT_GT(queued, 0);
  // inotify merges an event with an identical one just before it, so the appends alternate between
  // two files. With a limit of 16384 this makes 16385 appends, enough to overflow.
  for (int i = 0; i <= queued; ++i) std::ofstream(folder.root / (i % 2 ? "a" : "b"), std::ios::app) << "x";
  bool saw_lost = false;
  for (int i = 0; i < 200000 && !saw_lost; ++i) {
    auto w = source->wait(0);
    if (w.what == NotifyWait::What::Lost) saw_lost = true;
    // With a timeout of 0, Nothing means the queue is drained and no loss was told.
    if (w.what == NotifyWait::What::Nothing) break;
  }
  EXPECT_TRUE(saw_lost);
}

// A stop ends the thread's wait at once: a folder opened next waits for no wait's end.
TEST(FolderWatcher, TheSystemSourceEndsAWaitWhenWoken) {
  Folder folder;
  auto source = platform::make_inotify_notifier();
  ASSERT_TRUE(source->watch(folder.root.string()).ok());
  const int wake = ::eventfd(0, EFD_CLOEXEC);
  ASSERT_GE(wake, 0);
  source->wake_on(wake);
  // Thirty seconds is well past the ten allowed below, so a result in time can come only from the
  // wake.
  auto waited = std::async(std::launch::async, [&] { return source->wait(30000).what; });
  const std::uint64_t one = 1;
  // The write may land before the wait begins. The eventfd stays readable until it is read, so the
  // wake is not lost.
  ASSERT_EQ(::write(wake, &one, sizeof one), ssize_t(sizeof one));
  EXPECT_EQ(waited.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(waited.get(), NotifyWait::What::Nothing);
  ::close(wake);
}

}  // namespace
}  // namespace vorlandine::watcher
