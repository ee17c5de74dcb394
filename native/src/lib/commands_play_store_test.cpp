/*
 * Exercises the play store commands on real files under the test's app data folder. The checks
 * cover plain use, the sweep of old temporary files, refused paths, symbolic links and the play
 * id. A pattern runs through them: a read of a path the store will not serve answers null, while a
 * write or remove of the same path is an error. After refusals the tests read the files again to
 * prove that nothing changed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "lib/stores_fixture.hpp"

namespace vorlandine::testing_support {
namespace {

using PlayStore = StoresFixture;

TEST_F(PlayStore, WritesReadsAndRemovesUnderTheirNames) {
  // A store that does not exist yet reads as null, the same as a missing file in it.
  EXPECT_EQ(ok("store_read", {{"playId", "P1"}, {"rel", "changes/ledger.jsonl"}}), Json());
  EXPECT_FALSE(std::filesystem::exists(play()));  // reading makes nothing

  EXPECT_EQ(ok("store_write", {{"playId", "P1"}, {"rel", "changes/before/01H"}, {"content", "words"}}), Json());
  EXPECT_EQ(read_file(play("changes/before/01H")), "words");
  EXPECT_EQ(ok("store_read", {{"playId", "P1"}, {"rel", "changes/before/01H"}}), "words");
  // Backslashes are taken as separators, so this names the file just written.
  EXPECT_EQ(ok("store_read", {{"playId", "P1"}, {"rel", "changes\\before\\01H"}}), "words");
  EXPECT_EQ(ok("store_write", {{"playId", "P1"}, {"rel", "kept-at-quit.json"}, {"content", "{}"}}), Json());

  // Bytes that are not UTF-8 cannot be answered as text, so the read gives null and no error.
  t.write("data/org.kestry.vorlandine/plays/P1/cache/bad", "\xff\xfe");
  EXPECT_EQ(ok("store_read", {{"playId", "P1"}, {"rel", "cache/bad"}}), Json());

  // Removing what is not there succeeds, so a remove can be repeated without harm.
  EXPECT_EQ(ok("store_remove", {{"playId", "P1"}, {"rel", "nothing/here"}}), Json());
  // Naming a folder removes it with everything below it; cache, which was not named, must survive.
  EXPECT_EQ(ok("store_remove", {{"playId", "P1"}, {"rel", "changes"}}), Json());
  EXPECT_FALSE(std::filesystem::exists(play("changes")));
  EXPECT_EQ(ok("store_remove", {{"playId", "P1"}, {"rel", "kept-at-quit.json"}}), Json());
  EXPECT_FALSE(std::filesystem::exists(play("kept-at-quit.json")));
  EXPECT_TRUE(std::filesystem::exists(play("cache/bad")));
}

TEST_F(PlayStore, TheTemporariesOfKilledWritesGoTheFirstTimeThePlaysStoreIsUsed) {
  namespace fsys = std::filesystem;
  // Five minutes is old enough to count as left behind, while a file written just now is not.
  const auto old = fsys::file_time_type::clock::now() - std::chrono::minutes(5);
  const std::string base = "data/org.kestry.vorlandine/plays/P1/";
  for (const char* rel : {"changes/.ledger.jsonl.1a2b.tmp", "versions/S1/.20250314T091502.250+0000-save.fountain.9c.tmp",
                          "recovery/S1/.O1.snapshot.77.tmp", "changes/.fresh.json.88.tmp", "changes/ledger.jsonl"}) {
    t.write(base + rel, "half");
    // The fresh temporary keeps its current time. The ledger is made old as well, which shows that
    // age alone does not condemn a file.
    if (std::string(rel).find("fresh") == std::string::npos) fsys::last_write_time(play(rel), old);
  }
  // This read is the first use of the store, so it sets off the sweep. It clears old temporaries
  // in changes, versions and recovery alike, not just beside the file being read.
  EXPECT_EQ(ok("store_read", {{"playId", "P1"}, {"rel", "changes/ledger.jsonl"}}), "half");
  EXPECT_FALSE(fsys::exists(play("changes/.ledger.jsonl.1a2b.tmp")));
  EXPECT_FALSE(fsys::exists(play("versions/S1/.20250314T091502.250+0000-save.fountain.9c.tmp")));
  EXPECT_FALSE(fsys::exists(play("recovery/S1/.O1.snapshot.77.tmp")));
  EXPECT_TRUE(fsys::exists(play("changes/.fresh.json.88.tmp"))) << "a write may be filling it now";
  EXPECT_TRUE(fsys::exists(play("changes/ledger.jsonl")));
}

TEST_F(PlayStore, RefusesNamesOutsideTheStoreAndItsOwnFolders) {
  t.write("data/org.kestry.vorlandine/plays/P1/recovery/S1/O1.snapshot", "unsaved words");
  t.write("data/org.kestry.vorlandine/plays/P1/versions/S1/v", "an earlier state");
  t.write("data/org.kestry.vorlandine/outside", "settings");
  const std::string escape = "path escapes the store";
  const std::string reserved = "path names the store's own versions or recovery words";
  // Write and remove share the expected error. The first paths name the store itself or leave it:
  // "a/../../outside" goes down one level and up two. "./recovery/S1/O1.snapshot" shows that a
  // leading "./" does not hide a reserved folder.
  struct Case {
    std::string rel, write_error;
  } cases[] = {
      {"", escape},
      {".", escape},
      {"./", escape},
      {"../outside", escape},
      {"a/../../outside", escape},
      {"/etc/passwd", escape},
      {"C:\\x", escape},
      {"recovery", reserved},
      {"./recovery/S1/O1.snapshot", reserved},
      {"versions/S1/v", reserved},
      {"recovery-owners", reserved},
      {std::string("a\0b", 3), "a path contains a null character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    EXPECT_EQ(ok("store_read", {{"playId", "P1"}, {"rel", c.rel}}), Json());
    EXPECT_EQ(err("store_write", {{"playId", "P1"}, {"rel", c.rel}, {"content", "x"}}), c.write_error);
    EXPECT_EQ(err("store_remove", {{"playId", "P1"}, {"rel", c.rel}}), c.write_error);
  }
  // Each file a refused path pointed at must still hold its first words.
  EXPECT_EQ(read_file(play("recovery/S1/O1.snapshot")), "unsaved words");
  EXPECT_EQ(read_file(play("versions/S1/v")), "an earlier state");
  EXPECT_EQ(read_file(app_data() + "/outside"), "settings");
  // Another folder of the same name further down is the page's own.
  EXPECT_EQ(ok("store_write", {{"playId", "P1"}, {"rel", "cache/recovery"}, {"content", "x"}}), Json());
}

TEST_F(PlayStore, NeverFollowsALinkOutOfTheStore) {
  const std::string outside = t.mkdir("elsewhere");
  t.write("elsewhere/secret", "not the store's");
  std::filesystem::create_directories(play());
  // One link stands for a folder in the middle of a path and the other for the file at its end;
  // both must stop a read.
  ASSERT_EQ(::symlink(outside.c_str(), play("cache").c_str()), 0);
  ASSERT_EQ(::symlink((outside + "/secret").c_str(), play("note").c_str()), 0);
  const std::string link = "path goes through a symbolic link, which the store does not follow";
  EXPECT_EQ(ok("store_read", {{"playId", "P1"}, {"rel", "cache/secret"}}), Json());
  EXPECT_EQ(ok("store_read", {{"playId", "P1"}, {"rel", "note"}}), Json());
  EXPECT_EQ(err("store_write", {{"playId", "P1"}, {"rel", "cache/pages.json"}, {"content", "x"}}), link);
  EXPECT_EQ(err("store_remove", {{"playId", "P1"}, {"rel", "cache/secret"}}), link);
  // A link itself is removed, never what it points at.
  EXPECT_EQ(ok("store_remove", {{"playId", "P1"}, {"rel", "cache"}}), Json());
  // Removing the link named cache must leave the linked folder and its file whole, and the refused
  // write must not have made pages.json there.
  EXPECT_EQ(read_file(outside + "/secret"), "not the store's");
  EXPECT_FALSE(std::filesystem::exists(outside + "/pages.json"));

  // A play's folder that is a link is not followed either.
  std::filesystem::create_directories(app_data() + "/plays");
  ASSERT_EQ(::symlink(outside.c_str(), (app_data() + "/plays/P2").c_str()), 0);
  EXPECT_EQ(ok("store_read", {{"playId", "P2"}, {"rel", "secret"}}), Json());
  EXPECT_EQ(err("store_write", {{"playId", "P2"}, {"rel", "x"}, {"content", "x"}}), link);
}

TEST_F(PlayStore, ChecksThePlayIdFirst) {
  // The 65-letter id is one over the longest accepted, and the last holds a letter outside ASCII.
  for (const std::string id : std::vector<std::string>{"", "a.b", "a b", "../P1", std::string(65, 'a'), "P\xc3\xa9"}) {
    SCOPED_TRACE(id);
    // With a valid id this path would read as null, so an error here proves that the id is checked
    // first.
    EXPECT_EQ(err("store_read", {{"playId", id}, {"rel", "../x"}}), "invalid play id");
    EXPECT_EQ(err("store_write", {{"playId", id}, {"rel", "x"}, {"content", ""}}), "invalid play id");
    EXPECT_EQ(err("store_remove", {{"playId", id}, {"rel", "x"}}), "invalid play id");
  }
  // 64 letters are still a valid id, and empty content is a valid write.
  EXPECT_EQ(ok("store_write", {{"playId", std::string(64, 'a') + ""}, {"rel", "x"}, {"content", ""}}), Json());
  // With no app data folder even a read fails, since there is no store to look in.
  host.app_data = [] { return std::optional<std::string>(); };
  EXPECT_EQ(err("store_read", {{"playId", "P1"}, {"rel", "x"}}), "unknown path");
}

}  // namespace
}  // namespace vorlandine::testing_support
