// A child process does the work and is killed with SIGKILL before its n-th file
// operation, for every n; the folder is then opened again and checked.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/fault_fs.hpp"
#include "vault/listing.hpp"
#include "vault/sync_names.hpp"
#include "vault/test_support.hpp"

namespace vorlandine::vault {
namespace {

using testing::exists;
using testing::get;
using testing::put;

// Another program's work, done from inside the file layer at a chosen operation.
using Outside = std::function<void(const FsCall&)>;

// Runs work in a child killed before its operation number kill_at (-1: never).
using Inject = std::function<std::optional<IoError>(const FsCall&)>;

// True only if SIGKILL ended the child. A child that finishes, or dies of another signal, gives
// false, so a crash in the work itself is not taken for the planned kill. The work runs in a
// forked copy of memory: the parent sees what it did on disk and nothing else.
bool run_child(int kill_at, const std::function<void()>& work, const Outside& outside,
               const Inject& inject) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int n = 0;
    HookedFs layer([&](const FsCall& c) -> std::optional<IoError> {
      // The outside work comes before the kill, so at kill_at its change is already on disk
      // although the child's own operation never runs. The checks that compare k with the moment
      // of the change depend on this order.
      if (outside) outside(c);
      // Counting starts at 0: kill_at 0 dies before the first operation, and a number past the
      // last lets the work finish. Operations that inject makes fail are counted too.
      if (n++ == kill_at) ::raise(SIGKILL);
      return inject ? inject(c) : std::nullopt;
    });
    set_fs(&layer);
    // The child then leaves through _exit, which skips destructors and exit handlers copied from
    // the parent, so the test program's own shutdown does not run twice.
    work();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Runs the work once in this process and records each operation. It takes the same outside work
// and faults as the killed runs, so that entry k is the operation before which run_child(k) kills.
// The setup runs before the hook is in place and is not counted.
std::vector<FsCall> reference_log(const std::function<void()>& setup, const std::function<void()>& work,
                                  const Outside& outside, const Inject& inject) {
  setup();
  std::vector<FsCall> log;
  HookedFs layer([&](const FsCall& c) -> std::optional<IoError> {
    if (outside) outside(c);
    log.push_back(c);
    return inject ? inject(c) : std::nullopt;
  });
  {
    ScopedFs scoped(&layer);
    work();
  }
  return log;
}

// Compares by content because a test cannot foresee the ids of the copies. If the list cannot be
// read, the test is marked failed and the answer is empty.
std::vector<std::string> copies_bytes(const std::string& journal) {
  std::vector<std::string> out;
  auto list = saved_copies(journal);
  EXPECT_TRUE(list.ok());
  if (list.ok())
    for (const auto& c : *list) out.push_back(*read_saved_copy(journal, c.id));
  return out;
}

bool holds(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// A kill between creating a temporary and recording it can leave it behind, but
// never with bytes in it: words go in only once the record exists.
bool no_temporaries(const std::string& dir) {
  for (auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (is_temp_name(e.path().filename().string()) && std::filesystem::file_size(e.path()) != 0)
      return false;
  return true;
}

// The first match, or the last if asked; -1 when nothing matches, which lies before every step.
int index_of(const std::vector<FsCall>& log, const std::function<bool(const FsCall&)>& pred, bool last = false) {
  int found = -1;
  for (size_t i = 0; i < log.size(); ++i)
    if (pred(log[i])) {
      found = static_cast<int>(i);
      if (!last) break;
    }
  return found;
}

// One case to be killed at each of its steps. Setup and check run in the test process, work in the
// child. Check sees the folder only after it was opened again, so it judges what recovery leaves
// and not the raw state after the kill.
struct Scenario {
  const char* name;
  std::function<void(testing::VaultFixture&)> setup;
  std::function<void(testing::VaultFixture&)> work;  // run in the child
  // After the folder was opened again; kill_at and the reference run's log.
  std::function<void(testing::VaultFixture&, int, const std::vector<FsCall>&)> check;
  // Another program's work, done at a chosen operation before the kill.
  std::function<Outside(testing::VaultFixture&)> outside = nullptr;
  // One function serves all runs of the scenario, so it should keep no state; outside is instead a
  // maker, called anew for each run, and may remember what it has done.
  Inject inject = nullptr;  // faults of the system the work runs on
};

// Each run has a folder of its own, so paths from the log can be matched only by their tail.
bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The index after which the writer's words are in the temporary in full (rel: the target).
int words_written(const std::vector<FsCall>& log, const std::string& rel) {
  // The first rename onto the target marks the end of the search. If there is none this is -1, the
  // loop below finds nothing, and the result is -1 as well.
  int rename = index_of(log, [&](const FsCall& c) {
    return c.op == FsOp::Rename && ends_with(c.path2, "/Plays/" + rel);
  });
  int write = -1;
  for (int i = 0; i < rename; ++i)
    if (log[i].op == FsOp::Write) write = i;
  // The last write before that rename. With writes at 2 and 3 and the rename at 5 the answer is 3.
  // A kill at 3 comes before that write has run, so only k > 3 promises the full words; hence the
  // strict comparison in the checks.
  return write;
}

// A reference run gives the list of steps, then each k gets a fresh folder, a killed child and a
// new opening. The work has to make the same operations each time: a child that finishes before
// reaching step k fails the check for the kill.
void run_scenario(const Scenario& s) {
  SCOPED_TRACE(s.name);
  std::vector<FsCall> log;
  {
    testing::VaultFixture f;
    log = reference_log([&] { s.setup(f); }, [&] { s.work(f); }, s.outside ? s.outside(f) : nullptr,
                        s.inject);
  }
  // With an empty log only the run without a kill would remain, and the test would pass without
  // having tried a crash.
  ASSERT_FALSE(log.empty());
  // The bound is inclusive: 12 operations give 13 runs, the last of which is never killed and
  // checks the finished work.
  for (int k = 0; k <= static_cast<int>(log.size()); ++k) {
    SCOPED_TRACE("killed before step " + std::to_string(k) +
                 (k < static_cast<int>(log.size()) ? std::string(" (") + fs_op_name(log[k].op) + " " +
                                                         log[k].path + ")"
                                                   : std::string(" (never)")));
    testing::VaultFixture f;
    s.setup(f);
    bool killed = run_child(k, [&] { s.work(f); }, s.outside ? s.outside(f) : nullptr, s.inject);
    if (k < static_cast<int>(log.size())) {
      EXPECT_TRUE(killed);
    }
    // The opening under test happens here, in the parent and without the hooks. Whatever state the
    // child had open was its own copy, so this one starts from the disk alone.
    auto opened = f.state.open(f.root, f.app);
    ASSERT_TRUE(opened.ok()) << opened.error().text;
    // Each interrupted write must be settled by the opening; an intent still listed would mean
    // that recovery left one undecided.
    EXPECT_TRUE(list_intents(f.journal())->empty());
    EXPECT_TRUE(no_temporaries(f.root));
    s.check(f, k, log);
    // Stops at the first failing step, since later steps would mostly repeat the same failure.
    if (::testing::Test::HasFailure()) return;
  }
}

// Opens the vault in the child as well, so the operations of opening are also steps to be killed
// at. The results are dropped because the child cannot report to the parent's test; only the disk
// is judged. An expected hash of "" goes with a file that does not exist yet.
void write_in_child(testing::VaultFixture& f, const std::string& rel, const std::string& bytes,
                    const std::optional<std::string>& expected) {
  if (!f.state.open(f.root, f.app).ok()) return;
  (void)write_guarded(**f.state.current(), rel, bytes, expected, false);
}

TEST(CrashConsistency, EveryStepOfAGuardedWrite) {
  std::vector<Scenario> scenarios = {
      {"replace an existing file",
       [](testing::VaultFixture& f) { put(f.at("Play/a.md"), "old words"); },
       [](testing::VaultFixture& f) {
         write_in_child(f, "Play/a.md", "new words", content_hash("old words"));
       },
       [](testing::VaultFixture& f, int k, const std::vector<FsCall>& log) {
         // Either version may be there, but no mixture and no empty file.
         std::string now = get(f.at("Play/a.md"));
         auto copies = copies_bytes(f.journal());
         EXPECT_TRUE(now == "old words" || now == "new words") << now;
         EXPECT_FALSE(holds(copies, "old words"));  // displaced bytes were the ones checked
         // Before this step the new words may be lost without harm, as the old ones still stand.
         // After it they must survive, in the file or as a saved copy.
         if (k > words_written(log, "Play/a.md")) {
           EXPECT_TRUE(now == "new words" || holds(copies, "new words"));
         }
       }},
      {"create a new file",
       [](testing::VaultFixture& f) { std::filesystem::create_directories(f.at("Play")); },
       [](testing::VaultFixture& f) { write_in_child(f, "Play/Act One/new.md", "first words", ""); },
       [](testing::VaultFixture& f, int k, const std::vector<FsCall>& log) {
         // Absence is allowed, part of the words is not. The folder "Act One" is missing at first,
         // so kills around its creation are covered too.
         bool there = exists(f.at("Play/Act One/new.md"));
         if (there) {
           EXPECT_EQ(get(f.at("Play/Act One/new.md")), "first words");
         }
         if (k > words_written(log, "Play/Act One/new.md")) {
           EXPECT_TRUE(there || holds(copies_bytes(f.journal()), "first words"));
         }
       }},
  };
  for (const auto& s : scenarios) run_scenario(s);
}

// The other program strikes just before the writer's first rename onto the target, when the writer
// has already prepared its own words.
TEST(CrashConsistency, EveryStepOfAWriteThatMeetsAnOutsideChange) {
  auto outside = [](testing::VaultFixture& f) -> Outside {
    // Shared because std::function may copy the closure; each copy must see that the change was
    // already made, or it would strike at every later rename.
    auto changed = std::make_shared<bool>(false);
    std::string target = f.at("a.md");
    return [changed, target, &f](const FsCall& c) {
      if (*changed || c.op != FsOp::Rename || c.path2 != target) return;
      *changed = true;
      // Written aside and renamed, so the target changes in one step to a different file, as with
      // a program that saves by replacing. These renames do not pass through the hook and so are
      // not counted.
      put(f.at("theirs.part"), "theirs");
      std::filesystem::rename(f.at("theirs.part"), target);
    };
  };
  Scenario s{"another program replaces the file during the write",
             [](testing::VaultFixture& f) { put(f.at("a.md"), "old"); },
             [](testing::VaultFixture& f) { write_in_child(f, "a.md", "mine", content_hash("old")); },
             [](testing::VaultFixture& f, int k, const std::vector<FsCall>& log) {
               std::string now = get(f.at("a.md"));
               auto copies = copies_bytes(f.journal());
               // The same rename that sets off the outside change, found in the reference log.
               int change = index_of(log, [&](const FsCall& c) {
                 return c.op == FsOp::Rename && ends_with(c.path2, "/Plays/a.md");
               });
               // Never the words that missed the outside change; never their bytes lost.
               EXPECT_EQ(now, k >= change ? "theirs" : "old");
               // Strictly after: at k == change the writer's rename never ran, so their bytes were
               // not displaced and need no copy.
               if (k > change) {
                 EXPECT_TRUE(holds(copies, "theirs"));
               }
               // The run without a kill is left out: the demand for a saved copy of "mine" is made
               // only of interrupted writes.
               bool killed = k < static_cast<int>(log.size());
               if (killed && k > words_written(log, "a.md")) {
                 EXPECT_TRUE(holds(copies, "mine"));
               }
             },
             outside};
  run_scenario(s);
}

TEST(CrashConsistency, EveryStepOfAWriteWhereTheFileSystemCannotExchange) {
  Scenario s{"replace through a link kept aside",
             [](testing::VaultFixture& f) { put(f.at("a.md"), "old"); },
             [](testing::VaultFixture& f) { write_in_child(f, "a.md", "new", content_hash("old")); },
             [](testing::VaultFixture& f, int k, const std::vector<FsCall>& log) {
               std::string now = get(f.at("a.md"));
               EXPECT_TRUE(now == "old" || now == "new") << now;
               EXPECT_FALSE(holds(copies_bytes(f.journal()), "old"));
               // The refused exchange is in the log too, because the reference run records a call
               // before the fault is applied. The limit therefore lies before the first attempt,
               // when the words are already complete.
               if (k > words_written(log, "a.md")) {
                 EXPECT_TRUE(now == "new" || holds(copies_bytes(f.journal()), "new"));
               }
             }};
  s.inject = [](const FsCall& c) -> std::optional<IoError> {
    // EINVAL is what Linux answers when a file system does not know the exchange flag. The fault
    // holds in the reference run and in the child; the opening afterwards runs without it.
    if (c.op == FsOp::Rename && c.mode == RenameMode::Exchange) return sys_error(EINVAL);
    return std::nullopt;
  };
  run_scenario(s);
}

TEST(CrashConsistency, EveryStepOfAMove) {
  std::vector<Scenario> scenarios = {
      {"rename without payload",
       [](testing::VaultFixture& f) { put(f.at("Play/old.md"), "scene"); },
       [](testing::VaultFixture& f) {
         auto v = f.open();
         (void)move_in_vault(*v, "Play/old.md", "Play/Act Two/new.md", std::nullopt, std::nullopt);
       },
       [](testing::VaultFixture& f, int, const std::vector<FsCall>&) {
         bool at_from = exists(f.at("Play/old.md")), at_to = exists(f.at("Play/Act Two/new.md"));
         // Exactly one of the two exists: not both, which would be a duplicate, and not neither,
         // which would be a loss.
         EXPECT_NE(at_from, at_to);
         EXPECT_EQ(get(at_to ? f.at("Play/Act Two/new.md") : f.at("Play/old.md")), "scene");
         // Without a payload there is nothing for the page to finish, so the opening must leave no
         // record.
         EXPECT_TRUE(f.state.current().value()->move_journal->unfinished_moves()->empty());
       }},
      {"move with a payload",
       [](testing::VaultFixture& f) {
         put(f.at("Play/old.md"), "scene");
         put(f.at("Play/Play.vorlandine"), "{\"binder\":1}");
       },
       [](testing::VaultFixture& f) {
         auto v = f.open();
         (void)begin_move(*v, "Play/old.md", "Play/new.md", "Play/Play.vorlandine", "relocation");
       },
       [](testing::VaultFixture& f, int, const std::vector<FsCall>&) {
         // Nothing here finishes the move, so a record may be left even in the run without a kill.
         // A kill before the record was written leaves the list empty.
         auto pending = *f.state.current().value()->move_journal->unfinished_moves();
         bool at_from = exists(f.at("Play/old.md")), at_to = exists(f.at("Play/new.md"));
         EXPECT_NE(at_from, at_to);
         EXPECT_EQ(get(at_to ? f.at("Play/new.md") : f.at("Play/old.md")), "scene");
         // Once recorded, the move is rolled forward and handed back to the page.
         if (!pending.empty()) {
           EXPECT_TRUE(at_to);
           EXPECT_EQ(*pending[0].move.payload, "relocation");
         }
         // The move only names this file; neither the work nor the recovery may change it.
         EXPECT_EQ(get(f.at("Play/Play.vorlandine")), "{\"binder\":1}");
       }},
      {"rename that changes only case",
       [](testing::VaultFixture& f) { put(f.at("scene.md"), "words"); },
       [](testing::VaultFixture& f) {
         auto v = f.open();
         (void)move_in_vault(*v, "scene.md", "Scene.md", std::nullopt, std::nullopt);
       },
       [](testing::VaultFixture& f, int, const std::vector<FsCall>&) {
         // Names are listed rather than looked up, because where case is ignored both spellings
         // would seem to exist. The single entry also shows that no intermediate name was left.
         auto names = testing::names_in(f.root);
         ASSERT_EQ(names.size(), 1u);
         EXPECT_TRUE(names[0] == "scene.md" || names[0] == "Scene.md");
         EXPECT_EQ(get(f.at(names[0])), "words");
       }},
  };
  for (const auto& s : scenarios) run_scenario(s);
}

// Here the recovery itself is the work: it is killed at each step, and the next opening has to
// finish what it began. Each step must therefore bear being met half done or being repeated.
TEST(CrashConsistency, EveryStepOfTheRecoveryAtOpening) {
  // What a write killed right after its replace leaves when an outside change had
  // landed: the target holds the writer's words, the temporary the outside bytes.
  auto leave_interrupted_write = [](testing::VaultFixture& f) {
    put(f.at("a.md"), "mine");
    // The name has the temporary form and the file is not empty, so run_scenario fails unless
    // recovery clears it away.
    put(f.at(".a.md.1.tmp"), "theirs");
    std::filesystem::create_directories(f.app);
    // The identity is that of the file now at "a.md", which holds the writer's words. The bytes in
    // the temporary match neither hash, "old" nor "mine", and this is what shows that an outside
    // change was displaced. The file must exist before its identity can be read.
    Intent in{"100", "a.md", ".a.md.1.tmp", *file_identity(f.at("a.md")), content_hash("old"),
              content_hash("mine"), 42};
    std::string j = f.journal();
    ASSERT_TRUE(write_journal_record(*intent_record_path(j, in.id), encode_intent(in)).ok());
    // And a recorded move whose file has not moved yet.
    put(f.at("b.md"), "bee");
    // The record carries a payload, so the move stays listed after it has been carried out.
    MoveRecord m{{"1f", "b.md", "sub/b.md", std::nullopt, "p"}, std::nullopt, *file_identity(f.at("b.md"))};
    ASSERT_TRUE(write_journal_record(j + "/moves/1f.json", encode_move_record(m)).ok());
  };
  Scenario s{"recovery",
             leave_interrupted_write,
             [](testing::VaultFixture& f) { (void)f.state.open(f.root, f.app); },
             [](testing::VaultFixture& f, int, const std::vector<FsCall>&) {
               // The outside bytes return to their place, and the writer's words, now displaced in
               // turn, are kept as a copy.
               EXPECT_EQ(get(f.at("a.md")), "theirs");
               auto copies = copies_bytes(f.journal());
               EXPECT_TRUE(holds(copies, "theirs"));
               EXPECT_TRUE(holds(copies, "mine"));
               EXPECT_EQ(get(f.at("sub/b.md")), "bee");
               EXPECT_FALSE(exists(f.at("b.md")));
               // Still exactly one: a second recovery must neither drop the record before the page
               // has answered nor add another.
               EXPECT_EQ(f.state.current().value()->move_journal->unfinished_moves()->size(), 1u);
             }};
  run_scenario(s);
}

}  // namespace
}  // namespace vorlandine::vault
