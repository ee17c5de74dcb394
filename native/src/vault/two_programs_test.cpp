// Real processes of two copies of the program, each copy with its own app data (so no
// lock of one is seen by the other's), save one script of one Plays folder as fast as
// they can. Each save adds
// a line of its own to what it read, so a save's words live on in every save built
// on them. Afterwards every acknowledged line is in the file or in a saved copy.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/fault_fs.hpp"
#include "vault/listing.hpp"
#include "vault/test_support.hpp"
#include "vault/write_journal.hpp"

namespace vorlandine::vault {
namespace {

using testing::get;
using testing::put;

constexpr int kWriters = 6;
constexpr int kCopies = 2;
constexpr int kSaves = 40;

void save_in_turn(const std::string& root, const std::string& app, const std::string& acks, int who) {
  VaultState state;
  // Another process of the same copy may be settling a save as this one opens.
  bool opened = false;
  std::string why;
  for (int tries = 0; tries < 1000 && !opened; ++tries) {
    auto r = state.open(root, app);
    opened = r.ok();
    if (!opened) {
      why = r.error().text;
      ::usleep(5000);
    }
  }
  // Never the case for the program, whose copies each hold their app data alone: this
  // process then saves nothing, and so is owed nothing.
  if (!opened) {
    std::fprintf(stderr, "could not open: %s\n", why.c_str());
    ::_exit(0);
  }
  auto v = *state.current();
  std::ofstream log(acks, std::ios::app);
  for (int n = 0; n < kSaves; ++n) {
    auto now = read_vault_file(*v, "Play/script.fountain");
    if (!now.ok()) continue;
    const std::string line = "W" + std::to_string(who) + "-" + std::to_string(n);
    auto w = write_guarded(*v, "Play/script.fountain", *now + line + "\n", content_hash(*now), true);
    if (w.ok() && w->status == "ok") log << line << "\n" << std::flush;
  }
  ::_exit(0);
}

TEST(TwoPrograms, EveryAcknowledgedSaveOfRacingProcessesEndsInTheFileOrASavedCopy) {
  int acknowledged = 0, lost = 0;
  for (int run = 0; run < 4; ++run) {
    testing::TempDir tmp;
    const std::string root = tmp / "Plays";
    put(root + "/Play/script.fountain", "INT. HOUSE - DAY\n");
    std::vector<pid_t> kids;
    for (int who = 0; who < kWriters; ++who) {
      const std::string app = tmp / ("app" + std::to_string(who % kCopies));
      std::filesystem::create_directories(app);
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) save_in_turn(root, app, tmp / ("acks" + std::to_string(who)), who);
      kids.push_back(pid);
    }
    for (pid_t pid : kids) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status)) : "exit " + std::to_string(WEXITSTATUS(status)));
    }
    std::string kept = get(root + "/Play/script.fountain");
    const auto folder = *file_identity(root);
    for (int copy = 0; copy < kCopies; ++copy) {
      const std::string journal = journal_dir_for(tmp / ("app" + std::to_string(copy)), folder);
      auto copies = saved_copies(journal);
      if (copies.ok())
        for (const auto& c : *copies) kept += *read_saved_copy(journal, c.id);
    }
    std::set<std::string> present;
    for (size_t at = 0, end; (end = kept.find('\n', at)) != std::string::npos; at = end + 1)
      present.insert(kept.substr(at, end - at));
    for (int who = 0; who < kWriters; ++who) {
      std::ifstream acks(tmp / ("acks" + std::to_string(who)));
      for (std::string line; std::getline(acks, line);) {
        ++acknowledged;
        if (!present.count(line)) {
          ++lost;
          ADD_FAILURE() << "run " << run << ": acknowledged save " << line << " is gone";
        }
      }
    }
  }
  std::printf("racing processes: %d acknowledged saves, %d lost\n", acknowledged, lost);
  EXPECT_GT(acknowledged, 0);
}

}  // namespace
}  // namespace vorlandine::vault

namespace vorlandine::vault {
namespace {

// Another program's save of the same script, its swap put at one point of this one's:
// every whole text either program was told is saved ends in the file, in this program's
// saved copies, or in the other's temporary (which that program then settles).
TEST(TwoPrograms, EachOrderingOfTwoSwapsKeepsEveryTextItDisplaced) {
  enum class When { BeforeOurSwap, RightAfterOurSwap, AfterOurSave };
  struct Case {
    const char* name;
    When when;
  } cases[] = {
      {"the other swaps in before ours", When::BeforeOurSwap},
      {"the other swaps in between our swap and its check", When::RightAfterOurSwap},
      {"the other swaps in once ours is answered", When::AfterOurSave},
  };
  const std::string base = "INT. HOUSE - DAY\n";
  const std::string ours = base + "Ours.\n", theirs = base + "Theirs.\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::VaultFixture f;
    put(f.at("Play/s.fountain"), base);
    auto v = f.open();
    const std::string target = f.at("Play/s.fountain");
    const std::string other = f.at("Play/.s.fountain.other.tmp");
    put(other, theirs);
    auto their_swap = [&] {
      ASSERT_TRUE(vorlandine::FsOps().rename(other, target, RenameMode::Exchange).ok());
    };
    bool swapped = false, done = false;
    HookedFs layer([&](const FsCall& call) -> std::optional<IoError> {
      if (done) return std::nullopt;
      const bool ours_now = call.op == FsOp::Rename && call.mode == RenameMode::Exchange && call.path2 == target &&
                            call.path != other;
      if (c.when == When::BeforeOurSwap && ours_now) {
        done = true;
        their_swap();
      } else if (c.when == When::RightAfterOurSwap) {
        if (swapped) {
          done = true;
          their_swap();
        }
        swapped = swapped || ours_now;
      }
      return std::nullopt;
    });
    std::optional<std::string> answer;
    {
      ScopedFs scoped(&layer);
      auto w = write_guarded(*v, "Play/s.fountain", ours, content_hash(base), true);
      ASSERT_TRUE(w.ok()) << w.error().text;
      answer = w->status;
    }
    if (c.when == When::AfterOurSave) their_swap();

    std::vector<std::string> kept{get(target), get(other)};
    auto copies = saved_copies(f.journal());
    ASSERT_TRUE(copies.ok());
    for (const auto& copy : *copies) kept.push_back(*read_saved_copy(f.journal(), copy.id));
    auto held = [&](const std::string& text) { return std::find(kept.begin(), kept.end(), text) != kept.end(); };
    // The words saved before both live on whole, or in our acknowledged save built on them.
    EXPECT_TRUE(held(base) || (*answer == "ok" && held(ours))) << "the words saved before both";
    EXPECT_TRUE(held(theirs)) << "the other program's words";
    if (*answer == "ok") EXPECT_TRUE(held(ours)) << "our acknowledged words";
  }
}

}  // namespace
}  // namespace vorlandine::vault
