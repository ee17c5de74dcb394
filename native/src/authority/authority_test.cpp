/*
 * Checks folder grants, path joining, handle drawing and the hash behind handles, mostly against
 * real directories and symbolic links in a temporary folder. Tests that need grants build their
 * own Authority, so none sees another's grants. The usual path is to grant a folder, take its
 * handle, then look the handle up or reach below it. Refusals are compared as exact text, because
 * that text is the answer the page receives.
 */
#include "authority/authority.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <thread>

#include "authority/paths.hpp"
#include "folder_access/test_support.hpp"

namespace vorlandine::authority {
namespace {

using testing_support::TempDir;

// Granting one folder twice, once through a link, gives two handles that both lead to the same
// canonical path.
TEST(Authority, GrantsCanonicalFoldersUnderFreshHandles) {
  TempDir t;
  const std::string plays = t.mkdir("Plays");
  ASSERT_EQ(::symlink(plays.c_str(), t.sub("link").c_str()), 0);
  Authority a;
  auto first = a.grant_folder(plays);
  auto second = a.grant_folder(t.sub("link") + "/./");
  ASSERT_TRUE(first.ok() && second.ok()) << first.error << second.error;
  EXPECT_EQ(second.grant->path, plays);  // the target, not the spelling given
  EXPECT_NE(first.grant->handle, second.grant->handle);
  const std::regex shape("[0-9a-f]{32}");
  for (const auto& g : {*first.grant, *second.grant}) {
    EXPECT_TRUE(std::regex_match(g.handle, shape)) << g.handle;
    EXPECT_EQ(a.granted_path(g.handle), plays);
  }
  // The exact text also pins the key order: ordered_json keeps insertion order, so handle must
  // come before path.
  EXPECT_EQ(first.grant->to_json().dump(), R"({"handle":")" + first.grant->handle + R"(","path":")" + plays + R"("})");
}

// Three refusals take different routes: a plain file exists but is no folder, a missing name fails
// to resolve, and a name below a plain file fails with "Not a directory".
TEST(Authority, RefusedGrantsAddNothing) {
  TempDir t;
  Authority a;
  EXPECT_EQ(a.grant_folder(t.write("a.txt", "x")).error, kNotAvailable);
  EXPECT_EQ(a.grant_folder(t.sub("missing")).error, "No such file or directory (os error 2)");
  EXPECT_EQ(a.grant_folder(t.write("a.txt", "x") + "/inner").error, "Not a directory (os error 20)");
  EXPECT_FALSE(a.is_granted_folder(t.path));
}

TEST(Authority, HandlesMatchExactly) {
  TempDir t;
  Authority a;
  auto g = a.grant_folder(t.path);
  ASSERT_TRUE(g.ok());
  std::string upper = g.grant->handle;
  // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(a.granted_path(upper).has_value());
  EXPECT_FALSE(a.granted_path(" " + g.grant->handle).has_value());
  EXPECT_FALSE(a.granted_path("").has_value());
}

// Four threads draw 200 handles each, and a set drops repeats, so its size reaches 800 only if no
// two handles match, within a thread or across threads.
TEST(Authority, HandlesDifferAcrossThreadsAndDraws) {
  std::set<std::string> seen;
  std::mutex mu;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (int k = 0; k < 200; ++k) {
        auto h = new_grant_handle();
        // The lock comes after the draw, so it guards the set alone and the draws themselves can
        // overlap.
        std::lock_guard lock(mu);
        seen.insert(h);
      }
    });
  // Joining first makes it fine to read the set below without the lock.
  for (auto& th : threads) th.join();
  EXPECT_EQ(seen.size(), 800u);
}

TEST(Authority, SipHashMatchesThePublishedVectors) {
  // The published SipHash-2-4 vectors: key 00..0f, messages 00.. of each length.
  const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  // Fifteen bytes make one full 8-byte word and a 7-byte tail, which shares the last word with the
  // length byte; length 0 leaves only that last word.
  unsigned char msg[15];
  for (int i = 0; i < 15; ++i) msg[i] = static_cast<unsigned char>(i);
  EXPECT_EQ(siphash(2, 4, k0, k1, msg, 0), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ(siphash(2, 4, k0, k1, msg, 15), 0xa129ca6149be45e5ULL);
  EXPECT_NE(siphash13(k0, k1, msg, 15), siphash(2, 4, k0, k1, msg, 15));
}

TEST(Authority, FolderBelowJoinsNameByName) {
  TempDir t;
  const std::string plays = t.mkdir("Plays");
  t.mkdir("Plays/Scenes/Act One");
  t.write("Plays/notes.md", "n");
  t.mkdir("Outside");
  // The link lies inside the granted folder but its target lies outside, so following it would
  // leave the grant.
  ASSERT_EQ(::symlink(t.sub("Outside").c_str(), t.sub("Plays/Away").c_str()), 0);
  Authority a;
  const std::string handle = a.grant_folder(plays).grant->handle;

  struct Case {
    std::string relative;
    std::string path;   // the granted path, when granted
    std::string error;  // the refusal otherwise
  };
  // A ".." is refused even where the result would stay inside, as in "Scenes/../Scenes". The last
  // two rows join without trouble and fail only when the joined path is granted.
  const Case cases[] = {
      {"", plays, ""},
      {".", plays, ""},
      {"./Scenes", plays + "/Scenes", ""},
      {"Scenes/Act One", plays + "/Scenes/Act One", ""},
      {"Scenes\\Act One", plays + "/Scenes/Act One", ""},
      {"Scenes//Act One/", plays + "/Scenes/Act One", ""},
      {"..", "", "path escapes the chosen folder"},
      {"Scenes/../Scenes", "", "path escapes the chosen folder"},
      {"/etc", "", "path escapes the chosen folder"},
      {"\\\\server\\share", "", "path escapes the chosen folder"},
      {"C:\\x", "", "path escapes the chosen folder"},
      {"Away", "", "path goes through a symbolic link, which the chosen folder does not follow"},
      {"Away/deeper", "", "path goes through a symbolic link, which the chosen folder does not follow"},
      {"notes.md", "", kNotAvailable},
      {"Missing", "", "No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    auto g = a.grant_folder_below(handle, c.relative);
    if (c.error.empty()) {
      ASSERT_TRUE(g.ok()) << c.relative << ": " << g.error;
      EXPECT_EQ(g.grant->path, c.path) << c.relative;
      // Even "" and ".", which name the granted folder itself, yield a new handle rather than the
      // old one.
      EXPECT_NE(g.grant->handle, handle);
      EXPECT_EQ(a.granted_path(g.grant->handle), c.path);
    } else {
      EXPECT_EQ(g.error, c.error) << c.relative;
    }
  }
  EXPECT_EQ(a.grant_folder_below("0123", "").error, kUnknownHandle);
}

TEST(Authority, DeletedGrantKeepsItsPathButGrantsNothingBelow) {
  TempDir t;
  const std::string gone = t.mkdir("Gone");
  Authority a;
  const std::string handle = a.grant_folder(gone).grant->handle;
  std::filesystem::remove(gone);
  // The lookup answers from the stored grant without asking the disk, while granting below must
  // resolve the path again and so fails.
  EXPECT_EQ(a.granted_path(handle), gone);
  EXPECT_EQ(a.grant_folder_below(handle, "").error, "No such file or directory (os error 2)");
}

TEST(Authority, GrantedFolderTestUsesCanonicalForms) {
  TempDir t;
  const std::string plays = t.mkdir("Plays");
  t.mkdir("Plays/Hamlet");
  ASSERT_EQ(::symlink(plays.c_str(), t.sub("alias").c_str()), 0);
  Authority a;
  a.grant_folder(plays);
  EXPECT_TRUE(a.is_granted_folder(t.sub("alias")));
  EXPECT_TRUE(a.is_granted_folder(plays + "/Hamlet/.."));
  // This is a test for equality, not containment: a folder inside a granted one has no grant of
  // its own.
  EXPECT_FALSE(a.is_granted_folder(plays + "/Hamlet"));
  EXPECT_FALSE(a.is_granted_folder(t.sub("plays")));  // letter case counts
}

TEST(Authority, InsideAnyFolderComparesWholeNames) {
  TempDir t;
  const std::string data = t.mkdir("data");
  t.mkdir("database");
  struct Case {
    std::string path;
    bool inside;
  };
  // "database" begins with the letters of "data" but is a different name, so it is outside.
  // "/tutorials" is never created, which shows that the tested path need not exist.
  const Case cases[] = {
      {data, true}, {data + "/tutorials", true}, {t.sub("database"), false}, {t.path, false}};
  // Neither the empty entry nor the missing folder keeps the later "data" entry from matching.
  for (const auto& c : cases)
    EXPECT_EQ(inside_any_folder({std::nullopt, t.sub("missing"), data}, c.path), c.inside) << c.path;
}

}  // namespace
}  // namespace vorlandine::authority
