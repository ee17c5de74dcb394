/*
 * Checks listing, reading, trashing, revealing and folder creation on temporary folders on disk.
 * HookedFs injects errors into chosen file calls, and the recording facilities take the place of
 * the desktop's Trash and file manager. Those facilities are installed through global setters, so
 * a test that installs one sets it back to nullptr before its local object goes away. One test
 * uses the real desktop Trash and skips itself unless the data folder is temporary.
 */
#include "vault/listing.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdlib>
#include <filesystem>

#include "platform/fault_fs.hpp"
#include "platform/reveal.hpp"
#include "platform/trash.hpp"
#include "vault/records.hpp"
#include "vault/test_support.hpp"

namespace vorlandine::vault {
namespace {

using testing::exists;
using testing::put;

// lutimes changes a link itself, not its target. The two equal entries are the access and
// modification times.
void set_mtime(const std::string& path, std::int64_t sec, long usec) {
  struct timeval tv[2] = {{sec, usec}, {sec, usec}};
  ::lutimes(path.c_str(), tv);
}

class Listing : public ::testing::Test, public testing::VaultFixture {};

TEST_F(Listing, EntriesSortedByBytesWithPlaceholdersAndArtifacts) {
  put(at("Play/Zeta.md"), "");
  put(at("Play/alpha.md"), "");
  put(at("Play/Act 10.fountain"), "");
  put(at("Play/Act 2.fountain"), "");
  put(at("Play/Scene.fountain"), "");
  put(at("Play/.Scene.fountain.icloud"), "");  // present: shown once
  put(at("Play/.scene.fountain.icloud"), "");  // another name here
  put(at("Play/.Gone.md.icloud"), "");
  // This name and the next are too short to hold a file name between the dot and ".icloud", so
  // they are listed as they are.
  put(at("Play/.icloud"), "");
  put(at("Play/..icloud"), "");
  // A temporary name is left out of the list altogether, while sync artifacts stay in it with a
  // flag.
  put(at("Play/.Zeta.md.3a1.tmp"), "");
  put(at("Play/.stfolder"), "");
  put(at("Play/x.sync-conflict-20240501-093000-ABCDEF1.md"), "");
  std::filesystem::create_directories(at("Play/Characters"));
  std::filesystem::create_directory_symlink(at("Play/Characters"), at("Play/Link"));
  // Three cases for modified_ms: exactly zero, before 1970, and a fraction to cut down to whole
  // milliseconds.
  set_mtime(at("Play/Zeta.md"), 0, 0);
  set_mtime(at("Play/alpha.md"), -10, 0);
  set_mtime(at("Play/Scene.fountain"), 1700000000, 123999);
  auto v = open();
  auto list = list_vault_dir(*v, "Play");
  ASSERT_TRUE(list.ok()) << list.error().text;
  std::vector<std::string> names;
  for (const auto& e : *list) names.push_back(e.name);
  // Fifteen items were made and thirteen are expected: the temporary file is hidden, and the
  // placeholder for Scene.fountain merges with the real file. The order is by bytes, so capitals
  // come before small letters.
  EXPECT_EQ(names, (std::vector<std::string>{"..icloud", ".icloud", ".stfolder", "Act 10.fountain",
                                             "Act 2.fountain", "Characters", "Gone.md", "Link",
                                             "Scene.fountain", "Zeta.md", "alpha.md", "scene.fountain",
                                             "x.sync-conflict-20240501-093000-ABCDEF1.md"}));
  // Ask only for names in the list, since the result is dereferenced at once.
  auto find = [&](const std::string& n) {
    return *std::find_if(list->begin(), list->end(), [&](const VaultEntry& e) { return e.name == n; });
  };
  EXPECT_TRUE(find("Characters").is_dir);
  // A link to a folder is listed as the link, so it does not count as a folder.
  EXPECT_FALSE(find("Link").is_dir);
  EXPECT_FALSE(find("Gone.md").modified_ms.has_value());
  EXPECT_EQ(find("Gone.md").rel_path, "Play/Gone.md");
  // Zero is a real time and must differ from the missing value expected for alpha.md.
  EXPECT_EQ(*find("Zeta.md").modified_ms, 0u);
  EXPECT_FALSE(find("alpha.md").modified_ms.has_value());
  // 123999 microseconds are 123.999 ms and are cut to 123, not rounded to 124.
  EXPECT_EQ(*find("Scene.fountain").modified_ms, 1700000000123u);
  EXPECT_TRUE(find(".stfolder").is_sync_artifact);
  EXPECT_TRUE(find("x.sync-conflict-20240501-093000-ABCDEF1.md").is_sync_artifact);
  EXPECT_FALSE(find("Zeta.md").is_sync_artifact);
  EXPECT_EQ(to_json(find("Scene.fountain")).dump(),
            R"({"name":"Scene.fountain","relPath":"Play/Scene.fountain","isDir":false,"isSyncArtifact":false,"modifiedMs":1700000000123})");

  std::filesystem::create_directories(at("Empty"));
  EXPECT_TRUE(list_vault_dir(*v, "Empty")->empty());
  // Listing the open folder itself gives paths without a leading slash.
  EXPECT_EQ(list_vault_dir(*v, "")->front().rel_path, "Empty");
  EXPECT_EQ(describe_io_error(list_vault_dir(*v, "Missing").error()), "No such file or directory");
}

TEST_F(Listing, ReadingFiles) {
  put(at("a.md"), "words");
  // 0xFF cannot occur in UTF-8, so the text reader refuses this file while the byte reader returns
  // it unchanged.
  put(at("bad.md"), "\xFF\xFE");
  put(at(".cloud.md.icloud"), "");
  std::filesystem::create_directories(at("dir"));
  {
    // Seeking to the limit and writing one byte makes a file of kMaxDocumentBytes + 1, the
    // smallest size that is refused.
    std::ofstream big(at("big.md"), std::ios::binary);
    big.seekp(kMaxDocumentBytes);
    big.put('x');
  }
  auto v = open();
  auto r = read_vault_text(*v, "a.md");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(to_json(*r).dump(), R"({"content":"words","hash":")" + content_hash("words") + "\"}");
  EXPECT_EQ(read_vault_text(*v, "bad.md").error().text, "file is not valid UTF-8");
  EXPECT_EQ(*read_vault_file(*v, "bad.md"), "\xFF\xFE");
  EXPECT_EQ(read_vault_file(*v, "cloud.md").error().text,
            "This file is in iCloud and has not finished downloading yet.");
  EXPECT_EQ(read_vault_file(*v, "dir").error().text, "This document is not a regular file.");
  EXPECT_EQ(read_vault_file(*v, "big.md").error().text,
            "This file is larger than Vorlandine's 16 MiB document limit. Its original has not been changed.");
  auto missing = describe_io_error(read_vault_file(*v, "nope.md").error());
  EXPECT_EQ(missing, "No such file or directory");

  // Held open by another program for a moment: read once it is let go.
  int tries = 0;
  // The && order means tries counts only opens of a.md. Tries 0, 1 and 2 fail and the fourth open
  // goes through.
  HookedFs layer([&](const FsCall& c) -> std::optional<IoError> {
    if (c.op == FsOp::Open && c.path == at("a.md") && tries++ < 3) return sys_error(kSharingViolation);
    return std::nullopt;
  });
  layer.fake_clock = true;
  ScopedFs scoped(&layer);
  EXPECT_EQ(*read_vault_file(*v, "a.md"), "words");
}

// Each row makes one file call fail and counts the sleeps between attempts. Two failures mean two
// sleeps and success on the third attempt; an error that is not a hold means no sleep at all.
TEST(ReadDocument, RetriesWhileHeldAtAnyStepThenGivesUpAfterTwoSeconds) {
  testing::TempDir d;
  put(d / "a.md", "words");
  struct Case {
    FsOp op;
    int held;  // failed attempts before it is let go; -1: never
    int code;
    bool read;
    int sleeps;
  };
  const Case cases[] = {
      {FsOp::Fstat, 2, kLockViolation, true, 2},
      {FsOp::Read, 4, kSharingViolation, true, 4},
      {FsOp::Read, -1, kSharingViolation, false, 12},
      {FsOp::Read, -1, EIO, false, 0},  // not another program's hold: answered at once
  };
  for (const auto& c : cases) {
    // failures counts injected errors, not calls, because a good attempt reads twice: once for the
    // words and once for the end of the file.
    int failures = 0, sleeps = 0;
    HookedFs layer([&](const FsCall& call) -> std::optional<IoError> {
      if (call.op == FsOp::Sleep) ++sleeps;
      if (call.op == c.op && (c.held < 0 || failures < c.held)) {
        ++failures;
        return sys_error(c.code);
      }
      return std::nullopt;
    });
    layer.fake_clock = true;
    ScopedFs scoped(&layer);
    auto r = read_document(d / "a.md");
    EXPECT_EQ(r.ok(), c.read) << fs_op_name(c.op) << " " << c.held;
    if (r.ok()) {
      EXPECT_EQ(*r, "words");
    } else {
      // After giving up, the caller gets the code of the hold itself, not a separate timeout
      // error.
      EXPECT_EQ(r.error().code, c.code);
    }
    EXPECT_EQ(sleeps, c.sleeps) << fs_op_name(c.op) << " " << c.held;
  }
}

TEST_F(Listing, ExistenceNeverFails) {
  put(at("a.md"), "");
  put(at(".cloud.md.icloud"), "");
  auto v = open();
  EXPECT_TRUE(exists_in_vault(*v, "a.md"));
  EXPECT_TRUE(exists_in_vault(*v, "cloud.md"));
  EXPECT_TRUE(exists_in_vault(*v, ""));
  EXPECT_FALSE(exists_in_vault(*v, "b.md"));
  // A path leading out of the folder is refused by vault_path, and that comes back as false.
  EXPECT_FALSE(exists_in_vault(*v, "../Plays/a.md"));
  // Even with the whole folder gone while the vault is open, the answer is a plain false.
  std::filesystem::remove_all(root);
  EXPECT_FALSE(exists_in_vault(*v, "a.md"));
}

// Records the path and leaves the disk alone, so Play/a.md is still there after Play was
// "trashed". With fail set, it records nothing and returns that text.
struct RecordingTrash : TrashFacility {
  std::vector<std::string> items;
  std::optional<std::string> fail;
  Result<std::monostate> trash(const std::string& p) override {
    if (fail) return own_error(ErrorKind::Other, *fail);
    items.push_back(p);
    return std::monostate{};
  }
};

TEST_F(Listing, TrashHandsOneItemAndNeverDeletesOnFailure) {
  put(at("Play/a.md"), "keep");
  auto v = open();
  RecordingTrash t;
  set_trash_facility(&t);
  ASSERT_TRUE(trash_in_vault(*v, "Play").ok());
  EXPECT_EQ(t.items, std::vector<std::string>{at("Play")});
  t.fail = "Unable to find or create trash directory";
  EXPECT_EQ(describe_io_error(trash_in_vault(*v, "Play/a.md").error()),
            "Error during a `trash` operation: Unable to find or create trash directory");
  // Four spellings of the open folder itself, one of them by way of a subfolder.
  for (const char* whole : {"", ".", "./", "Play/.."}) EXPECT_FALSE(trash_in_vault(*v, whole).ok()) << whole;
  // The exact text shows that the refusal came before the facility was asked: t.fail is still set
  // and would have given the other message.
  EXPECT_EQ(trash_in_vault(*v, ".").error().text,
            "The open folder itself cannot be moved to the Trash.");
  set_trash_facility(nullptr);
  EXPECT_EQ(testing::get(at("Play/a.md")), "keep");
}

TEST_F(Listing, TrashThroughTheDesktopTrash) {
  // GIO reads the data folder once per process: the test's own, set before GIO starts.
  std::string data = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  // rfind at position 0 is a prefix test. It protects the user's own Trash, because the test ends
  // by deleting the Trash folder under data.
  if (data.rfind(std::filesystem::temp_directory_path().string(), 0) != 0)
    GTEST_SKIP() << "XDG_DATA_HOME is not a temporary folder";
  // Kept under the data folder so that the item lands in the Trash there.
  std::string play = data + "/Plays-for-trash";
  put(play + "/Act.md", "to the trash");
  auto ref = open_vault_folder(play, std::make_shared<OwnWrites>(), std::nullopt);
  ASSERT_TRUE(ref.ok());
  ASSERT_TRUE(trash_in_vault(**ref, "Act.md").ok());
  EXPECT_FALSE(exists(play + "/Act.md"));
  EXPECT_EQ(testing::get(data + "/Trash/files/Act.md"), "to the trash");
  // The file is already gone, so a second try must fail. Only the prefix is compared, as the rest
  // is the platform's wording.
  auto gone = trash_in_vault(**ref, "Act.md");
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error().text.rfind("Error during a `trash` operation: ", 0), 0u);
  std::filesystem::remove_all(data + "/Trash");
  std::filesystem::remove_all(play);
}

// bus set to false plays a file manager that cannot be reached, which sends reveal_path on to
// open_folder.
struct RecordingReveal : RevealFacility {
  bool bus = true;
  std::vector<std::string> shown, opened;
  bool show_items(const std::string& uri) override {
    if (!bus) return false;
    shown.push_back(uri);
    return true;
  }
  Result<std::monostate> open_folder(const std::string& uri) override {
    opened.push_back(uri);
    return std::monostate{};
  }
};

TEST(Reveal, FileManagerElseTheParentFolderWithPathsAsValues) {
  RecordingReveal r;
  set_reveal_facility(&r);
  // Quotes, $( ) and backticks would matter to a shell. They must arrive as part of one URI, with
  // spaces, quotes and backticks percent-encoded.
  std::string odd = "/plays/Act \"One\" $(rm -rf ~) `x`.md";
  ASSERT_TRUE(reveal_in_explorer(odd).ok());
  ASSERT_EQ(r.shown.size(), 1u);
  EXPECT_EQ(r.shown[0], "file:///plays/Act%20%22One%22%20$(rm%20-rf%20~)%20%60x%60.md");
  r.bus = false;
  ASSERT_TRUE(reveal_in_explorer(odd).ok());
  // The fallback opens the parent folder, not the file.
  EXPECT_EQ(r.opened, std::vector<std::string>{"file:///plays"});
  set_reveal_facility(nullptr);
}

}  // namespace
}  // namespace vorlandine::vault

namespace vorlandine::vault {
namespace {

TEST_F(Listing, FoldersAndSavedCopyText) {
  auto v = open();
  // None of the three folders need exist beforehand; the missing parents are made too.
  ASSERT_TRUE(make_dir_in_vault(*v, "Play/Act One/Scenes").ok());
  EXPECT_TRUE(std::filesystem::is_directory(at("Play/Act One/Scenes")));
  EXPECT_EQ(make_dir_in_vault(*v, "../x").error().text, "path escapes the vault");
  Intent in{"1a", "a.md", "t", {}, std::nullopt, "h", 1};
  // Keeping a copy accepts any bytes, here one that is not UTF-8; only reading it back as text is
  // refused.
  ASSERT_TRUE(keep_saved_copy(journal(), in, "\xFF").ok());
  auto id = (*saved_copies(journal()))[0].id;
  EXPECT_EQ(read_saved_copy_text(journal(), id).error().text, "The saved copy is not valid UTF-8.");
}

}  // namespace
}  // namespace vorlandine::vault
