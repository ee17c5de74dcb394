/*
 * Drives the version ring against a temporary folder made anew for each test: four processes
 * writing at once, a wall clock that jumps, and a flush that fails after the bytes landed. The
 * fixture's helpers wrap the snapshot, read and list calls for one document and turn an error into
 * a plain string or zero, so a failed call shows as a wrong value. Clock and faults come from
 * file-system objects that ScopedFs puts in place.
 */
#include "versions/versions_ring.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "platform/fault_fs.hpp"

namespace vorlandine::versions {
namespace {

namespace fsys = std::filesystem;

struct Ring : ::testing::Test {
  fsys::path base;
  std::unique_ptr<app_store::StoreDir> store;
  Ring() {
    std::string t = (fsys::temp_directory_path() / "ring-test-XXXXXX").string();
    base = fsys::canonical(::mkdtemp(t.data()));
    store = std::make_unique<app_store::StoreDir>(base.string(), "plays/P1", "store");
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  ~Ring() override {
    std::error_code ec;
    fsys::remove_all(base, ec);
  }
  std::string keep(const std::string& reason, const std::string& content) {
    auto name = versions_snapshot(*store, "S1", reason, content, "fountain");
    EXPECT_TRUE(name.ok()) << (name.ok() ? "" : name.error().text);
    return name.ok() ? *name : "";
  }
  std::string read(const std::string& name) {
    auto got = versions_read(*store, "S1", name);
    return got.ok() ? *got : "<" + got.error().text + ">";
  }
  std::size_t count() {
    auto l = versions_list(*store, "S1");
    return l.ok() ? l->size() : 0;
  }
};

// The wall clock, set where the test says.
struct SetClock : HookedFs {
  SetClock() : HookedFs(nullptr) {}
  std::int64_t system_now_ns() override { return ms * 1'000'000; }
  std::int64_t ms = 1'741'943'702'250;  // 2025-03-14T09:15:02.250Z
};

// Runs `body` in `n` processes at once; each answers lines on its pipe.
std::vector<std::string> in_processes(int n, const std::function<std::string(int)>& body) {
  std::vector<std::pair<pid_t, int>> kids;
  for (int k = 0; k < n; ++k) {
    int p[2];
    EXPECT_EQ(::pipe(p), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(p[0]);
      // Both ways out of the child are _exit, so it never returns into the test, where the
      // fixture's destructor would remove the folder the other processes still use.
      std::string out = body(k);
      std::size_t done = 0;
      while (done < out.size()) {
        ssize_t w = ::write(p[1], out.data() + done, out.size() - done);
        if (w <= 0) ::_exit(2);
        done += static_cast<std::size_t>(w);
      }
      ::_exit(0);
    }
    ::close(p[1]);
    // The parent's write end has to be closed before the next fork: a copy left open here or in a
    // later child would keep the read below from reaching its end.
    kids.emplace_back(pid, p[0]);
  }
  std::vector<std::string> lines;
  for (auto& [pid, fd] : kids) {
    std::string text;
    char buf[4096];
    // Drained before waitpid, since a child with more output than the pipe holds would block in
    // write and never exit.
    for (ssize_t r; (r = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(r));
    ::close(fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  return lines;
}

// The 4 x 25 = 100 texts all differ, so no call is answered with an existing version, and 100 is
// below the ring size of 300, so nothing is pruned.
TEST_F(Ring, FourProcessesOnOneAppDataNeverShareANameAndEachVersionHoldsItsOwnWords) {
  auto lines = in_processes(4, [&](int k) {
    std::string out;
    for (int i = 0; i < 25; ++i) {
      std::string words = "INT. ROOM " + std::to_string(k) + "-" + std::to_string(i);
      auto name = versions_snapshot(*store, "S1", "save", words, "fountain");
      out += (name.ok() ? *name : "ERROR " + name.error().text) + "\t" + words + "\n";
    }
    return out;
  });
  ASSERT_EQ(lines.size(), 100u);
  std::set<std::string> names;
  for (const auto& line : lines) {
    auto tab = line.find('\t');
    const std::string name = line.substr(0, tab), words = line.substr(tab + 1);
    EXPECT_TRUE(names.insert(name).second) << name << " given twice";
    EXPECT_EQ(read(name), words) << name;
  }
  EXPECT_EQ(count(), 100u);
}

// All 4 x 8 = 32 calls must answer one name. This rests on reading the newest version under the
// lock: read earlier, two processes could both find an empty ring and both write.
TEST_F(Ring, RacingSnapshotsOfTheSameWordsKeepOneCopy) {
  auto lines = in_processes(4, [&](int) {
    std::string out;
    for (int i = 0; i < 8; ++i) {
      auto name = versions_snapshot(*store, "S1", "save", "THE SAME WORDS", "fountain");
      out += (name.ok() ? *name : "ERROR") + "\n";
    }
    return out;
  });
  ASSERT_EQ(lines.size(), 32u);
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), 1u) << lines.front();
  EXPECT_EQ(count(), 1u);
}

TEST_F(Ring, TheRingFollowsTheOrderOfWritingWhateverTheClockSays) {
  SetClock clock;
  ScopedFs scoped(&clock);
  for (int i = 0; i < static_cast<int>(kRingSize); ++i) {
    keep("save", "v" + std::to_string(i));
    clock.ms += 1000;
  }
  // Stepped back an hour with a full ring: the version just kept is not the one pruned.
  clock.ms -= 3600 * 1000;
  // The clock is now 3300 seconds before v0's stamp, so by name this version would be the oldest.
  // Its sequence, 301, ranks it newest, and v0 is dropped instead.
  const std::string back = keep("save", "after the step back");
  EXPECT_EQ(read(back), "after the step back");
  EXPECT_EQ(count(), kRingSize);

  // Years ahead, then back: the version written last is the newest, not the far one.
  clock.ms += 10LL * 365 * 86400 * 1000;
  const std::string ahead = keep("save", "far ahead");
  clock.ms -= 10LL * 365 * 86400 * 1000 - 5000;
  const std::string now = keep("save", "today");
  EXPECT_NE(now, ahead);
  EXPECT_EQ(keep("save", "today"), now) << "the same words as the newest are kept once";
  EXPECT_NE(keep("save", "far ahead"), ahead) << "words like an older version are a new version";
}

TEST_F(Ring, AVersionWhoseBytesLandedIsAnsweredEvenWhenAFlushAfterFails) {
  keep("save", "first");
  // The flush of the folder after the rename: the version stands, so it is the answer.
  int fsyncs = 0;
  // fsyncs is a state, not a count: 0 waits for the version's rename, 1 fails the next fsync, 2
  // records that it failed. Matching "-save" in the rename's target lets the order file, written
  // first, pass untouched.
  HookedFs later([&](const FsCall& c) -> std::optional<IoError> {
    if (c.op == FsOp::RenameAt && c.path2.find("-save") != std::string::npos) fsyncs = 1;
    if (fsyncs == 1 && c.op == FsOp::Fsync) {
      fsyncs = 2;
      return sys_error(EIO);
    }
    return std::nullopt;
  });
  ScopedFs again(&later);
  const std::string name = keep("save", "second");
  EXPECT_EQ(fsyncs, 2);
  EXPECT_EQ(read(name), "second");
  EXPECT_EQ(keep("save", "second"), name) << "a retry finds it, never a duplicate";
  EXPECT_EQ(count(), 2u);
}

}  // namespace
}  // namespace vorlandine::versions
