/*
 * Drives the vault commands by name with JSON arguments, as the page does, and checks the answers,
 * the error texts, the files on disk and the events. The fixture makes a Plays folder for each
 * test; most tests fill it, open it and then call commands through ok, err or call. Reading events
 * also clears them, so each expectation covers only what happened since the last one. System
 * failures are brought about with file system hooks that stand while a ScopedFs lives, or by
 * changing the journal folder directly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "folder_access/bookmark.hpp"
#include "lib/folder_host_fixture.hpp"
#include "platform/fault_fs.hpp"
#include "vault/core.hpp"
#include "vault/write_journal.hpp"

namespace vorlandine {
namespace {

using testing_support::HostFixture;
using testing_support::read_file;

// Written out as a literal, so the answer for a file of no bytes is held against a fixed value and
// not against content_hash itself.
const std::string kEmptyHash = "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

struct VaultCommands : HostFixture {
  std::string plays = t.mkdir("Plays");
  std::string at(const std::string& rel) const { return plays + "/" + rel; }
  std::string hash_of(const std::string& bytes) const { return vault::content_hash(bytes); }
  // The journal is keyed by the folder's identity and not by its path. The identity is
  // dereferenced unchecked, so Plays has to exist when this is called.
  std::string journal() const {
    return app_data() + "/transactions/" + vault::identity_text(*vault::file_identity(plays));
  }
  // A saved copy left by an earlier write, as the guarded write keeps one.
  void leave_saved_copy() {
    // Puts a copy straight into the journal, without a write that displaces anything. A failed
    // ASSERT here leaves only this helper; the calling test goes on.
    vault::Intent intent;
    intent.id = "0123abcd";
    intent.rel = "Hamlet/Hamlet.fountain";
    intent.created_ms = 1700000000000;
    ASSERT_TRUE(vault::keep_saved_copy(journal(), intent, "words kept aside").ok());
  }
};

// No folder is opened here, so these texts also show that arguments are read before the vault is
// asked for.
TEST_F(VaultCommands, BadArgumentsAnswerTheDispatcherTexts) {
  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  // Arguments are checked in the order the handler reads them. The first vault_write row has a
  // null "expected", which is allowed, so the complaint is about the absent "rebasable". The
  // vault_list row passes "rel", which does not count as "relDir".
  const Case cases[] = {
      {"vault_open", Json::object(), "invalid args `handle` for command `vault_open`: command vault_open missing required key handle"},
      {"vault_open", {{"handle", "h"}, {"playId", 7}}, "invalid args `playId` for command `vault_open`: invalid type: integer `7`, expected a string"},
      {"vault_read", {{"rel", nullptr}}, "invalid args `rel` for command `vault_read`: invalid type: null, expected a string"},
      {"vault_write", {{"rel", "a"}, {"content", "x"}, {"expected", nullptr}}, "invalid args `rebasable` for command `vault_write`: command vault_write missing required key rebasable"},
      {"vault_write", {{"rel", "a"}, {"content", 1}, {"rebasable", false}}, "invalid args `content` for command `vault_write`: invalid type: integer `1`, expected a string"},
      {"vault_write", {{"rel", "a"}, {"content", "x"}, {"expected", false}, {"rebasable", false}}, "invalid args `expected` for command `vault_write`: invalid type: boolean `false`, expected a string"},
      {"vault_write", {{"rel", "a"}, {"content", "x"}, {"rebasable", "yes"}}, "invalid args `rebasable` for command `vault_write`: invalid type: string \"yes\", expected a boolean"},
      {"vault_create_binary", {{"rel", "a"}}, "invalid args `base64` for command `vault_create_binary`: command vault_create_binary missing required key base64"},
      {"vault_exists", {{"rel", Json::array()}}, "invalid args `rel` for command `vault_exists`: invalid type: sequence, expected a string"},
      {"vault_list", {{"rel", ""}}, "invalid args `relDir` for command `vault_list`: command vault_list missing required key relDir"},
      {"vault_mkdir", {{"rel", Json::object()}}, "invalid args `rel` for command `vault_mkdir`: invalid type: map, expected a string"},
      {"vault_trash", Json::object(), "invalid args `rel` for command `vault_trash`: command vault_trash missing required key rel"},
      {"vault_reveal", {{"rel", 5}}, "invalid args `rel` for command `vault_reveal`: invalid type: integer `5`, expected a string"},
      {"vault_rename", {{"from", "a"}, {"to", nullptr}}, "invalid args `to` for command `vault_rename`: invalid type: null, expected a string"},
      {"vault_begin_move", {{"from", "a"}, {"to", "b"}, {"manifest", "m"}, {"payload", nullptr}}, "invalid args `payload` for command `vault_begin_move`: invalid type: null, expected a string"},
      {"vault_finish_move", Json::object(), "invalid args `id` for command `vault_finish_move`: command vault_finish_move missing required key id"},
      {"vault_rollback_move", {{"id", 1}}, "invalid args `id` for command `vault_rollback_move`: invalid type: integer `1`, expected a string"},
      {"vault_read_saved_copy", {{"id", nullptr}}, "invalid args `id` for command `vault_read_saved_copy`: invalid type: null, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(err(c.command, c.args), c.error) << c.command << " " << c.args.dump();
  EXPECT_TRUE(events("vault://saved-copies").empty());
}

TEST_F(VaultCommands, EveryCommandOfTheOpenFolderNeedsOne) {
  // The arguments are all well formed, so the open folder is the only thing wanting. Renaming "a"
  // to "a" would change nothing, yet it still fails, because the shortcut for equal names comes
  // after the vault is fetched. "eA==" is valid base64 and gets past the decoder.
  const std::pair<const char*, Json> cases[] = {
      {"vault_read", {{"rel", "a"}}},
      {"vault_write", {{"rel", "a"}, {"content", "x"}, {"expected", nullptr}, {"rebasable", false}}},
      {"vault_create_binary", {{"rel", "a"}, {"base64", "eA=="}}},
      {"vault_exists", {{"rel", ""}}},
      {"vault_list", {{"relDir", ""}}},
      {"vault_mkdir", {{"rel", "a"}}},
      {"vault_trash", {{"rel", "a"}}},
      {"vault_reveal", {{"rel", nullptr}}},
      {"vault_rename", {{"from", "a"}, {"to", "a"}}},
      {"vault_begin_move", {{"from", "a"}, {"to", "b"}, {"manifest", "m"}, {"payload", "{}"}}},
      {"vault_finish_move", {{"id", "ab"}}},
      {"vault_rollback_move", {{"id", "ab"}}},
      {"vault_saved_copies", Json::object()},
      {"vault_read_saved_copy", {{"id", "ab"}}},
  };
  for (const auto& [command, args] : cases) EXPECT_EQ(err(command, args), "no vault is open") << command;
  EXPECT_TRUE(events("vault://saved-copies").empty());
}

TEST_F(VaultCommands, OpenAnswersTheFolderItsIdentityAndItsConflictCopies) {
  // The same conflict name is put in three places. Only the one under Hamlet may be reported; .git
  // and .stversions are not searched for conflicts.
  t.write("Plays/Hamlet/Scene 3 (Conflicted Copy 2024-03-05).fountain", "a");
  t.write("Plays/.git/Scene 3 (Conflicted Copy 2024-03-05).fountain", "a");
  t.write("Plays/.stversions/Scene 3 (Conflicted Copy 2024-03-05).fountain", "a");
  t.write("Plays/Hamlet/Hamlet.fountain", "INT. CASTLE");
  Json opened = open(plays);
  const std::string identity = vault::identity_text(*vault::file_identity(plays));
  // Comparing the dumped text covers the whole answer, so an unexpected extra field fails here
  // too.
  EXPECT_EQ(opened.dump(), Json({{"root", plays},
                                 {"identity", identity},
                                 {"moves", Json::array()},
                                 {"conflicts", {"Hamlet/Scene 3 (Conflicted Copy 2024-03-05).fountain"}}})
                               .dump());
  // Opening the folder already makes its journal directory, before any write.
  EXPECT_TRUE(std::filesystem::is_directory(app_data() + "/transactions/" + identity));
  EXPECT_EQ(ok("vault_read", {{"rel", "Hamlet/Hamlet.fountain"}})["content"], "INT. CASTLE");
}

TEST_F(VaultCommands, RefusedOpensAndWhatStaysOpen) {
  open(plays);
  // A handle that was not granted is refused before the vaults are touched, which is why the
  // earlier folder still answers below.
  EXPECT_EQ(err("vault_open", {{"handle", "0123456789abcdef0123456789abcdef"}, {"playId", nullptr}}),
            "choose this folder in Vorlandine before opening it");
  EXPECT_TRUE(ok("vault_exists", {{"rel", ""}}).get<bool>());  // the earlier folder stays open

  // Here the handle is good but its folder is gone by the time of the open. This failure comes
  // from the open itself and, unlike the one above, leaves no vault open.
  const std::string gone = t.mkdir("Gone");
  const std::string handle = grant(gone);
  std::filesystem::remove(gone);
  EXPECT_EQ(err("vault_open", {{"handle", handle}, {"playId", nullptr}}), "vault folder does not exist");
  EXPECT_EQ(err("vault_list", {{"relDir", ""}}), "no vault is open");
}

TEST_F(VaultCommands, OnlyAPlayIdOfThePagesOwnFormBecomesATrashFolder) {
  struct Case {
    Json play_id;
    bool trash;
  };
  // Each refused row breaks one rule: empty, a path that climbs, a slash, lower-case letters, a
  // first character above 7, and 25 characters instead of 26. The folder opens in every case; only
  // the trash folder is left out.
  const Case cases[] = {
      {"01HZX3F8K2M9Q7R4T6V8W0Y2AB", true},
      {"", false},
      {"../../settings", false},
      {"a/b", false},
      {"01hzx3f8k2m9q7r4t6v8w0y2ab", false},
      {"81HZX3F8K2M9Q7R4T6V8W0Y2AB", false},
      {"01HZX3F8K2M9Q7R4T6V8W0Y2A", false},
  };
  // The pick names the very folder that is opened below, so a play open that looked at it would
  // use it up and write the settings.
  host->picked.replace({plays, folder_access::make_bookmark(plays)});
  for (const auto& c : cases) {
    open(plays, c.play_id);
    // The trash folder is not part of the command's answer, so it is read from the open vault
    // itself.
    auto v = host->vaults.current();
    ASSERT_TRUE(v.ok());
    if (c.trash)
      EXPECT_EQ((*v)->trash_folder, app_data() + "/plays/" + c.play_id.get<std::string>() + "/trash");
    else
      EXPECT_FALSE((*v)->trash_folder) << c.play_id;
  }
  // Play opens leave the picked folder and the settings alone.
  EXPECT_TRUE(host->picked.peek());
  // The settings file was not there at the start and must not have been made by any of the opens.
  EXPECT_FALSE(std::filesystem::exists(settings_path()));
  EXPECT_TRUE(events("folder-access://state").empty());
}

TEST_F(VaultCommands, OpeningThePickedFolderSavesTheLastingAccess) {
  const std::string other = t.mkdir("Other");
  // Another folder opened after the choice: nothing saved, the choice is used up.
  host->picked.replace({plays, folder_access::make_bookmark(plays)});
  open(other);
  // The choice is consumed although it did not match, so a later open of Plays could not save
  // access from it.
  EXPECT_FALSE(host->picked.peek());
  EXPECT_FALSE(std::filesystem::exists(settings_path()));

  host->picked.replace({plays, folder_access::make_bookmark(plays)});
  open(plays);
  // Both the path and the bookmark are stored. The event that follows carries null, the state in
  // which nothing is wrong with the access.
  EXPECT_EQ(settings()["lastVault"], plays);
  EXPECT_EQ(settings()["lastVaultBookmark"], *folder_access::make_bookmark(plays));
  EXPECT_EQ(events("folder-access://state"), std::vector<Json>{Json()});

  // A choice whose identity could not be read.
  host->picked.replace({plays, std::nullopt});
  open(plays);
  // The open succeeds without a bookmark, but the page is told that access will not last, with the
  // path and a coded message.
  const std::string no_bookmark = std::string("E-FOLDER-ACCESS: ") + folder_access::kBookmarkFailedPicked;
  EXPECT_EQ(events("folder-access://state"), std::vector<Json>{Json({{"path", plays}, {"message", no_bookmark}})});

  // settings.json cannot be read, so not written either: the folder is open all the same.
  std::filesystem::remove(settings_path());
  // The file is put back so that the read fails on an existing file; an absent one is a normal
  // start, as the opens above show.
  testing::write_text(settings_path(), "{}");
  const std::string settings_file = settings_path();
  // Only opening settings.json fails, with an input/output error; every other call goes through,
  // so the folder itself can open.
  auto unreadable = std::make_unique<HookedFs>([settings_file](const FsCall& c) -> std::optional<IoError> {
    if (c.op == FsOp::Open && c.path == settings_file) return sys_error(EIO);
    return std::nullopt;
  });
  // Held by pointer so that the hook can be lifted in the middle of the test. It is declared after
  // the file system it points to, so it is destroyed first.
  auto scoped = std::make_unique<ScopedFs>(unreadable.get());
  host->picked.replace({plays, folder_access::make_bookmark(plays)});
  Json opened = open(plays);
  EXPECT_EQ(opened["root"], plays);
  auto announced = events("folder-access://state");
  ASSERT_EQ(announced.size(), 1u);
  // rfind with position 0 matches only at the start, so this checks the beginning of the message
  // and leaves the system's own wording after it open.
  EXPECT_EQ(announced[0]["message"].get<std::string>().rfind(
                "E-FOLDER-ACCESS: The folder's access could not be saved: settings.json could not be read: ", 0),
            0u)
      << announced[0].dump();
  // The state command must repeat what was announced, for a page that missed the event.
  EXPECT_EQ(ok("folder_access_state"), announced[0]);

  // Once the file can be written again, a retry restores the lasting access.
  scoped.reset();
  EXPECT_EQ(ok("folder_access_retry"), Json());
  EXPECT_EQ(ok("folder_access_state"), Json());
  EXPECT_EQ(settings()["lastVaultBookmark"], *folder_access::make_bookmark(plays));
}

TEST_F(VaultCommands, ReadExistsAndList) {
  // The byte order mark has to survive the read, in the content as well as in the hash. The next
  // file holds a lone 0xE9, which is not valid UTF-8.
  t.write("Plays/bom.md", "\xEF\xBB\xBFhi");
  t.write("Plays/latin1.md", "caf\xE9");
  t.write("Plays/Zebra.md", "z");
  t.write("Plays/apple.md", "a");
  t.mkdir("Plays/Act");
  t.write("Plays/Act 1", "");
  // The next name has the form of a temporary file, which must stay out of the listing, whereas
  // "Act 1" is an ordinary file that must show.
  t.write("Plays/.Act 1.fountain.7k2q9x.tmp", "");
  t.mkdir("Plays/.stversions");
  // Stands for a file that iCloud has not downloaded: it must be listed and found as
  // "Scene.fountain", yet refuse to be read.
  t.write("Plays/.Scene.fountain.icloud", "");
  // A link inside the vault to a folder outside it. Paths through it are refused, though the link
  // itself is listed.
  ASSERT_EQ(::symlink(t.mkdir("Elsewhere").c_str(), at("lnk").c_str()), 0);
  open(plays);

  EXPECT_EQ(ok("vault_read", {{"rel", "bom.md"}}).dump(),
            Json({{"content", "\xEF\xBB\xBFhi"}, {"hash", hash_of("\xEF\xBB\xBFhi")}}).dump());
  struct Refusal {
    const char* rel;
    const char* error;
  };
  // Each row fails at a different point: the content, the lookup, the path rules, the link, the
  // placeholder and the kind of file.
  const Refusal refusals[] = {
      {"latin1.md", "file is not valid UTF-8"},
      {"missing.md", "No such file or directory"},
      {"../x", "path escapes the vault"},
      {"lnk/x", "path goes through a symbolic link, which the vault does not follow"},
      {"Scene.fountain", "This file is in iCloud and has not finished downloading yet."},
      {"Act", "This document is not a regular file."},
  };
  for (const auto& r : refusals) EXPECT_EQ(err("vault_read", {{"rel", r.rel}}), r.error) << r.rel;

  // This command answers false for a path that escapes or crosses a link, where reading gives an
  // error. The empty path is the vault's root and exists.
  const std::pair<const char*, bool> exists[] = {{"", true}, {"Act", true}, {"Scene.fountain", true},
                                                 {"missing", false}, {"../x", false}, {"lnk/x", false}};
  for (const auto& [rel, answer] : exists) EXPECT_EQ(ok("vault_exists", {{"rel", rel}}), answer) << rel;

  Json listed = ok("vault_list", {{"relDir", "."}});
  std::vector<std::string> names;
  for (const auto& e : listed) names.push_back(e["name"]);
  // The order is by byte value: the dot first, then upper case, then lower case, so "Zebra.md"
  // stands before "apple.md". The indices used below rely on this order.
  EXPECT_EQ(names, (std::vector<std::string>{".stversions", "Act", "Act 1", "Scene.fountain", "Zebra.md",
                                             "apple.md", "bom.md", "latin1.md", "lnk"}));
  // Folders such as .stversions are listed but marked, so the page can tell them from the user's
  // own.
  EXPECT_EQ(listed[0]["isSyncArtifact"], true);
  const Json& placeholder = listed[3];
  // The placeholder is listed under the real file's name, and with no modification time, since the
  // real file is not here.
  EXPECT_EQ(placeholder.dump(), Json({{"name", "Scene.fountain"}, {"relPath", "Scene.fountain"}, {"isDir", false},
                                      {"isSyncArtifact", false}, {"modifiedMs", nullptr}})
                                    .dump());
  EXPECT_TRUE(listed[1]["isDir"].get<bool>());
  EXPECT_FALSE(listed[8]["isDir"].get<bool>());  // a link to a folder is no folder here
  EXPECT_TRUE(listed[4]["modifiedMs"].is_number_unsigned());
  EXPECT_EQ(err("vault_list", {{"relDir", "nowhere"}}), "No such file or directory");
}

TEST_F(VaultCommands, MkdirTrashAndReveal) {
  t.mkdir("Plays/A");
  t.write("Plays/A/f", "x");
  t.write("Plays/Hamlet/Hamlet.fountain", "x");
  open(plays);
  // The missing folder B is made on the way to C. Repeating it for a folder that exists, or for
  // the root, succeeds; only a file in the way is an error.
  EXPECT_EQ(ok("vault_mkdir", {{"rel", "A/B/C"}}), Json());
  EXPECT_TRUE(std::filesystem::is_directory(at("A/B/C")));
  EXPECT_EQ(ok("vault_mkdir", {{"rel", "A/B"}}), Json());
  EXPECT_EQ(ok("vault_mkdir", {{"rel", ""}}), Json());
  EXPECT_EQ(err("vault_mkdir", {{"rel", "A/f"}}), "File exists");
  EXPECT_EQ(err("vault_mkdir", {{"rel", "../up"}}), "path escapes the vault");

  // The open folder itself never goes to the Trash.
  for (const char* rel : {"", ".", "./"})
    EXPECT_EQ(err("vault_trash", {{"rel", rel}}), "The open folder itself cannot be moved to the Trash.") << rel;
  // This path would come back to the root, but it is refused for its ".." and does not reach the
  // check for the open folder.
  EXPECT_EQ(err("vault_trash", {{"rel", "A/.."}}), "path escapes the vault");
  // Looked at after the refusals and before the one real call, so nothing may have reached the
  // trash yet.
  EXPECT_TRUE(trash.trashed.empty());
  EXPECT_TRUE(std::filesystem::exists(plays));
  EXPECT_EQ(ok("vault_trash", {{"rel", "Hamlet"}}), Json());
  EXPECT_EQ(trash.trashed, std::vector<std::string>{at("Hamlet")});
  EXPECT_EQ(err("vault_trash", {{"rel", "../Other"}}), "path escapes the vault");

  EXPECT_EQ(ok("vault_reveal", {{"rel", "A/f"}}), Json());
  EXPECT_EQ(reveal.shown, std::vector<std::string>{file_uri(at("A/f"))});
  // Null, empty, missing and escaping paths all end in the same fallback: the vault's root is
  // opened and the command succeeds.
  for (const Json& rel : {Json(), Json(""), Json("missing"), Json("../x")}) {
    // Cleared on each round, so one round's opened folder cannot pass for the next one's.
    uris.clear();
    EXPECT_EQ(ok("vault_reveal", {{"rel", rel}}), Json());
    EXPECT_EQ(uris, std::vector<std::string>{plays}) << rel;
  }
}

TEST_F(VaultCommands, WriteOutcomesAndTheSavedCopiesEvent) {
  open(plays);
  const Json root = plays;
  // A discarded JSON value marks an argument to be left out altogether, which is a different call
  // from passing null; the last two cases below try both.
  auto write = [&](const std::string& rel, const std::string& content, const Json& expected, bool rebasable) {
    Json args = {{"rel", rel}, {"content", content}, {"rebasable", rebasable}};
    if (!expected.is_discarded()) args["expected"] = expected;
    return call("vault_write", args);
  };
  const Json absent = Json(Json::value_t::discarded);

  // No saved copy anywhere: a write tells nothing.
  Answer created = write("Hamlet/Hamlet.fountain", "one", "", false);
  EXPECT_EQ(created.text, Json({{"status", "ok"}, {"hash", hash_of("one")}}).dump());
  EXPECT_TRUE(events("vault://saved-copies").empty());

  // From here on a copy is waiting, so each write has to announce it, whatever its own outcome.
  leave_saved_copy();
  struct Case {
    const char* what;
    std::string content;
    Json expected;
    bool rebasable;
    bool ok;
    std::string answer;  // the result's JSON, or the error text
    std::string on_disk;
  };
  // The rows run in order on one file, each starting from what the row before left. "replace"
  // gives the hash of "one" and wins. "collision" gives an empty hash although the file exists,
  // and "stale" the hash of "one" although "two" is there; both keep "two" and answer its hash.
  // With no hash, or a null one, the file is replaced without comparison.
  const Case cases[] = {
      {"replace", "two", hash_of("one"), false, true, Json({{"status", "ok"}, {"hash", hash_of("two")}}).dump(), "two"},
      {"collision", "three", "", false, true, Json({{"status", "collision"}, {"hash", hash_of("two")}}).dump(), "two"},
      {"stale", "three", hash_of("one"), true, true, Json({{"status", "stale"}, {"hash", hash_of("two")}}).dump(), "two"},
      {"no comparison", "four", absent, false, true, Json({{"status", "ok"}, {"hash", hash_of("four")}}).dump(), "four"},
      {"null comparison", "five", nullptr, false, true, Json({{"status", "ok"}, {"hash", hash_of("five")}}).dump(), "five"},
  };
  for (const auto& c : cases) {
    Answer a = write("Hamlet/Hamlet.fountain", c.content, c.expected, c.rebasable);
    EXPECT_EQ(a.ok, c.ok) << c.what;
    EXPECT_EQ(a.text, c.answer) << c.what;
    EXPECT_EQ(read_file(at("Hamlet/Hamlet.fountain")), c.on_disk) << c.what;
    // Exactly one event for each write, with the vault's root as its payload, also for those that
    // changed nothing.
    EXPECT_EQ(events("vault://saved-copies"), std::vector<Json>{root}) << c.what;
  }

  // Refusals still look for saved copies.
  EXPECT_EQ(write("../escape.md", "x", nullptr, false).text, "path escapes the vault");
  EXPECT_EQ(events("vault://saved-copies"), std::vector<Json>{root});
  {
    // Opening this one file fails with a permission error while the hook stands. The mode bits
    // alone would not stop a process running as root. The mode is put back afterwards so that
    // later steps can write.
    HookedFs held([&](const FsCall& c) -> std::optional<IoError> {
      if (c.op == FsOp::Open && c.path == at("Hamlet/Hamlet.fountain")) return sys_error(EACCES);
      return std::nullopt;
    });
    ScopedFs scoped(&held);
    ::chmod(at("Hamlet/Hamlet.fountain").c_str(), 0444);
    EXPECT_EQ(write("Hamlet/Hamlet.fountain", "x", nullptr, false).text, "locked: Permission denied");
    ::chmod(at("Hamlet/Hamlet.fountain").c_str(), 0644);
  }
  // The write refused as locked has announced the waiting copy too.
  EXPECT_EQ(events("vault://saved-copies"), std::vector<Json>{root});

  // A journal whose saved copies cannot be listed is told too.
  std::filesystem::remove_all(journal() + "/saved-copies");
  // With the folder of saved copies removed, the list counts as empty, so a new file is written
  // and nothing is announced.
  EXPECT_TRUE(write("notes.md", "n", "", false).ok);
  EXPECT_TRUE(events("vault://saved-copies").empty());
  // Nor can one that could not keep what a save displaces: the save is refused first.
  std::filesystem::remove_all(journal() + "/saved-copies");
  // t.write takes a path below the temporary root, so that prefix and its slash are cut from the
  // journal's path. A plain file now stands where the folder belongs.
  t.write(journal().substr(t.path.size() + 1) + "/saved-copies", "not a folder");
  // Replacing "n" would need a place to keep the old text, so the save fails and the old text
  // stays. The copies cannot be listed either, and that alone is reason to announce.
  EXPECT_FALSE(write("notes.md", "m", hash_of("n"), false).ok);
  EXPECT_EQ(read_file(at("notes.md")), "n");
  EXPECT_EQ(events("vault://saved-copies"), std::vector<Json>{root});
}

TEST_F(VaultCommands, SavedCopiesAreListedAndRead) {
  open(plays);
  // A journal without copies answers an empty array and not an error.
  EXPECT_EQ(ok("vault_saved_copies"), Json::array());
  leave_saved_copy();
  Json copies = ok("vault_saved_copies");
  ASSERT_EQ(copies.size(), 1u);
  const std::string id = copies[0]["id"];
  // The answer gives the id, path, hash and time that leave_saved_copy put in, but not the words
  // themselves; those come from the read below.
  EXPECT_EQ(copies[0].dump(), Json({{"id", id}, {"rel", "Hamlet/Hamlet.fountain"}, {"hash", hash_of("words kept aside")},
                                    {"createdMs", 1700000000000}})
                                  .dump());
  EXPECT_EQ(ok("vault_read_saved_copy", {{"id", id}}), "words kept aside");
  vault::Intent latin1;
  latin1.id = "4567";
  latin1.rel = "notes.md";
  ASSERT_TRUE(vault::keep_saved_copy(journal(), latin1, "caf\xE9").ok());
  // A copy's id is the intent's id, a dash and the SHA-256 of its bytes, so the test can name the
  // copy without listing it.
  const std::string latin1_id = "4567-" + vault::sha256_hex("caf\xE9");
  EXPECT_EQ(err("vault_read_saved_copy", {{"id", latin1_id}}), "The saved copy is not valid UTF-8.");
}

TEST_F(VaultCommands, CreateFromBytes) {
  // Over the limit before anything else, even with no folder open.
  EXPECT_EQ(err("vault_create_binary", {{"rel", "a"}, {"base64", std::string(22'369'625, 'A')}}),
            "This file exceeds the 16 MiB import limit.");
  open(plays);
  // Empty base64 is valid and makes a file of no bytes. The Originals folder does not exist yet
  // and is made on the way.
  EXPECT_EQ(ok("vault_create_binary", {{"rel", "Originals/empty.bin"}, {"base64", ""}}).dump(),
            Json({{"status", "ok"}, {"hash", kEmptyHash}}).dump());
  // "Zm9v" decodes to "foo" and "YmFy" to "bar". The second call finds the file there and answers
  // a collision with the hash of "foo", and the file keeps its bytes.
  Json first = ok("vault_create_binary", {{"rel", "Originals/a.pdf"}, {"base64", "Zm9v"}});
  EXPECT_EQ(first.dump(), Json({{"status", "ok"}, {"hash", hash_of("foo")}}).dump());
  Json second = ok("vault_create_binary", {{"rel", "Originals/a.pdf"}, {"base64", "YmFy"}});
  EXPECT_EQ(second.dump(), Json({{"status", "collision"}, {"hash", hash_of("foo")}}).dump());
  EXPECT_EQ(read_file(at("Originals/a.pdf")), "foo");
  EXPECT_EQ(ok("vault_create_binary", {{"rel", "b"}, {"base64", "Zm8="}})["status"], "ok");
  // A folder at the name is an error and not a collision, since it has no content to hash.
  t.mkdir("Plays/Originals/folder.pdf");
  EXPECT_EQ(err("vault_create_binary", {{"rel", "Originals/folder.pdf"}, {"base64", "Zm9v"}}), "is a directory");

  // In order: a trailing newline, a length that is no multiple of four, the URL-safe characters,
  // leftover bits that are not zero, padding before the end, too much padding, and a space. A
  // lenient decoder would let several of these pass.
  for (const char* bad : {"Zm9v\n", "Zm9", "Zm9v-_8=", "Zm9=", "Zg=a", "Z===", "Zm 9v"}) {
    Answer a = call("vault_create_binary", {{"rel", "c"}, {"base64", bad}});
    EXPECT_FALSE(a.ok) << bad;
    EXPECT_FALSE(a.text.empty());
  }
  EXPECT_FALSE(std::filesystem::exists(at("c")));

  // Exactly as long as the character limit allows. The 5,592,406 groups give 16,777,218 bytes,
  // less one for the padding, so the text passes the first check and only the size after decoding
  // refuses it.
  std::string limit_plus_one(22'369'624, 'A');
  limit_plus_one.back() = '=';  // 16,777,217 bytes
  EXPECT_EQ(err("vault_create_binary", {{"rel", "big"}, {"base64", limit_plus_one}}),
            "This file exceeds the 16 MiB import limit.");
  EXPECT_FALSE(std::filesystem::exists(at("big")));
  EXPECT_TRUE(events("vault://saved-copies").empty());
}

TEST_F(VaultCommands, RenameAndTheMoveProtocol) {
  t.write("Plays/a.md", "a");
  t.write("Plays/b.md", "b");
  t.write("Plays/Hamlet.vorlandine", "{}");
  open(plays);
  // A rename to the same name succeeds without a move, while the next two fail for a taken target
  // and a missing source.
  EXPECT_EQ(ok("vault_rename", {{"from", "a.md"}, {"to", "a.md"}}), Json());
  EXPECT_EQ(err("vault_rename", {{"from", "a.md"}, {"to", "b.md"}}), "Something is already at that name, so nothing was moved.");
  EXPECT_EQ(err("vault_rename", {{"from", "missing.md"}, {"to", "c.md"}}), "No such file or directory");
  // A change of case alone is a real rename as long as no other file holds the new name.
  EXPECT_EQ(ok("vault_rename", {{"from", "a.md"}, {"to", "A.md"}}), Json());
  EXPECT_EQ(read_file(at("A.md")), "a");
  // Names that differ only in case are two files here: neither is lost.
  t.write("Plays/act.md", "lower");
  t.write("Plays/Act.md", "upper");
  EXPECT_EQ(err("vault_rename", {{"from", "Act.md"}, {"to", "act.md"}}), "Something is already at that name, so nothing was moved.");
  EXPECT_EQ(read_file(at("act.md")), "lower");
  EXPECT_EQ(read_file(at("Act.md")), "upper");

  // Goes through ok because a refused move is still a successful call: the refusal is in the
  // answer's status.
  auto begin = [&](const std::string& from, const std::string& to, const std::string& payload) {
    return ok("vault_begin_move", {{"from", from}, {"to", to}, {"manifest", "Hamlet.vorlandine"}, {"payload", payload}});
  };
  // Unlike vault_rename, beginning a move onto the same name is refused. "blocked" is false
  // because no earlier move is open.
  EXPECT_EQ(begin("b.md", "b.md", "{}").dump(),
            Json({{"status", "refused"}, {"message", "Something is already at that name, so nothing was moved."}, {"blocked", false}}).dump());
  EXPECT_EQ(begin("b.md", "c.md", std::string(65537, 'x'))["message"], "move metadata is too large");

  // 65,536 characters is the largest payload taken; one more was refused above. The text is not
  // JSON, so the payload is evidently not parsed here.
  Json started = begin("b.md", "c.md", std::string(65536, 'x'));
  ASSERT_EQ(started["status"], "ok") << started.dump();
  const std::string id = started["intent"]["id"];
  EXPECT_EQ(started["intent"]["from"], "b.md");
  EXPECT_EQ(started["intent"]["to"], "c.md");
  EXPECT_EQ(started["intent"]["manifest"], "Hamlet.vorlandine");
  // The file has already moved when the begin answers; what remains open is the record of the
  // move.
  EXPECT_EQ(read_file(at("c.md")), "b");
  // While that record is open a second move is refused with "blocked" set, which tells this
  // refusal from one about the names.
  EXPECT_EQ(begin("A.md", "d.md", "{}").dump(),
            Json({{"status", "refused"}, {"message", "An earlier file move needs to finish first. Reopen the play."}, {"blocked", true}}).dump());
  // Only the manifest may be written while the move is open.
  EXPECT_EQ(err("vault_write", {{"rel", "A.md"}, {"content", "x"}, {"expected", nullptr}, {"rebasable", false}}),
            "A file move has not finished. Reopen the play to finish it before saving.");
  // The manifest named when the move began is the exception, so it can be saved with the move
  // still open.
  EXPECT_EQ(ok("vault_write", {{"rel", "Hamlet.vorlandine"}, {"content", "{\"v\":1}"}, {"expected", nullptr}, {"rebasable", true}})["status"], "ok");

  // Rolling back returns the file to its old name and closes the record, so finishing the same id
  // afterwards has nothing to do and succeeds, even twice.
  EXPECT_EQ(ok("vault_rollback_move", {{"id", id}}), Json());
  EXPECT_EQ(read_file(at("b.md")), "b");
  EXPECT_EQ(ok("vault_finish_move", {{"id", id}}), Json());
  EXPECT_EQ(ok("vault_finish_move", {{"id", id}}), Json());
  // "xyz" fails on its form. "abc" has an acceptable form but no record, which rolling back
  // reports as an error.
  EXPECT_EQ(err("vault_finish_move", {{"id", "xyz"}}), "invalid move identifier");
  EXPECT_EQ(err("vault_rollback_move", {{"id", "abc"}}), "The unfinished move record is missing.");
  // A refused roll back leaves nothing held: the next move may begin.
  EXPECT_EQ(begin("b.md", "c.md", "{}")["status"], "ok");
}

}  // namespace
}  // namespace vorlandine
