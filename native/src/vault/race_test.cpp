// A real process swaps a folder of the play for a link to a folder outside, over
// and over, while saves, reads, listings, new folders and renames go through it.
// Nothing may land outside or be read from there.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <linux/fs.h>

#include "vault/listing.hpp"
#include "vault/test_support.hpp"

namespace vorlandine::vault {
namespace {

using testing::put;

class Race : public ::testing::Test, public testing::VaultFixture {};

std::size_t entries_in(const std::string& dir) {
  std::size_t n = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(dir); it != std::filesystem::recursive_directory_iterator(); ++it) ++n;
  return n;
}

TEST_F(Race, AFolderFlippingToALinkNeverLetsAnOperationOut) {
  const std::string outside = tmp / "Outside";
  std::filesystem::create_directories(outside);
  put(outside + "/secret.md", "outside");
  put(at("Play/a.md"), "inside");
  // "Play" and "Play.link" trade places: one is the real folder, the other a link out.
  std::filesystem::create_directory_symlink(outside, at("Play.link"));
  auto v = open();

  pid_t flipper = ::fork();
  ASSERT_GE(flipper, 0);
  if (flipper == 0) {
    const std::string a = at("Play"), b = at("Play.link");
    for (;;) {
      ::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
      ::usleep(50);
    }
  }

  constexpr int kSaves = 2000;
  int saved = 0, read_outside = 0, listed_outside = 0;
  for (int i = 0; i < kSaves; ++i) {
    const std::string rel = "Play/s" + std::to_string(i) + ".md";
    auto w = write_guarded(*v, rel, "words " + std::to_string(i), std::nullopt, false);
    if (w.ok() && w->status == "ok") ++saved;
    if (i % 4 == 0) {
      auto r = read_vault_file(*v, "Play/secret.md");
      if (r.ok()) ++read_outside;
      auto l = list_vault_dir(*v, "Play");
      if (l.ok())
        for (const auto& e : *l) listed_outside += e.name == "secret.md";
      (void)make_dir_in_vault(*v, "Play/d" + std::to_string(i));
      (void)move_in_vault(*v, rel, "Play/m" + std::to_string(i) + ".md", std::nullopt, std::nullopt);
    }
  }
  ::kill(flipper, SIGKILL);
  ::waitpid(flipper, nullptr, 0);

  // The outside folder holds what it held; every answered save is inside.
  const std::size_t escapes = entries_in(outside) - 1;
  std::string real = std::filesystem::is_symlink(at("Play")) ? at("Play.link") : at("Play");
  int landed = 0;
  for (int i = 0; i < kSaves; ++i) {
    landed += std::filesystem::exists(real + "/s" + std::to_string(i) + ".md") ||
              std::filesystem::exists(real + "/m" + std::to_string(i) + ".md");
  }
  std::printf("racing saves: %d, answered ok %d, escapes %zu of %d\n", kSaves, saved, escapes, kSaves);
  EXPECT_EQ(escapes, 0u);
  EXPECT_EQ(read_outside, 0);
  EXPECT_EQ(listed_outside, 0);
  EXPECT_GE(landed, saved) << "every answered save is in the play's own folder";
  EXPECT_EQ(testing::get(outside + "/secret.md"), "outside");
}

}  // namespace
}  // namespace vorlandine::vault
