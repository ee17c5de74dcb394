/*
 * Pins down the exact results of the path, hash, name and identity helpers, mostly through literal
 * expected values. Tests that need files each work in a temporary folder of their own and share no
 * state, so they can run in any order. Names that should be accepted stand next to near misses,
 * which shows where each rule ends.
 */
#include "vault/core.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "vault/sync_names.hpp"
#include "vault/test_support.hpp"

namespace vorlandine::vault {
namespace {

using testing::TempDir;

// An empty file still has a full hash, which keeps it apart from an empty hash text.
TEST(ContentHash, EmptyBytesAreNotTheNoFileHash) {
  std::string h = content_hash("");
  EXPECT_EQ(h, "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // 7 characters of prefix and 64 hex digits.
  EXPECT_EQ(h.size(), 71u);
  EXPECT_EQ(content_hash("abc"),
            "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(ContentHash, OfAFileReadInPieces) {
  TempDir d;
  std::string big(200000, 'w');
  // One odd byte deep in the file: losing a piece, or hashing the piece with the "x" out of place,
  // would change the result.
  big[123456] = 'x';
  testing::put(d / "big", big);
  EXPECT_EQ(*file_content_hash(d / "big"), content_hash(big));
  EXPECT_EQ(file_content_hash(d / "none").error().kind, ErrorKind::NotFound);
}

TEST(PathKey, FoldsCaseCompositionAndTrailingSlash) {
  // One side has a composed letter and a trailing slash, the other a capital E followed by a
  // combining grave accent. Composing, then lower-casing, brings both to the same bytes.
  EXPECT_EQ(path_key("Sc\xC3\xA8ne/"), path_key("SCE\xCC\x80NE"));
  EXPECT_EQ(path_key("A/B"), path_key("a/b/"));
  // Keys keep the two separators apart, although resolve_inside splits at both.
  EXPECT_NE(path_key("a/b"), path_key("a\\b"));
  EXPECT_EQ(path_key("a\\"), "a\\");  // a trailing backslash stays
  // Full lower-casing: capital I with dot above becomes i + combining dot.
  EXPECT_EQ(path_key("\xC4\xB0"), "i\xCC\x87");
  EXPECT_TRUE(differs_only_in_case("Act.md", "act.md"));
  EXPECT_FALSE(differs_only_in_case("Act.md", "Act.md"));
  EXPECT_FALSE(differs_only_in_case("Act.md", "Bct.md"));
}

TEST(TempNames, SuffixBaseAndRecognition) {
  std::string s1 = unique_suffix(), s2 = unique_suffix();
  char pid[16];
  std::snprintf(pid, sizeof pid, "%x", static_cast<unsigned>(::getpid()));
  // rfind with position 0 can match only at the start, so this asks whether the suffix begins with
  // the process id.
  EXPECT_EQ(s1.rfind(pid, 0), 0u);
  EXPECT_NE(s1, s2);

  std::string t = temp_path_for("/p/Acts/Act One.fountain");
  EXPECT_EQ(t.rfind("/p/Acts/.Act One.fountain.", 0), 0u) << t;
  // Ties the maker of temporary names to their recogniser; if one changes alone, leftovers would
  // no longer be known as temporary.
  EXPECT_TRUE(is_temp_name(last_name(t)));

  std::string longname;
  for (int i = 0; i < 100; ++i) longname += "\xC3\xA9";  // 200 bytes of two-byte letters
  longname = "x" + longname;                              // 201 bytes: the cut lands mid-letter
  std::string base = temp_base_name("/p/" + longname);
  EXPECT_LE(base.size(), 200u);
  EXPECT_TRUE(is_valid_utf8(base));
  // One byte for "x" and 99 whole letters of two bytes; the hundredth letter would need byte 201.
  EXPECT_EQ(base.size(), 199u);
  EXPECT_EQ(temp_base_name("/"), "file");
  EXPECT_EQ(temp_base_name("/p/bad\xFFname"), "bad\xEF\xBF\xBDname");
}

// Most rows break one rule of a neighbouring name: a missing leading dot, an empty or non-hex
// suffix, a lower-case id, no extension, a one-digit month. Each name is tried against all three
// recognisers, so a match in the wrong group fails too.
TEST(NameTests, Table) {
  struct Case {
    const char* name;
    bool temp, conflict, artifact;
  } cases[] = {
      {".notes.md.4f1a2.tmp", true, false, false},
      {".tmp", false, false, false},
      {"..x.tmp", false, false, false},
      {".notes..tmp", false, false, false},
      {".notes.4f-1.tmp", false, false, false},
      {"notes.md.4f1a2.tmp", false, false, false},
      {"a.sync-conflict-20240501-093000-ABCDEF1.md", false, true, false},
      {"a.sync-conflict-20240501-093000-abcdef1.md", false, false, false},
      {"a.sync-conflict-20240501-093000-ABCDEF1", false, false, false},
      {"x (conflicted copy 2024-05-01).md", false, true, false},
      {"Act One (Office PC's Conflicted Copy 2024-05-01).fountain", false, true, false},
      {"x conflicted copy 2024-05-01).md", false, false, false},
      {"x (conflicted copy 2024-5-01).md", false, false, false},
      {".stfolder", false, false, true},
      {".stversions", false, false, true},
      {".stignore", false, false, true},
      {"~syncthing~notes.md.tmp", false, false, true},
      {"~syncthing~notes.md", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_temp_name(c.name), c.temp) << c.name;
    EXPECT_EQ(is_sync_conflict_name(c.name), c.conflict) << c.name;
    EXPECT_EQ(is_syncthing_artifact(c.name), c.artifact) << c.name;
  }
}

TEST(ResolveInside, JoinsPlainNamesAndRefusesEscapes) {
  TempDir d;
  EXPECT_EQ(*resolve_inside(d.path(), "a/./b", "vault"), d / "a/b");
  EXPECT_EQ(*resolve_inside(d.path(), "a\\b", "vault"), d / "a/b");
  EXPECT_EQ(*resolve_inside(d.path(), "", "vault"), d.path());
  // "a/../b" would end inside the folder and is refused all the same; "c:a" has a drive but no
  // root.
  for (const char* bad : {"a/../b", "..", "/a", "\\a", "C:\\a", "c:a", "\\\\server\\share\\a"}) {
    auto r = resolve_inside(d.path(), bad, "recovery folder");
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().text, "path escapes the recovery folder") << bad;
    EXPECT_EQ(r.error().kind, ErrorKind::PermissionDenied);
  }
  // The link is found at "out", before "x" is looked up, so it does not matter whether "x" exists.
  std::filesystem::create_directory_symlink("/tmp", d / "out");
  auto r = resolve_inside(d.path(), "out/x", "vault");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text, "path goes through a symbolic link, which the vault does not follow");
}

TEST(FileIdentity, SurvivesRenameAndTellsReplacedFiles) {
  TempDir d;
  testing::put(d / "a", "1");
  auto before = *file_identity(d / "a");
  std::filesystem::rename(d / "a", d / "b");
  EXPECT_EQ(*file_identity(d / "b"), before);
  // "b" still holds the first file, so the system cannot give its inode number to this new one;
  // deleting it first could make the comparison below fail by chance.
  testing::put(d / "a", "2");
  EXPECT_FALSE(*file_identity(d / "a") == before);
  EXPECT_EQ(identity_text(FileIdentity{0x2A, 0x5E}), "2a-5e");
  EXPECT_EQ(file_identity(d / "missing").error().kind, ErrorKind::NotFound);
}

TEST(Utf8, LossyReplacesIllFormedParts) {
  EXPECT_EQ(utf8_lossy("ok"), "ok");
  // A sequence cut short gives one replacement, while the encoded surrogate on the next line gives
  // one for each of its three bytes.
  EXPECT_EQ(utf8_lossy("a\xC3"), "a\xEF\xBF\xBD");
  EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_TRUE(is_valid_utf8("\xF0\x9F\x8E\xAD"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));  // overlong
}

TEST(ConflictCopies, WalkSkipsDotFoldersAndNeverFollowsLinks) {
  TempDir d;
  testing::put(d / "b/x (conflicted copy 2024-05-01).md", "");
  testing::put(d / "a.sync-conflict-20240501-093000-ABCDEF1.md", "");
  testing::put(d / ".git/y (conflicted copy 2024-05-01).md", "");
  testing::put(d / ".stversions/z.sync-conflict-20240501-093000-ABCDEF1.md", "");
  // This link is itself named like a conflict copy, so it is listed, but what lies behind it is
  // not.
  std::filesystem::create_directory_symlink(d / "b", d / "l (conflicted copy 2024-05-01)");
  // Following this link would list the copy in "b" a second time.
  std::filesystem::create_directory_symlink(d / "b", d / "plainlink");
  auto got = list_conflict_copies(d.path());
  std::vector<std::string> want = {"a.sync-conflict-20240501-093000-ABCDEF1.md",
                                   "b/x (conflicted copy 2024-05-01).md",
                                   "l (conflicted copy 2024-05-01)"};
  // The order counts as well as the content.
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace vorlandine::vault
