/*
 * Runs saving, retrying and reopening against a real settings file and real folders, with a sink
 * that records the events. Each test puts a state on disk, calls one function and then checks
 * three things: the answer, the announced events and what settings.json holds. Reading the events
 * also empties the sink, so a check sees only what happened since the previous one.
 */
#include "folder_access/access.hpp"

#include <gtest/gtest.h>

#include "folder_access/bookmark.hpp"
#include "folder_access/test_support.hpp"
#include "vault/core.hpp"

namespace vorlandine::folder_access {
namespace {

using testing_support::FileSettings;
using testing_support::RecordingSink;
using testing_support::TempDir;

// `t` comes first because the settings path and both folders are made from it while the fixture is
// being constructed. `ctx` holds references to the members above it, so a test that changes
// `settings` or `access` changes what the code under test sees.
struct Lasting : ::testing::Test {
  TempDir t;
  FileSettings settings{t.sub("settings.json")};
  RecordingSink sink;
  Access access;
  authority::Authority authority;
  AccessContext ctx{access, settings, sink, authority};
  std::string plays = t.mkdir("Plays");
  std::optional<std::string> app_data = t.mkdir("data/org.kestry.vorlandine");

  // Replaces the whole file, so no key from an earlier case survives.
  void store(const nlohmann::json& j) { t.write("settings.json", j.dump()); }
  std::vector<Json> events() { return sink.take(kStateEvent); }
  static Json issue(const std::string& path, const std::string& message) {
    return FolderAccessIssue{path, message}.to_json();
  }
};

TEST_F(Lasting, BookmarkNamesTheFolderOnlyWhileItIsTheSameFolder) {
  auto b = make_bookmark(plays);
  ASSERT_TRUE(b);
  auto id = vault::file_identity(plays);
  ASSERT_TRUE(id.ok());
  EXPECT_EQ(*b, "id:" + vault::identity_text(*id) + ":" + plays);
  EXPECT_EQ(resolve_bookmark(*b), plays);
  std::filesystem::rename(plays, t.sub("Moved"));
  // The first folder still exists under its new name, so the new one cannot be given the same
  // inode and the identities must differ.
  std::filesystem::create_directory(plays);  // same name, another folder
  EXPECT_FALSE(resolve_bookmark(*b));
  // The bad texts lack a part or spell one wrongly: no identity, no path, an empty path, a device
  // that is not a number, a capital prefix, no dash, or no colon before the path.
  for (const char* bad : {"", "id:", "id:1-2", "id:1-2:", "id:x-2:/a", "ID:1-2:/a", "id:12:/a", "id:1-2/a"})
    EXPECT_FALSE(resolve_bookmark(bad)) << bad;
  // A plain file has an identity too, but only a folder gets a bookmark.
  EXPECT_FALSE(make_bookmark(t.write("file", "x")));
}

TEST_F(Lasting, StoreKeepsTheBookmarkOnlyForTheSameFolderOrOneInside) {
  t.mkdir("Plays/Hamlet");
  t.mkdir("Other");
  // The alias differs from the folder as text but has the same canonical form, which tells a
  // comparison of folders from one of strings.
  ASSERT_EQ(::symlink(plays.c_str(), t.sub("alias").c_str()), 0);
  struct Case {
    std::string stored_vault;  // empty: none stored
    std::string path;
    std::optional<std::string> handle;
    bool bookmark_kept;
  };
  // Without a new handle the old bookmark stays for the same folder, its alias or a folder inside.
  // It goes for a sibling, for a path that does not exist and when no earlier path is stored to
  // compare with. In the last case a new handle replaces it, so the key is there although the
  // folder changed.
  const Case cases[] = {
      {plays, plays, std::nullopt, true},
      {plays, t.sub("alias"), std::nullopt, true},
      {plays, plays + "/Hamlet", std::nullopt, true},
      {plays, t.sub("Other"), std::nullopt, false},
      {plays, t.sub("Missing"), std::nullopt, false},
      {"", plays, std::nullopt, false},
      {plays, t.sub("Other"), std::string("id:new"), true},
  };
  for (const auto& c : cases) {
    nlohmann::json j = {{"lastVaultBookmark", "id:old"}, {"appearance", "dark"}};
    if (!c.stored_vault.empty()) j["lastVault"] = c.stored_vault;
    store(j);
    EXPECT_FALSE(store_last_vault(settings, c.path, c.handle));
    auto after = settings.content();
    EXPECT_EQ(after["lastVault"], c.path);
    // An unrelated key must come through the edit unchanged.
    EXPECT_EQ(after["appearance"], "dark");
    EXPECT_EQ(after.contains("lastVaultBookmark"), c.bookmark_kept) << c.path;
    if (c.handle) {
      EXPECT_EQ(after["lastVaultBookmark"], *c.handle);
    }
  }
}

TEST_F(Lasting, SaveClearsOrRecordsTheIssue) {
  // A clean save announces the cleared state even when nothing was wrong.
  EXPECT_FALSE(save_folder_access(ctx, plays, make_bookmark(plays), std::nullopt));
  EXPECT_EQ(events(), std::vector<Json>{Json()});
  EXPECT_EQ(settings.content()["lastVaultBookmark"], *make_bookmark(plays));

  // The path equals the stored one, so the bookmark from the first save stays in the file even
  // though an issue is recorded.
  auto msg = save_folder_access(ctx, plays, std::nullopt, bookmark_message(true));
  const std::string bookmark_failed = std::string("E-FOLDER-ACCESS: ") + kBookmarkFailedPicked;
  EXPECT_EQ(msg, bookmark_failed);
  EXPECT_EQ(events(), std::vector<Json>{issue(plays, bookmark_failed)});
  EXPECT_EQ(access.issue(), (FolderAccessIssue{plays, bookmark_failed}));

  // A failed store wins over the handle's own problem.
  settings.fail_writes = "settings.json could not be read: Permission denied";
  const std::string store_failed =
      "E-FOLDER-ACCESS: The folder's access could not be saved: settings.json could not be read: Permission denied";
  // Both problems are present here, and the answer names only the store.
  EXPECT_EQ(save_folder_access(ctx, plays, std::nullopt, bookmark_message(true)), store_failed);
  EXPECT_EQ(events(), std::vector<Json>{issue(plays, store_failed)});
  EXPECT_FALSE(bookmark_message(false));
}

TEST_F(Lasting, RetryNeedsAnIssueAndAGrantedFolder) {
  EXPECT_FALSE(retry_folder_access(ctx));
  // Without an issue the retry returns before any write, so the settings file has not even been
  // created.
  EXPECT_FALSE(std::filesystem::exists(settings.file()));
  EXPECT_TRUE(events().empty());

  report_folder_access(ctx, plays, kChooseAgain);
  // Throws away the announcement made by the report, so that the next check on the events is about
  // the retry alone.
  events();
  EXPECT_EQ(retry_folder_access(ctx), std::string(kRetryNotGranted));
  EXPECT_EQ(access.issue(), (FolderAccessIssue{plays, kChooseAgain}));
  EXPECT_TRUE(events().empty());

  // The grant alone leaves the issue standing; the retry then makes a bookmark, stores it and
  // clears the issue.
  authority.grant_folder(plays);
  EXPECT_FALSE(retry_folder_access(ctx));
  EXPECT_FALSE(access.issue());
  EXPECT_EQ(events(), std::vector<Json>{Json()});
  EXPECT_EQ(settings.content()["lastVaultBookmark"], *make_bookmark(plays));
}

TEST_F(Lasting, ReopenGrantsThroughABookmarkThatStillResolves) {
  const std::string hamlet = t.mkdir("Plays/Hamlet");
  const std::string other = t.mkdir("Other");
  struct Case {
    std::string last_vault;
    std::string granted;
  };
  // The bookmark is for Plays in each case. A last folder inside it is granted itself, and one
  // outside gives way to Plays.
  const Case cases[] = {{hamlet, hamlet}, {plays, plays}, {other, plays}};
  for (const auto& c : cases) {
    store({{"lastVault", c.last_vault}, {"lastVaultBookmark", *make_bookmark(plays)}});
    // A made-up issue is set first, so its absence afterwards proves that reopening cleared it.
    access.set(FolderAccessIssue{"x", "y"});
    auto grant = reopen_last_vault(ctx, app_data);
    ASSERT_TRUE(grant) << c.last_vault;
    EXPECT_EQ(grant->path, c.granted);
    EXPECT_EQ(authority.granted_path(grant->handle), c.granted);
    EXPECT_EQ(settings.content()["lastVault"], c.granted);
    // The bookmark still names Plays when Hamlet inside it was granted.
    EXPECT_EQ(settings.content()["lastVaultBookmark"], *make_bookmark(plays));
    EXPECT_FALSE(access.issue());
    EXPECT_EQ(events(), std::vector<Json>{Json()});
  }
}

TEST_F(Lasting, ReopenOfAFolderThatIsNoLongerThere) {
  struct Case {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> messages;  // the issues announced, in order
  };
  // A deleted or moved folder leaves a path with no canonical form, so only the first message goes
  // out. A replaced one leaves a path that exists but has another identity, so the request to
  // choose again follows.
  const Case cases[] = {
      {"deleted", [&] { std::filesystem::remove(plays); }, {kSavedFolderGone}},
      {"moved", [&] { std::filesystem::rename(plays, t.sub("Elsewhere")); }, {kSavedFolderGone}},
      {"replaced",
       [&] {
         std::filesystem::rename(plays, t.sub("Elsewhere"));
         std::filesystem::create_directory(plays);
       },
       {kSavedFolderGone, kChooseAgain}},
  };
  for (const auto& c : cases) {
    // Clears what the previous case left behind, so each case begins with a new Plays folder and a
    // bookmark made for it.
    std::filesystem::remove_all(t.sub("Elsewhere"));
    std::filesystem::remove_all(plays);
    std::filesystem::create_directory(plays);
    store({{"lastVault", plays}, {"lastVaultBookmark", *make_bookmark(plays)}});
    c.change();
    EXPECT_FALSE(reopen_last_vault(ctx, app_data)) << c.what;
    std::vector<Json> expected;
    for (const auto& m : c.messages) expected.push_back(issue(plays, m));
    EXPECT_EQ(events(), expected) << c.what;
    EXPECT_EQ(access.issue()->message, c.messages.back()) << c.what;
  }
}

TEST_F(Lasting, ReopenNeverGrantsAPlainPath) {
  const std::string tutorials = t.mkdir("data/org.kestry.vorlandine/tutorials");
  for (const auto& path : {plays, *app_data, tutorials}) {
    // With no bookmark stored there is nothing that failed to reopen, so the only message is the
    // request to choose again.
    store({{"lastVault", path}});
    EXPECT_FALSE(reopen_last_vault(ctx, app_data)) << path;
    EXPECT_EQ(events(), std::vector<Json>{issue(path, kChooseAgain)});
  }
  // Not through a bookmark either: the program's own folder is no Plays folder.
  for (const auto& path : {*app_data, tutorials}) {
    // This bookmark does resolve; the refusal comes from the app data check, which runs before the
    // save.
    store({{"lastVault", path}, {"lastVaultBookmark", *make_bookmark(path)}});
    EXPECT_FALSE(reopen_last_vault(ctx, app_data)) << path;
    EXPECT_EQ(events(), std::vector<Json>{issue(path, kChooseAgain)});
    EXPECT_EQ(settings.content()["lastVault"], path);  // nothing rewritten
  }
  // Nothing stored, or a value that is not text: nothing to report.
  for (const nlohmann::json& j : {nlohmann::json::object(), nlohmann::json{{"lastVault", 5}, {"lastVaultBookmark", 7}}}) {
    // Numbers in place of texts read as none, so both inputs end without a path to report.
    store(j);
    access.set(std::nullopt);
    EXPECT_FALSE(reopen_last_vault(ctx, app_data));
    EXPECT_TRUE(events().empty());
    EXPECT_FALSE(access.issue());
  }
}

}  // namespace
}  // namespace vorlandine::folder_access
