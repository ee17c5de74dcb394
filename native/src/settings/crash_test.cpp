// A child process writes the settings and is killed with SIGKILL before its n-th
// file operation, for every n; the settings are then read again and checked. And
// each step of a write failing in turn is answered, the old settings standing.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "lib/test_support.hpp"
#include "platform/fault_fs.hpp"
#include "settings/settings.hpp"

namespace vorlandine::settings {
namespace {

namespace stdfs = std::filesystem;
using vorlandine::testing::read_text;
using vorlandine::testing::write_text;

const std::string kKey = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_Q";

// Runs work in a child killed before its operation number kill_at.
bool run_child(int kill_at, const std::function<void()>& work) {
  // Operations count from 0: with kill_at 2, two run and the child dies before the third. A
  // kill_at the work never reaches lets it finish and exit 0, which answers false.
  pid_t pid = ::fork();
  if (pid == 0) {
    int n = 0;
    HookedFs layer([&](const FsCall&) -> std::optional<IoError> {
      // SIGKILL runs no destructor or cleanup, so the disk stays as the completed operations left
      // it.
      if (n++ == kill_at) ::raise(SIGKILL);
      return std::nullopt;
    });
    // Set for good, as the child ends in here and never returns to the tests.
    set_fs(&layer);
    work();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Another signal, or an exit such as the work's own 3, does not count as killed.
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Runs the work in this process and fails nothing. A call's index in the log is the number
// run_child kills before, which holds as long as the work makes the same calls in each run.
std::vector<FsCall> reference_log(const std::function<void()>& work) {
  std::vector<FsCall> log;
  HookedFs layer([&](const FsCall& c) -> std::optional<IoError> {
    log.push_back(c);
    return std::nullopt;
  });
  ScopedFs scoped(&layer);
  work();
  return log;
}

// A fresh app data folder (not made yet) for one run.
struct CrashFixture {
  vorlandine::testing::TempDir tmp;
  stdfs::path app_data() const { return tmp.path() / "data" / "org.kestry.vorlandine"; }
  stdfs::path file() const { return app_data() / "settings.json"; }
  stdfs::path aside() const { return app_data() / "settings.json.unreadable"; }
};

// Every file the settings folder holds is its owner's alone: the key may be in any.
void expect_owner_only(const stdfs::path& dir) {
  if (!stdfs::exists(dir)) return;
  for (const auto& e : stdfs::directory_iterator(dir)) {
    // lstat judges a link itself, not its target. Of mode 0600 the mask leaves 0; of 0644 it
    // leaves 044, which fails.
    struct stat st {};
    ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << e.path();
  }
}

// One starting state and what must hold after each kill. In check, replaced is the log index of
// the rename onto settings.json, so k > replaced means the new file already has its name.
struct Scenario {
  const char* name;
  std::function<void(CrashFixture&)> setup;
  // After a kill before step k (never, when k is the log's length) of the reference run.
  std::function<void(CrashFixture&, int k, int replaced)> check;
};

// Leaves spellcheck out, so a check can see that a setting the patch does not name survives.
Patch iris_with_key() {
  Patch p;
  p.accent = "iris";
  p.updateTrackKey = kKey;
  return p;
}

// The first pass records the calls of an undisturbed write and finds its rename. The second
// repeats the write from a new folder for each step, killing it one call later each time.
void run_scenario(const Scenario& s) {
  SCOPED_TRACE(s.name);
  auto work = [](CrashFixture& f) {
    auto outcome = apply_settings_patch(f.file(), iris_with_key());
    if (!std::holds_alternative<Settings>(outcome)) ::_exit(3);
  };
  std::vector<FsCall> log;
  {
    CrashFixture f;
    s.setup(f);
    log = reference_log([&] { work(f); });
  }
  // The write reaches the file layer: the new file takes the name in one rename.
  int replaced = -1;
  // A rename onto settings.json.unreadable has another file name and does not match. If several
  // match, the last counts.
  for (std::size_t i = 0; i < log.size(); ++i)
    if (log[i].op == FsOp::Rename && stdfs::path(log[i].path2).filename() == "settings.json") replaced = int(i);
  ASSERT_GE(replaced, 0) << "the settings were not replaced through the file layer";

  // The end is included: for a log of 9 calls, k runs from 0 to 9, and the run with 9 is the one
  // left to finish.
  for (int k = 0; k <= static_cast<int>(log.size()); ++k) {
    SCOPED_TRACE("killed before step " + std::to_string(k) +
                 (k < static_cast<int>(log.size())
                      ? std::string(" (") + fs_op_name(log[k].op) + " " + log[k].path + ")"
                      : std::string(" (never)")));
    CrashFixture f;
    s.setup(f);
    bool killed = run_child(k, [&] { work(f); });
    EXPECT_EQ(killed, k < static_cast<int>(log.size()));
    s.check(f, k, replaced);
    expect_owner_only(f.app_data());
  }
}

TEST(SettingsCrash, AWriteLeavesTheOldSettingsOrTheNewNeverATornFile) {
  run_scenario({
      "settings in place",
      [](CrashFixture& f) {
        stdfs::create_directories(f.app_data());
        write_text(f.file(), R"({"accent":"gilt","spellcheck":false})");
        // The starting file is made 0600, since expect_owner_only also looks at it when the kill
        // comes early.
        stdfs::permissions(f.file(), stdfs::perms::owner_read | stdfs::perms::owner_write);
      },
      [](CrashFixture& f, int k, int replaced) {
        FileRead read = read_settings_file(f.file());
        ASSERT_FALSE(read.unreadable);
        Settings s = settings_from_json(read.object);
        EXPECT_FALSE(s.spellcheck) << "a key the patch did not name was lost";
        // At k equal to replaced the child died just before the rename, so the new words are
        // required only from the next step on.
        if (k > replaced) {
          EXPECT_EQ(s.accent, "iris");
          EXPECT_EQ(read_update_track_key(f.file()), kKey);
        } else {
          EXPECT_TRUE(s.accent == "gilt" || s.accent == "iris") << s.accent;
        }
        EXPECT_FALSE(stdfs::exists(f.aside()));
      },
  });
}

TEST(SettingsCrash, AFirstWriteLeavesNoFileOrTheWholeOne) {
  run_scenario({
      "no app data yet",
      [](CrashFixture&) {},
      [](CrashFixture& f, int k, int replaced) {
        if (k > replaced) {
          ASSERT_TRUE(stdfs::exists(f.file()));
        }
        // Up to the rename no file may be there yet; one that is there must be complete.
        if (!stdfs::exists(f.file())) return;
        FileRead read = read_settings_file(f.file());
        ASSERT_FALSE(read.unreadable);
        EXPECT_EQ(settings_from_json(read.object).accent, "iris");
        EXPECT_EQ(read_update_track_key(f.file()), kKey);
      },
  });
}

TEST(SettingsCrash, DamagedSettingsAreKeptAsideOrInPlaceNeverLost) {
  // The closing brace is missing, so this does not parse, yet it holds a key that must not be
  // lost.
  const std::string damaged = R"({"accent":"iris", "updateTrackKey":")" + kKey + R"(")";
  run_scenario({
      "damaged settings",
      [&](CrashFixture& f) {
        stdfs::create_directories(f.app_data());
        write_text(f.file(), damaged);
        stdfs::permissions(f.file(), stdfs::perms::owner_read | stdfs::perms::owner_write);
      },
      [&](CrashFixture& f, int k, int replaced) {
        // The damaged bytes are at one of the two names, whole.
        const bool in_place = stdfs::exists(f.file()) && read_text(f.file()) == damaged;
        const bool set_aside = stdfs::exists(f.aside()) && read_text(f.aside()) == damaged;
        // Exactly one may hold: neither means the bytes are lost, both would leave the key in two
        // files.
        EXPECT_TRUE(in_place != set_aside) << "in place " << in_place << ", set aside " << set_aside;
        if (set_aside && stdfs::exists(f.file())) {
          FileRead read = read_settings_file(f.file());
          ASSERT_FALSE(read.unreadable);
          Settings s = settings_from_json(read.object);
          EXPECT_EQ(s.accent, "iris");
          EXPECT_FALSE(s.shareAnalytics) << "a damaged file never turns usage reports on";
        }
        if (k > replaced) {
          EXPECT_TRUE(set_aside && stdfs::exists(f.file()));
        }
      },
  });
}

TEST(SettingsFaults, EachFailedStepIsAnsweredAndTheOldSettingsStand) {
  auto temp = [](const FsCall& c) { return c.path.ends_with(".tmp"); };
  auto settings_file = [](const FsCall& c) { return stdfs::path(c.path).filename() == "settings.json"; };
  auto any = [](const FsCall&) { return true; };
  // The predicate narrows the operation to one file, as Open serves both for reading the settings
  // and for creating the temporary.
  struct Case {
    const char* name;
    FsOp op;
    std::function<bool(const FsCall&)> which;
    int error;
    bool folder_missing;
    std::string answer;
  };
  // Each answer ends with the number of the error put in: on Linux EACCES is 13, ENOSPC 28 and EIO
  // 5.
  const std::vector<Case> cases = {
      {"folder", FsOp::Mkdir, any, EACCES, true, "the settings folder could not be created (os error 13)"},
      {"read", FsOp::Open, settings_file, EACCES, false,
       "settings.json could not be read: the file could not be read (os error 13)"},
      {"create", FsOp::Open, temp, ENOSPC, false, "the file could not be created (os error 28)"},
      {"write", FsOp::Write, any, ENOSPC, false, "the file could not be written (os error 28)"},
      {"flush", FsOp::Fsync, any, EIO, false, "the file could not be written (os error 5)"},
      {"close", FsOp::Close, temp, EIO, false, "the file could not be written (os error 5)"},
      {"replace", FsOp::Rename, any, EACCES, false, "the file could not be replaced (os error 13)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CrashFixture f;
    if (!c.folder_missing) {
      stdfs::create_directories(f.app_data());
      write_text(f.file(), R"({"accent":"gilt"})");
    }
    // A close is asked by descriptor: the temporary's is the one the write used.
    int temp_fd = -1;
    HookedFs layer([&](const FsCall& call) -> std::optional<IoError> {
      if (call.op == FsOp::Write) temp_fd = call.fd;
      FsCall named = call;
      // The copy gets a name ending in .tmp so that the close case's test by path can match.
      // Before the first write temp_fd is -1, which no open descriptor equals.
      if (call.op == FsOp::Close && call.fd == temp_fd) named.path = "temporary.tmp";
      if (call.op == c.op && c.which(named)) return sys_error(c.error);
      return std::nullopt;
    });
    std::variant<Settings, std::string> outcome = Settings{};
    {
      ScopedFs scoped(&layer);
      outcome = apply_settings_patch(f.file(), iris_with_key());
    }
    ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
    EXPECT_EQ(std::get<std::string>(outcome), c.answer);
    // With no folder there is no old file to compare, and listing a missing folder would throw.
    if (c.folder_missing) continue;
    EXPECT_EQ(read_text(f.file()), R"({"accent":"gilt"})");
    // The lock file every copy of the program changes settings under stays, empty.
    for (const auto& e : stdfs::directory_iterator(f.app_data()))
      if (e.path().filename() != "settings.lock")
        EXPECT_EQ(e.path().filename(), "settings.json") << "left behind: " << e.path();
  }
}

}  // namespace
}  // namespace vorlandine::settings
