/*
 * Runs vault file moves end to end in a real folder: starting a move, rolling it back, finishing
 * it, and recovering leftover records when the vault is opened again. A move without a payload
 * leaves no record behind, while one with a payload keeps its record, and holds back other saves,
 * until finish_move is called with its id. The recovery tests plant records in the journal's moves
 * folder and then open the vault, standing in for a process that died halfway. Error texts are
 * compared word for word, so rewording one in the engine fails a test here.
 */
#include "vault/move_journal.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "vault/records.hpp"
#include "vault/test_support.hpp"

namespace vorlandine::vault {
namespace {

using testing::exists;
using testing::get;
using testing::put;

class Moves : public ::testing::Test, public testing::VaultFixture {
 protected:
  // This takes for granted that the vault was opened with a journal; begin_move_answer also copes
  // with a vault that has none.
  MoveJournal& journal_of(const VaultRef& v) { return *v->move_journal; }
};

TEST_F(Moves, RenameMovesAndLeavesNoRecord) {
  put(at("Play/a.md"), "words");
  auto v = open();
  // Play/Act does not exist yet, so the move has to create the target's parent folder.
  auto r = move_in_vault(*v, "Play/a.md", "Play/Act/b.md", std::nullopt, std::nullopt);
  ASSERT_TRUE(r.ok()) << r.error().text;
  // Success with an empty optional: without a payload there is no pending move for the caller to
  // finish.
  EXPECT_FALSE(r->has_value());
  EXPECT_EQ(get(at("Play/Act/b.md")), "words");
  EXPECT_FALSE(exists(at("Play/a.md")));
  EXPECT_TRUE(journal_of(v).unfinished_moves()->empty());
  EXPECT_FALSE(journal_of(v).holds_journal());
  // The arriving file is the program's own change.
  EXPECT_TRUE(state.own_writes()->match(at("Play/Act/b.md"))->own);
  // A rename with no payload answers the page that no intent was kept.
  put(at("Play/c.md"), "c");
  EXPECT_EQ(begin_move(*v, "Play/c.md", "Play/d.md", std::nullopt, std::nullopt).error().text,
            "The move has no metadata intent.");
}

TEST_F(Moves, RefusalsOfAStart) {
  put(at("a.md"), "a");
  put(at("b.md"), "b");
  // iCloud leaves a placeholder with a leading dot and an .icloud ending, so cloud.md itself is
  // absent and only this name tells that it exists.
  put(at(".cloud.md.icloud"), "");
  auto v = open();
  struct Case {
    std::string from, to;
    std::optional<std::string> payload;
    std::string text;
  } cases[] = {
      {"a.md", "a.md", std::nullopt, "Something is already at that name, so nothing was moved."},
      {"a.md", "b.md", std::nullopt, "Something is already at that name, so nothing was moved."},
      {"a.md", "B.md", std::nullopt, ""},  // a different name here: allowed
      {"cloud.md", "c2.md", std::nullopt, "This file is in iCloud and has not finished downloading yet."},
      {"b.md", "c.md", std::string(65537, 'p'), "move metadata is too large"},
      // Within the payload's bound, but its record would pass the reader's: refused before writing.
      {"b.md", "c.md", std::string(65536, '\x01'), "move metadata is too large"},
      {"nothing.md", "n.md", std::nullopt, "No such file or directory"},
  };
  // The cases share one vault and run in order. The third really renames a.md to B.md, which is
  // why the later ones start from b.md.
  for (const auto& c : cases) {
    auto r = move_in_vault(*v, c.from, c.to, std::nullopt, c.payload);
    if (c.text.empty()) {
      EXPECT_TRUE(r.ok()) << c.from;
      continue;
    }
    ASSERT_FALSE(r.ok()) << c.from << " -> " << c.to;
    // A system error such as the missing file is put into words by describe_io_error, so the cases
    // compare its result and not the raw text.
    EXPECT_EQ(describe_io_error(r.error()), c.text);
    EXPECT_FALSE(journal_of(v).holds_journal());
  }
  EXPECT_EQ(get(at("b.md")), "b");
  // 65536 bytes is the largest payload taken; one more was refused above. The same number of 0x01
  // bytes was refused too, because JSON writes each as a six-character escape, 393216 characters
  // in all.
  auto exact = begin_move(*v, "b.md", "c.md", std::nullopt, std::string(65536, 'p'));
  ASSERT_TRUE(exact.ok()) << exact.error().text;
  ASSERT_TRUE(finish_move(*v, exact->move.id).ok());
}

TEST_F(Moves, CaseOnlyRenameOnlyOntoTheSameFile) {
  put(at("scene.md"), "lower");
  // Holding both spellings at once needs a case-sensitive file system; elsewhere the second put
  // would overwrite the first.
  put(at("Other.md"), "upper other");
  put(at("other.md"), "lower other");
  auto v = open();
  ASSERT_TRUE(move_in_vault(*v, "scene.md", "Scene.md", std::nullopt, std::nullopt).ok());
  // Capitals come before small letters in byte order. The exact list also proves that no stop-over
  // name is left behind by the case-only rename.
  EXPECT_EQ(testing::names_in(root), (std::vector<std::string>{"Other.md", "Scene.md", "other.md"}));
  // Two different files whose names differ only in case: refused like any taken name.
  auto r = move_in_vault(*v, "other.md", "Other.md", std::nullopt, std::nullopt);
  EXPECT_EQ(r.error().text, "Something is already at that name, so nothing was moved.");
  EXPECT_EQ(get(at("Other.md")), "upper other");
  EXPECT_EQ(get(at("other.md")), "lower other");
}

TEST_F(Moves, PayloadMoveHoldsSavesToItsManifest) {
  put(at("Play/Play.vorlandine"), "{\"binder\":[]}");
  put(at("Play/a.md"), "a");
  put(at("Play/other.md"), "o");
  auto v = open();
  // The file has already moved when begin_move returns. What stays open is the record, which gives
  // the caller time to save the manifest before calling finish_move.
  auto rec = begin_move(*v, "Play/a.md", "Play/b.md", "Play/Play.vorlandine", "reloc");
  ASSERT_TRUE(rec.ok()) << rec.error().text;
  EXPECT_EQ(rec->move.payload, "reloc");
  EXPECT_TRUE(exists(at("Play/b.md")));
  // The id is made by the engine, so it is spliced into the expected text; the rest pins the order
  // of the keys as well as their values.
  EXPECT_EQ(to_json(rec->move).dump(),
            R"({"id":")" + rec->move.id +
                R"(","from":"Play/a.md","to":"Play/b.md","manifest":"Play/Play.vorlandine","payload":"reloc"})");

  const char* held = "A file move has not finished. Reopen the play to finish it before saving.";
  // Only the manifest's path as the record spells it passes the hold. Another file, another case
  // of the folder and a backslash for the slash are all refused.
  for (const char* rel : {"Play/other.md", "play/Play.vorlandine", "Play\\Play.vorlandine"})
    EXPECT_EQ(write_guarded(*v, rel, "x", std::nullopt, false).error().text, held) << rel;
  EXPECT_EQ(write_guarded(*v, "Play/Play.vorlandine", "{\"binder\":[1]}", std::nullopt, false)->status, "ok");
  EXPECT_EQ(begin_move(*v, "Play/other.md", "Play/o2.md", std::nullopt, "p").error().text,
            "An earlier file move needs to finish first. Reopen the play.");

  // Another window of the program cannot save into the folder meanwhile.
  pid_t pid = ::fork();
  if (pid == 0) {
    // The child opens the folder again with a state of its own instead of using the vault it
    // inherited, so the refusals below are those a separate window would meet.
    VaultState other;
    auto o = open_vault_folder(root, other.own_writes(), std::nullopt);
    attach_journal_folders(**o, app);
    auto w = write_guarded(**o, "Play/other.md", "x", std::nullopt, false);
    // Both checks are folded into the exit code, because a failed expectation in the child would
    // not reach the parent's test run. Leaving by _exit keeps the child from returning into the
    // test runner.
    bool refused = !w.ok() && describe_io_error(w.error()) == kLockHeldText;
    auto m = (*o)->move_journal->finish_journaled_move(root, rec->move.id);
    bool busy = !m.ok() && m.error().text ==
                               "A file operation in another window has not finished yet. Try again.";
    ::_exit(refused && busy ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal fails here too, since WIFEXITED is then false.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // By now the manifest holds the {"binder":[1]} saved during the hold, and finishing must keep
  // that content.
  std::string manifest_before = get(at("Play/Play.vorlandine"));
  ASSERT_TRUE(finish_move(*v, rec->move.id).ok());
  EXPECT_EQ(get(at("Play/Play.vorlandine")), manifest_before);  // flushed, never truncated
  EXPECT_FALSE(journal_of(v).holds_journal());
  EXPECT_EQ(write_guarded(*v, "Play/other.md", "x", std::nullopt, false)->status, "ok");
}

TEST_F(Moves, RollbackPutsTheFileBackAndTheRecordStaysUntilFinished) {
  put(at("a.md"), "a");
  auto v = open();
  auto rec = begin_move(*v, "a.md", "sub/b.md", std::nullopt, "p");
  ASSERT_TRUE(rec.ok());
  // Undoing a move and closing it are separate calls. A caller that stops after the rollback still
  // has an unfinished move in the journal.
  ASSERT_TRUE(rollback_move(*v, rec->move.id).ok());
  EXPECT_EQ(get(at("a.md")), "a");
  EXPECT_FALSE(exists(at("sub/b.md")));
  EXPECT_EQ(journal_of(v).unfinished_moves()->size(), 1u);
  // "abc" is a well-formed id without a record. Rolling it back is an error, as there is nothing
  // to undo, whereas finishing such an id succeeds.
  EXPECT_EQ(rollback_move(*v, "abc").error().text, "The unfinished move record is missing.");
  ASSERT_TRUE(finish_move(*v, rec->move.id).ok());
  EXPECT_TRUE(journal_of(v).unfinished_moves()->empty());
  // Finishing an id with no record succeeds; a malformed id never becomes a path.
  EXPECT_TRUE(finish_move(*v, "12ab").ok());
  // "xyz" has no separator or dot and is refused all the same; the ids accepted in these tests
  // consist of hex digits.
  for (const char* bad : {"a.b", "a/b", "", "xyz"})
    EXPECT_EQ(finish_move(*v, bad).error().text, "invalid move identifier") << bad;
}

TEST_F(Moves, RecoveryRollsForwardAndHandsBackPayloadMoves) {
  put(at("scene.md"), "s");
  put(at("x.md"), "x");
  open();
  std::string j = journal();
  // A case-only rename killed between its two moves: the file waits at the stop-over name.
  put(at(".scene.md.1.tmp"), "s");
  std::filesystem::remove(at("scene.md"));
  // The identity comes from the stop-over file because that is where the moving file is at this
  // point. Recovery compares it before touching anything.
  MoveRecord a{{"10", "scene.md", "Scene.md", std::nullopt, std::nullopt}, ".scene.md.1.tmp",
               *file_identity(at(".scene.md.1.tmp"))};
  // A move with a payload whose record was written before the file moved.
  MoveRecord b{{"20", "x.md", "dir/x.md", "Play.vorlandine", "reloc"}, std::nullopt,
               *file_identity(at("x.md"))};
  for (const auto& r : {a, b})
    ASSERT_TRUE(write_journal_record(j + "/moves/" + r.move.id + ".json", encode_move_record(r)).ok());
  auto opened = state.open(root, app);
  ASSERT_TRUE(opened.ok()) << opened.error().text;
  EXPECT_EQ(get(at("Scene.md")), "s");
  EXPECT_EQ(get(at("dir/x.md")), "x");
  // Both moves were completed, but only the one with a payload is handed back, since the page
  // still has work to do for it.
  ASSERT_EQ(opened->moves.size(), 1u);
  EXPECT_EQ(opened->moves[0].id, "20");
  EXPECT_EQ(to_json(*opened)["moves"][0]["payload"], "reloc");
}

TEST_F(Moves, RecordsThatCannotBeTrustedStopMovesAndSaves) {
  put(at("a.md"), "a");
  auto v = open();
  std::string j = journal();
  // This record says id 30 but is planted as 31.json, so its name and content disagree.
  MoveRecord r{{"30", "a.md", "b.md", std::nullopt, "p"}, std::nullopt, *file_identity(at("a.md"))};
  struct Case {
    std::string name, body, text;
  } cases[] = {
      {"31.json", encode_move_record(r), "The unfinished move record has a different identity."},
      {"zz.json", encode_move_record(MoveRecord{{"z/z", "a", "b", {}, {}}, {}, {}}), "invalid move identifier"},
      {"32.json", "{\"id\":\"32\"}", "missing field `from` at line 1 column 11"},
      {"33.json", std::string(131073, ' '), "The unfinished move record could not be read safely."},
  };
  // In the 32.json case, column 11 is the closing brace of the 11-character body. The 131073
  // blanks of 33.json get the unreadable-record text instead of a JSON error, so they are turned
  // down before parsing.
  for (const auto& c : cases) {
    put(j + "/moves/" + c.name, c.body);
    EXPECT_EQ(journal_of(v).unfinished_moves().error().text, c.text);
    // A record that cannot be read still counts as unfinished; otherwise damage to it would let
    // saves through.
    EXPECT_TRUE(journal_of(v).has_unfinished_moves());
    // This save has to come before begin_move, because the failed start takes the hold and the
    // refusal then has a different text.
    EXPECT_EQ(write_guarded(*v, "a.md", "x", std::nullopt, false).error().text,
              "An unfinished file move needs recovery. Reopen the play before saving.");
    EXPECT_EQ(begin_move(*v, "a.md", "c.md", std::nullopt, "p").error().text,
              "An earlier file move needs recovery. Reopen the play.");
    // A start that found trouble keeps the hold: this process's saves stay refused.
    EXPECT_EQ(write_guarded(*v, "a.md", "x", std::nullopt, false).error().text,
              "A file move has not finished. Reopen the play to finish it before saving.");
    std::filesystem::remove(j + "/moves/" + c.name);
    v.reset();  // the hold goes with the vault
    v = open();
  }
  EXPECT_EQ(get(at("a.md")), "a");
}

TEST_F(Moves, AFileReplacedBeforeRecoveryKeepsItsRecord) {
  put(at("a.md"), "a");
  open();
  std::string j = journal();
  MoveRecord r{{"40", "a.md", "b.md", std::nullopt, std::nullopt}, std::nullopt, *file_identity(at("a.md"))};
  ASSERT_TRUE(write_journal_record(j + "/moves/40.json", encode_move_record(r)).ok());
  put(at("a.md.new"), "another file");
  // Renaming a new file over a.md gives the path another identity. Writing into a.md in place
  // could keep the old one, and recovery would then have no reason to stop.
  std::filesystem::rename(at("a.md.new"), at("a.md"));
  auto opened = state.open(root, app);
  EXPECT_EQ(opened.error().text,
            "The file's location changed during an unfinished move. Its move record has been kept.");
  EXPECT_TRUE(exists(j + "/moves/40.json"));
  EXPECT_EQ(get(at("a.md")), "another file");
}

}  // namespace
}  // namespace vorlandine::vault

namespace vorlandine::vault {
namespace {

TEST_F(Moves, BeginMoveAnswersAsThePageReadsIt) {
  put(at("a.md"), "a");
  put(at("b.md"), "b");
  auto v = open();
  auto taken = begin_move_answer(*v, "a.md", "b.md", std::nullopt, "p");
  EXPECT_EQ(taken.dump(),
            R"({"status":"refused","message":"Something is already at that name, so nothing was moved.","blocked":false})");
  auto ok = begin_move_answer(*v, "a.md", "c.md", std::nullopt, "p");
  EXPECT_EQ(ok["status"], "ok");
  EXPECT_EQ(ok["intent"]["to"], "c.md");
  // The first move is still open, so this refusal is blocked: the page must finish that move, not
  // pick another name.
  auto busy = begin_move_answer(*v, "b.md", "d.md", std::nullopt, "p");
  EXPECT_EQ(busy["message"], "An earlier file move needs to finish first. Reopen the play.");
  EXPECT_EQ(busy["blocked"], true);
  auto missing = begin_move_answer(*v, "zz.md", "d.md", std::nullopt, "p");
  ASSERT_TRUE(finish_move(*v, ok["intent"]["id"].get<std::string>()).ok());
  // With the first move finished, this start gets past the earlier-move refusal and reaches the
  // missing source.
  missing = begin_move_answer(*v, "zz.md", "d.md", std::nullopt, "p");
  EXPECT_EQ(missing["message"], "No such file or directory");
}

}  // namespace
}  // namespace vorlandine::vault
