/*
 * Checks the upward scan, the permission rule of folder_facts and the facts for opened paths
 * against real files in temporary directories. Where a folder has to refuse listing, a hooked file
 * system layer returns the error while other calls go through. The guard is passed in as a
 * function, so each test decides where the walk ends. Expected paths are built from the temporary
 * directory, and the order of names and folders is part of what is checked.
 */
#include "vault/folder_facts.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "long_path/long_path.hpp"
#include "platform/fault_fs.hpp"
#include "vault/records.hpp"
#include "vault/test_support.hpp"

namespace vorlandine::vault {
namespace {

using testing::put;

// Roots and near-roots only, as when no home folder is set.
bool shallow(const std::string& path, const std::string&) {
  // Ends the walk before the shallowest folders, whose contents the tests do not control.
  return long_path::component_texts(path).size() < 3;
}

TEST(PlayScan, FindsPlayFilesUpwardsWithinThirtyTwoFolders) {
  testing::TempDir d;
  put(d / "Play/Play.vorlandine", "{}");
  put(d / "Play/Zeta.vorlandine", "{}");
  put(d / "Play/act.vorlandine", "{}");
  // From here on come the entries the scan has to leave out: a hidden name, an upper-case
  // extension, a directory and a symbolic link, the last two with otherwise fitting names.
  put(d / "Play/.Hidden.vorlandine", "");
  put(d / "Play/Caps.VORLANDINE", "");
  std::filesystem::create_directories(d / "Play/Folder.vorlandine");
  std::filesystem::create_symlink(d / "Play/Play.vorlandine", d / "Play/Link.vorlandine");
  std::string deep = d / "Play";
  // The start counts as the first folder, so with 31 levels below it Play is the 32nd and last one
  // looked at.
  for (int i = 0; i < 31; ++i) deep += "/d";
  std::filesystem::create_directories(deep);
  auto found = scan_play_folder(deep, "", shallow);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].dir, d / "Play");
  // Sorting is by byte value, which puts the capitals P and Z before the small a.
  EXPECT_EQ(found[0].play_files, (std::vector<std::string>{"Play.vorlandine", "Zeta.vorlandine", "act.vorlandine"}));
  // One level more makes Play the 33rd folder.
  std::filesystem::create_directories(deep + "/d");
  EXPECT_TRUE(scan_play_folder(deep + "/d", "", shallow).empty());  // 32 folders up: out of reach
  // The home folder and above are not looked at.
  EXPECT_TRUE(scan_play_folder(d / "Play/d", d / "Play", [](const std::string& p, const std::string& h) {
                // Comparing lengths is enough here, because the folders tested are the start and
                // its ancestors: Play is as long as the home path and ends the walk.
                return p.size() <= h.size();
              }).empty());
}

TEST(PlayScan, AnUnlistableFolderIsProbedByItsName) {
  testing::TempDir d;
  put(d / "Act/Act.vorlandine", "{}");
  put(d / "Other/Other2.vorlandine", "{}");
  // Listing fails for these two folders but stat still works, which is the case the probe by name
  // exists for.
  HookedFs layer([&](const FsCall& c) -> std::optional<IoError> {
    if (c.op == FsOp::ListDir && (c.path == d / "Act" || c.path == d / "Other")) return sys_error(EACCES);
    return std::nullopt;
  });
  // Declared after layer, so it is destroyed first, while the layer it points to still exists.
  ScopedFs scoped(&layer);
  auto found = scan_play_folder(d / "Act", "", shallow);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].play_files, std::vector<std::string>{"Act.vorlandine"});
  // The probe asks for Other/Other.vorlandine, which does not exist, so Other2.vorlandine stays
  // unseen.
  EXPECT_TRUE(scan_play_folder(d / "Other", "", shallow).empty());
  // Opening the file by its path supplies the name that the scan could not find.
  auto opened = opened_facts_for(d / "Other/Other2.vorlandine", "", shallow);
  ASSERT_FALSE(opened.play_dirs.empty());
  EXPECT_EQ(opened.play_dirs[0].dir, d / "Other");
  EXPECT_EQ(opened.play_dirs[0].play_files, std::vector<std::string>{"Other2.vorlandine"});
}

TEST(FolderFacts, OnlyForFoldersTheWriterChoseOrOpened) {
  testing::TempDir d;
  put(d / "Plays/Outer/Outer.vorlandine", "{}");
  put(d / "Plays/Outer/Inner/Inner.vorlandine", "{}");
  std::filesystem::create_directories(d / "Plays/Outer/Characters");
  std::filesystem::create_directories(d / "Elsewhere");
  // picked_folder and holds_opened_path stay empty at first; an empty source is skipped, so the
  // open root alone grants access.
  FolderFactsSources src;
  src.open_root = [&]() -> std::optional<std::string> { return d / "Plays"; };
  src.guarded = shallow;
  src.providers = [](const std::string&) { return std::vector<std::string>{"syncthing"}; };

  auto play = folder_facts(d / "Plays/Outer", src);
  ASSERT_TRUE(play.ok());
  EXPECT_TRUE(play->is_play);
  EXPECT_FALSE(play->inside_play);
  EXPECT_TRUE(play->listable);
  // Characters holds no play file itself, so the nearest folder above that does is reported.
  auto chars = folder_facts(d / "Plays/Outer/Characters/", src);
  EXPECT_FALSE(chars->is_play);
  EXPECT_EQ(*chars->inside_play, d / "Plays/Outer");
  // Inner is a play within a play: both facts hold, and inside_play names Outer, not Inner itself.
  auto inner = folder_facts(d / "Plays/Outer/Inner", src);
  EXPECT_TRUE(inner->is_play);
  EXPECT_EQ(*inner->inside_play, d / "Plays/Outer");
  // Compares the whole text, so the order of the keys is fixed too.
  EXPECT_EQ(to_json(*inner).dump(), R"({"path":")" + d / "Plays/Outer/Inner" +
                                        R"(","isPlay":true,"insidePlay":")" + d / "Plays/Outer" +
                                        R"(","providers":["syncthing"],"listable":true})");
  // Inside the open folder counts only for a path whose canonical form could be had.
  EXPECT_FALSE(folder_facts(d / "Plays/Missing", src).ok());
  // A picked folder is matched as the same path, which needs no canonical form, so the missing
  // folder now gets an answer, though an empty one.
  src.picked_folder = [&]() -> std::optional<std::string> { return d / "Plays/Missing"; };
  auto gone = folder_facts(d / "Plays/Missing", src);
  ASSERT_TRUE(gone.ok());
  EXPECT_FALSE(gone->listable);
  EXPECT_FALSE(gone->is_play);
  src.picked_folder = nullptr;

  EXPECT_EQ(folder_facts(d / "Elsewhere", src).error().text, "that folder was not chosen or opened in Vorlandine");
  // Begins with the open root as text, but its canonical form is Elsewhere and lies outside.
  EXPECT_EQ(folder_facts(d / "Plays/../Elsewhere", src).error().text,
            "that folder was not chosen or opened in Vorlandine");
  src.picked_folder = [&]() -> std::optional<std::string> { return d / "Elsewhere"; };
  EXPECT_TRUE(folder_facts(d / "Elsewhere", src).ok());
  src.picked_folder = nullptr;
  // This file is never created; comparing the paths as given is enough to match its folder.
  std::vector<std::string> opened = {d / "Elsewhere/file.fountain"};
  src.holds_opened_path = [&](const std::string& f) { return holds_opened_path(opened, f); };
  EXPECT_TRUE(folder_facts(d / "Elsewhere", src).ok());
  // A prefix of the characters but not a whole folder name.
  EXPECT_FALSE(holds_opened_path(opened, d / "Elsewher"));
}

TEST(OpenedFacts, ThePlayFileJoinsItsFolderFirst) {
  testing::TempDir d;
  put(d / "Play/b.vorlandine", "{}");
  put(d / "Play/c.vorlandine", "{}");
  auto f = opened_facts_for(d / "Play/b.vorlandine", "", shallow);
  EXPECT_TRUE(f.exists);
  EXPECT_FALSE(f.is_dir);
  ASSERT_EQ(f.play_dirs.size(), 1u);
  // The scan has already found b.vorlandine, so joining the opened file must not list it twice.
  EXPECT_EQ(f.play_dirs[0].play_files, (std::vector<std::string>{"b.vorlandine", "c.vorlandine"}));
  EXPECT_EQ(to_json(f)["playDirs"][0]["dir"], d / "Play");
  // For a path that does not exist the scan starts at its parent, which still finds Play.
  auto missing = opened_facts_for(d / "Play/none.fountain", "", shallow);
  EXPECT_FALSE(missing.exists);
  EXPECT_EQ(missing.play_dirs.size(), 1u);
  // A play file directly under a guarded folder is never found.
  auto top = opened_facts_for(d / "Play/b.vorlandine", "", [&](const std::string& p, const std::string&) {
    // Guards Play and everything below it, so the scan stops at its first folder and the opened
    // file is not joined either.
    return p.rfind(d / "Play", 0) == 0;
  });
  EXPECT_TRUE(top.play_dirs.empty());
}

}  // namespace
}  // namespace vorlandine::vault
