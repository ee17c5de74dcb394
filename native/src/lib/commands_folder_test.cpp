/*
 * Runs the folder commands against a real host on temporary folders and checks the answers, the
 * saved settings, the events sent and the links opened. ok gives the result of a call that must
 * succeed and err the text of one that must fail. Many tests follow the writer's path: choose a
 * folder in the scripted dialog, open the grant, restart, then ask for the last folder again.
 * State carries over from one call to the next, so the order of steps inside a test matters.
 * restart() starts a new run in which the files and settings remain but folders have to be granted
 * anew.
 */
#include <gtest/gtest.h>

#include "platform/install_support.hpp"

#include <regex>

#include "folder_access/bookmark.hpp"
#include "lib/commands_core.hpp"
#include "lib/folder_host_fixture.hpp"
#include "base/version.hpp"
#include "platform/documents_folder.hpp"

namespace vorlandine {
namespace {

using testing_support::HostFixture;

struct FolderCommands : HostFixture {
  std::string plays = t.mkdir("Plays");
  // Empty when the state is null, which means that there is no folder problem to show.
  std::string issue_message() {
    Json state = ok("folder_access_state");
    return state.is_null() ? "" : state["message"].get<std::string>();
  }
  // The writer chooses the folder in the dialog and the page opens it.
  Json choose_and_open(const std::string& folder) {
    dialogs.answer(folder);
    Json grant = ok("vault_pick_folder", {{"start", nullptr}, {"message", nullptr}});
    // Picking records the choice and grants it; the tests that restart count on this open for the
    // folder to be remembered.
    ok("vault_open", {{"handle", grant["handle"]}, {"playId", nullptr}});
    return grant;
  }
};

TEST_F(FolderCommands, TheCommandsSitBesideTheCoreOnesInOneTable) {
  CommandTable all;
  add_core_commands(all, CoreServices{});
  EXPECT_NO_THROW(add_folder_commands(all, *host));
  EXPECT_NO_THROW(add_vault_commands(all, *host));
  // A command moved to the other kind of thread would still give the same answers, so where it
  // runs is checked by name.
  for (const char* name : {"folder_access_state", "folder_access_retry"}) EXPECT_EQ(all.runs(name), Runs::main) << name;
  for (const char* name : {"vault_open", "vault_write", "vault_pick_folder", "set_last_vault", "app_info"})
    EXPECT_EQ(all.runs(name), Runs::task) << name;
}

TEST_F(FolderCommands, BadArgumentsAnswerTheDispatcherTexts) {
  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  // Arguments are read in order and the first bad one is named. A null `start` passes because it
  // is optional, so the second row fails on `message`; a null `handle` is refused because it is
  // required. A key left out and a key of the wrong type get different texts.
  const Case cases[] = {
      {"vault_pick_folder", {{"start", true}}, "invalid args `start` for command `vault_pick_folder`: invalid type: boolean `true`, expected a string"},
      {"vault_pick_folder", {{"start", nullptr}, {"message", 3}}, "invalid args `message` for command `vault_pick_folder`: invalid type: integer `3`, expected a string"},
      {"vault_folder_below", {{"handle", "h"}}, "invalid args `relative` for command `vault_folder_below`: command vault_folder_below missing required key relative"},
      {"vault_folder_below", {{"handle", nullptr}, {"relative", ""}}, "invalid args `handle` for command `vault_folder_below`: invalid type: null, expected a string"},
      {"vault_folder_facts", Json::object(), "invalid args `path` for command `vault_folder_facts`: command vault_folder_facts missing required key path"},
      {"vault_folder_facts", {{"path", Json::array()}}, "invalid args `path` for command `vault_folder_facts`: invalid type: sequence, expected a string"},
      {"set_last_vault", {{"handle", 1.5}}, "invalid args `handle` for command `set_last_vault`: invalid type: floating point `1.5`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(err(c.command, c.args), c.error) << c.command << " " << c.args.dump();
  // The bad picker calls failed while their arguments were read, before the dialog step.
  EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(FolderCommands, PickFolderShowsTheDialogAndGrantsTheChoice) {
  const std::string file = t.write("notes.txt", "x");
  dialogs.answer(plays);
  Json grant = ok("vault_pick_folder", {{"start", file}, {"message", "That folder is a play. Choose the folder that holds your plays."}});
  // A handle is 32 lowercase hex digits and tells nothing about the path.
  EXPECT_TRUE(std::regex_match(grant["handle"].get<std::string>(), std::regex("[0-9a-f]{32}")));
  EXPECT_EQ(grant["path"], plays);
  auto shown = dialogs.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, dialogs::Kind::PickFolder);
  EXPECT_EQ(shown[0].title, "That folder is a play. Choose the folder that holds your plays.");
  EXPECT_FALSE(shown[0].start);  // a file is no place to start
  EXPECT_EQ(host->picked.peek()->path, plays);
  EXPECT_EQ(host->picked.peek()->bookmark, folder_access::make_bookmark(plays));

  // Cancelled, failed or not a local path: null, and the earlier choice stays.
  dialogs.cancel();
  dialogs.fail();
  dialogs.answer(std::string("sftp://host/plays"));
  // The three scripted answers are used in order, one for each pass: a cancel, a failure, then an
  // address with no leading slash.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ok("vault_pick_folder", {{"start", t.path}, {"message", nullptr}}), Json());
  // A start that is a folder is passed on to the dialog, unlike the file above, and a null message
  // leaves the title unset.
  EXPECT_EQ(dialogs.shown().back().start, t.path);
  EXPECT_FALSE(dialogs.shown().back().title);
  EXPECT_EQ(host->picked.peek()->path, plays);

  // A file has an absolute path, so it gets past the check for a local choice and is refused by
  // the grant itself.
  dialogs.answer(file);
  EXPECT_EQ(err("vault_pick_folder", {{"start", nullptr}, {"message", nullptr}}), "the chosen folder is not available");
}

TEST_F(FolderCommands, DocumentsRootMakesPlaysInsideDocuments) {
  // Neither Docs nor Plays exists yet, so the command has to make both levels.
  const std::string docs = t.sub("home/Docs");
  host->documents = [&] { return std::optional<std::string>(docs); };
  Json grant = ok("vault_documents_root");
  EXPECT_EQ(grant["path"], docs + "/Plays");
  EXPECT_TRUE(std::filesystem::is_directory(docs + "/Plays"));
  EXPECT_EQ(host->picked.peek()->path, docs + "/Plays");

  // A play already in the folder must survive a second call, which finds Plays there and only
  // grants it again.
  t.write("home/Docs/Plays/Hamlet/Hamlet.vorlandine", "{}");
  Json again = ok("vault_documents_root");
  EXPECT_EQ(again["path"], grant["path"]);
  // Each grant gets a handle of its own, even for a path that is already granted.
  EXPECT_NE(again["handle"], grant["handle"]);
  EXPECT_EQ(testing_support::read_file(docs + "/Plays/Hamlet/Hamlet.vorlandine"), "{}");

  host->documents = [] { return std::optional<std::string>(); };
  EXPECT_EQ(err("vault_documents_root"), "unknown path");
  // With a file where Documents should be, Plays cannot be made inside it, and the system's error
  // text is the answer.
  const std::string blocked = t.write("home/NotAFolder", "x");
  host->documents = [&] { return std::optional<std::string>(blocked); };
  EXPECT_EQ(err("vault_documents_root"), "No such file or directory");
}

TEST_F(FolderCommands, DocumentsFolderFollowsTheUserDirs) {
  const std::string home = t.sub("home");
  // With no user-dirs file the answer is Documents in the home folder; once the file names a
  // folder, its $HOME is expanded.
  EXPECT_EQ(documents_folder(), home + "/Documents");
  t.write("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
  EXPECT_EQ(documents_folder(), home + "/Papers");
  // With neither a home folder nor an entry in the file there is nothing to build a path from, so
  // the answer is none.
  env.unset("HOME");
  t.write("config/user-dirs.dirs", "");
  EXPECT_FALSE(documents_folder());
}

TEST_F(FolderCommands, FolderLocations) {
  t.mkdir("Plays/Scenes/Act One");
  const std::string handle = grant(plays);
  // Backslashes count as separators, so Scenes\Act One finds the folder Act One inside Scenes.
  EXPECT_EQ(ok("vault_folder_below", {{"handle", handle}, {"relative", "Scenes\\Act One"}})["path"], plays + "/Scenes/Act One");
  // The path would end at Plays/Other, still inside the granted folder, yet the ".." is enough to
  // have it refused.
  EXPECT_EQ(err("vault_folder_below", {{"handle", handle}, {"relative", "Scenes/../Other"}}), "path escapes the chosen folder");
  EXPECT_EQ(err("vault_folder_below", {{"handle", "feed"}, {"relative", ""}}), "choose this folder in Vorlandine before opening it");
  // Asked twice, to show that the answers do not change after the first call.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ok("vault_cloud_root"), Json());
    EXPECT_EQ(err("vault_default_root"), "choose a Plays folder in the folder panel");
  }
}

TEST_F(FolderCommands, FolderFactsOnlyForFoldersReachedThroughTheProgram) {
  t.write("Plays/Outer/Outer.vorlandine", "{}");
  t.write("Plays/Outer/Inner/Inner.vorlandine", "{}");
  t.write("Plays/Two/Alpha.vorlandine", "{}");
  t.write("Plays/Two/.old.vorlandine", "{}");
  t.mkdir("Plays/Dir/Alpha.vorlandine");
  t.write("Plays/Upper/Alpha.VORLANDINE", "{}");
  const std::string stranger = t.mkdir("Stranger");
  EXPECT_EQ(err("vault_folder_facts", {{"path", stranger}}), "that folder was not chosen or opened in Vorlandine");

  // Putting the folder in host.picked is what a choice in the dialog does, and it alone makes the
  // same question allowed.
  host->picked.replace({stranger, std::nullopt});
  EXPECT_EQ(ok("vault_folder_facts", {{"path", stranger}}).dump(),
            Json({{"path", stranger}, {"isPlay", false}, {"insidePlay", nullptr}, {"providers", Json::array()}, {"listable", true}}).dump());
  std::filesystem::remove(stranger);
  // The folder is still the picked one after it is deleted, so the facts are answered with
  // listable false and not refused.
  Json gone = ok("vault_folder_facts", {{"path", stranger}});
  EXPECT_FALSE(gone["listable"].get<bool>());
  EXPECT_FALSE(gone["isPlay"].get<bool>());

  // With Plays open, the folders below it can be asked about without being picked.
  open(plays);
  struct Case {
    std::string rel;
    bool is_play;
    Json inside;
  };
  // A play is a folder that directly holds a .vorlandine file, whatever the file is called: Two
  // holds Alpha and a hidden file and counts. A folder with that ending does not count, nor does
  // the ending in capitals. Plays itself only holds such files deeper down, and Inner reports
  // Outer as the play around it.
  const Case cases[] = {
      {"Outer/Inner", true, plays + "/Outer"},
      {"Two", true, nullptr},
      {"Dir", false, nullptr},
      {"Upper", false, nullptr},
      {"", false, nullptr},
  };
  for (const auto& c : cases) {
    const std::string path = c.rel.empty() ? plays : plays + "/" + c.rel;
    Json facts = ok("vault_folder_facts", {{"path", path}});
    EXPECT_EQ(facts["isPlay"], c.is_play) << c.rel;
    EXPECT_EQ(facts["insidePlay"], c.inside) << c.rel;
  }
}

TEST_F(FolderCommands, FolderFactsNameTheSyncServices) {
  const std::string home = t.sub("home");
  const std::string dropbox_plays = t.mkdir("home/Dropbox/Plays");
  // Dropbox is found through the path in its info.json, not through the folder's name alone.
  t.write("home/.dropbox/info.json", R"({"personal":{"path":")" + home + R"(/Dropbox"}})");
  // The Syncthing marker sits one level above Plays, so the folders above the asked one are looked
  // at too, and one folder can have two services.
  t.mkdir("home/Dropbox/.stfolder");
  const std::string onedrive = t.mkdir("OneDrive");
  const std::string onedrive_plays = t.mkdir("OneDrive/Plays");
  // Both variables name the same folder, and the service is still listed once.
  env.set("OneDrive", onedrive);
  env.set("OneDriveConsumer", onedrive);
  struct Case {
    std::string path;
    std::vector<std::string> providers;
  };
  const Case cases[] = {{dropbox_plays, {"dropbox", "syncthing"}}, {onedrive_plays, {"onedrive"}}};
  for (const auto& c : cases) {
    // Facts are given only for folders reached through the program, so each case is picked first.
    host->picked.replace({c.path, std::nullopt});
    EXPECT_EQ(ok("vault_folder_facts", {{"path", c.path}})["providers"], Json(c.providers)) << c.path;
  }
}

TEST_F(FolderCommands, TheChosenFolderReopensAtTheNextStart) {
  t.mkdir("Plays/Hamlet");
  choose_and_open(plays);
  // Opening the folder sends a single event whose null state says that access is in order.
  EXPECT_EQ(events("folder-access://state"), std::vector<Json>{Json()});

  restart();
  Json reopened = ok("vault_reopen_last");
  EXPECT_EQ(reopened["path"], plays);
  // The reopened grant works like a picked one: its handle opens the vault with no dialog in this
  // run.
  EXPECT_EQ(ok("vault_open", {{"handle", reopened["handle"]}, {"playId", nullptr}})["root"], plays);
  EXPECT_EQ(issue_message(), "");
  EXPECT_EQ(ok("get_last_vault"), plays);

  // One play of the Plays folder remembered: that play comes back.
  EXPECT_EQ(ok("set_last_vault", {{"handle", grant(plays + "/Hamlet")}}), Json());
  // Hamlet lies inside the remembered Plays folder, so set_last_vault made a bookmark for it, and
  // that lets it reopen after the restart.
  restart();
  EXPECT_EQ(ok("vault_reopen_last")["path"], plays + "/Hamlet");
}

TEST_F(FolderCommands, AFolderThatIsNotWhereItWasAtStart) {
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string message;
  };
  const Case cases[] = {
      {"moved", [&] { std::filesystem::rename(plays, t.sub("Moved")); }, folder_access::kSavedFolderGone},
      {"deleted", [&] { std::filesystem::remove_all(plays); }, folder_access::kSavedFolderGone},
      {"replaced",
       [&] {
         // A different folder now stands at the old path. The path still matches but the bookmark
         // does not, so reopening has to refuse it.
         std::filesystem::rename(plays, t.sub("Moved"));
         std::filesystem::create_directory(plays);
       },
       folder_access::kChooseAgain},
  };
  for (const auto& c : cases) {
    choose_and_open(plays);
    restart();
    // Read and dropped, so that the check below sees only what the reopen sends.
    events("folder-access://state");
    c.change();
    EXPECT_EQ(ok("vault_reopen_last"), Json()) << c.what;
    auto announced = events("folder-access://state");
    ASSERT_FALSE(announced.empty()) << c.what;
    // The first event says that the saved folder is gone in all three cases; only the state read
    // afterwards tells a replaced folder from a missing one.
    EXPECT_EQ(announced.front(), Json({{"path", plays}, {"message", folder_access::kSavedFolderGone}})) << c.what;
    EXPECT_EQ(issue_message(), c.message) << c.what;
    // Not granted in this run: retrying cannot help yet.
    EXPECT_EQ(err("folder_access_retry"), "Choose the folder again to restore access.") << c.what;
    // A retry that fails leaves the message as it was.
    EXPECT_EQ(issue_message(), c.message);

    // The folder is back where it was (a deleted one made anew) and chosen again in this run.
    std::filesystem::remove_all(plays);
    if (std::filesystem::exists(t.sub("Moved"))) std::filesystem::rename(t.sub("Moved"), plays);
    else std::filesystem::create_directory(plays);
    // This grant in the current run is what the retry needs; the same retry failed just above
    // without it.
    grant(plays);
    EXPECT_EQ(ok("folder_access_retry"), Json()) << c.what;
    EXPECT_EQ(ok("folder_access_state"), Json());
    EXPECT_EQ(events("folder-access://state").back(), Json());
    restart();
    // The retry saved access to the folder now at that path, so even one made anew after a
    // deletion reopens in the next run.
    EXPECT_EQ(ok("vault_reopen_last")["path"], plays) << c.what;
    events("folder-access://state");
  }
}

TEST_F(FolderCommands, ReopenWithNothingOrOnlyAPlainPath) {
  EXPECT_EQ(ok("vault_reopen_last"), Json());
  // Having nothing remembered is not a problem to report: no event is sent, the retry succeeds,
  // and no settings file is created.
  EXPECT_TRUE(events("folder-access://state").empty());
  EXPECT_EQ(ok("folder_access_retry"), Json());
  EXPECT_FALSE(std::filesystem::exists(settings_path()));

  // Not even app data, or a folder inside it, is granted by its path alone.
  const std::string tutorials = t.mkdir("data/org.kestry.vorlandine/tutorials");
  for (const auto& path : {app_data(), tutorials, plays}) {
    // Only the path is written, with no bookmark beside it, as if the settings had been edited by
    // hand.
    t.write("data/org.kestry.vorlandine/settings.json", nlohmann::json{{"lastVault", path}}.dump());
    EXPECT_EQ(ok("vault_reopen_last"), Json()) << path;
    EXPECT_EQ(issue_message(), folder_access::kChooseAgain) << path;
  }
}

TEST_F(FolderCommands, LastPlaysFolderCommands) {
  EXPECT_EQ(ok("get_last_vault"), Json());
  EXPECT_EQ(err("reveal_plays_folder"), "no Plays folder has been chosen");
  EXPECT_EQ(err("set_last_vault", {{"handle", "nope"}}), "choose this folder in Vorlandine before opening it");

  const std::string hamlet = t.mkdir("Plays/Hamlet");
  const std::string other = t.mkdir("Other");
  choose_and_open(plays);
  // Kept to show that remembering the same folder again leaves its bookmark alone.
  const std::string saved = settings()["lastVaultBookmark"];

  EXPECT_EQ(ok("set_last_vault", {{"handle", grant(plays)}}), Json());
  EXPECT_EQ(settings()["lastVaultBookmark"], saved);
  EXPECT_EQ(ok("set_last_vault", {{"handle", grant(hamlet)}}), Json());
  EXPECT_EQ(settings()["lastVault"], hamlet);
  // Hamlet lies below the remembered folder, so it gets a bookmark of its own in place of the one
  // for Plays.
  EXPECT_EQ(settings()["lastVaultBookmark"], *folder_access::make_bookmark(hamlet));
  EXPECT_EQ(ok("set_last_vault", {{"handle", grant(other)}}), Json());
  EXPECT_EQ(settings()["lastVault"], other);
  // Other is granted but does not lie inside Hamlet, the folder remembered by now, so its path is
  // saved and the old bookmark is removed rather than left to describe another folder.
  EXPECT_FALSE(settings().contains("lastVaultBookmark"));
  EXPECT_EQ(events("folder-access://state").back(), Json());

  uris.clear();
  EXPECT_EQ(ok("reveal_plays_folder"), Json());
  EXPECT_EQ(uris, std::vector<std::string>{other});
  // The setting still names the folder, so the command has to notice on disk that it has gone.
  std::filesystem::remove(other);
  EXPECT_EQ(err("reveal_plays_folder"), "the Plays folder is not where it was");

  uris.clear();
  for (const char* c : {"open_license", "open_privacy", "open_support"}) EXPECT_EQ(ok(c), Json());
  EXPECT_EQ(uris, (std::vector<std::string>{host->link_host + "/license", host->link_host + "/privacy",
                                            host->link_host + "/support"}));
  // The system handler's own text reaches the page unchanged.
  host->open_with_system = [](const std::string&) { return std::optional<std::string>("the page could not be opened"); };
  EXPECT_EQ(err("open_support"), "the page could not be opened");

  // Run from the build folder: this machine's own copy, which nothing updates.
  EXPECT_EQ(ok("app_info").dump(), Json({{"version", std::string(version())}, {"arch", platform::machine_architecture()}, {"channel", "local"},
                                         {"tracks", {"stable", "beta"}}})
                                       .dump());
}

}  // namespace
}  // namespace vorlandine
