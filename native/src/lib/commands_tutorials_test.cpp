// The tutorials' commands on real folders: progress under its compare-and-swap and
// its lock (held by a second process), practice sessions opened as Plays folders,
// moved to the real Trash, and a practice copied into the Plays folder.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "lib/commands_tutorials.hpp"
#include "lib/folder_host_fixture.hpp"
#include "platform/fault_fs.hpp"
#include "tutorials/tutorials.hpp"
#include "vault/core.hpp"
#include "vault/io_error.hpp"

namespace vorlandine::testing_support {
namespace {

namespace fsys = std::filesystem;
using testing_support::read_file;

// Both ids have the 26 characters a session id needs. They differ only in the last letter, so
// kLater sorts after kId.
constexpr const char* kId = "01J0ABCDEFGHIJKLMNOPQRSTUV";
constexpr const char* kLater = "01J0ABCDEFGHIJKLMNOPQRSTUW";

// Adds the tutorial commands to the host fixture's table, next to the vault commands that some
// tests call as well. write_ok returns the hash of the stored content and write_err the text of
// the refusal, so a test can compare either directly.
struct Tutorials : HostFixture {
  Tutorials() { add_tutorials_commands(*table, *host); }
  std::string tutorials() const { return app_data() + "/tutorials"; }
  std::string progress() const { return tutorials() + "/progress.json"; }
  std::string session(const std::string& id) const { return tutorials() + "/sessions/" + id; }
  std::string write_ok(const std::string& content, const std::string& expected, bool preserve = false) {
    return ok("tutorials_write", {{"content", content}, {"expected", expected}, {"preserve", preserve}}).get<std::string>();
  }
  std::string write_err(const std::string& content, const std::string& expected, bool preserve = false) {
    return err("tutorials_write", {{"content", content}, {"expected", expected}, {"preserve", preserve}});
  }
  // Writes straight to disk, past the commands, so a test can place bytes that tutorials_write
  // would refuse.
  void put(const std::string& path, const std::string& bytes) {
    fsys::create_directories(fsys::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
};

// Carries the version 1 that a write demands, so a refusal of this document has some other cause
// than its content.
const std::string kDoc = R"({"version":1,"invitation":"new","moreHelp":false,"attempts":[],"course":null})";

// ---- Progress

TEST_F(Tutorials, ProgressIsReadAndReplacedOnlyUnderTheHashLastSeen) {
  // A missing file reads as null content with an empty hash, and that empty hash is what the first
  // write passes as `expected`.
  EXPECT_EQ(ok("tutorials_read").dump(), R"({"content":null,"hash":""})");
  // Expecting some hash where there is no file is a conflict too, and creates nothing.
  EXPECT_EQ(write_err(kDoc, "sha256:00"), tutorials::kChangedElsewhere);
  EXPECT_FALSE(fsys::exists(progress()));

  const std::string first = write_ok(kDoc, "");
  EXPECT_EQ(first, vault::content_hash(kDoc));
  Json read = ok("tutorials_read");
  EXPECT_EQ(read["content"], kDoc);
  EXPECT_EQ(read["hash"], first);

  const std::string next = R"({"version":1,"moreHelp":true})";
  EXPECT_EQ(write_ok(next, first), vault::content_hash(next));
  // A window that still holds the older hash is refused, and the newer file stays.
  EXPECT_EQ(write_err(kDoc, first), tutorials::kChangedElsewhere);
  // An empty hash means that no file is expected, so it conflicts as soon as there is one.
  EXPECT_EQ(write_err(kDoc, ""), tutorials::kChangedElsewhere);
  EXPECT_EQ(read_file(progress()), next);
  // The lock file itself stays after a write; only the lock on it is given up, or the second write
  // would have failed.
  EXPECT_TRUE(fsys::exists(tutorials() + "/progress.lock"));
}

TEST_F(Tutorials, ProgressOverTheLimitIsRefusedBeforeAnythingIsLocked) {
  const std::string head = R"({"version":1,"pad":")";
  // The closing quote and brace take 2 bytes. The head has 20, so a padding of the limit less 22
  // gives exactly the limit, and the padding of `over`, one longer, gives one byte too many.
  std::string exact = head + std::string(tutorials::kMaxProgressBytes - head.size() - 2, 'x') + "\"}";
  ASSERT_EQ(exact.size(), tutorials::kMaxProgressBytes);
  std::string over = head + std::string(tutorials::kMaxProgressBytes - head.size() - 1, 'x') + "\"}";
  EXPECT_EQ(write_err(over, ""), tutorials::kTooLarge);
  // A missing lock file is the proof that the size is checked before the lock is taken.
  EXPECT_FALSE(fsys::exists(tutorials() + "/progress.lock"));
  // The limit itself is still allowed.
  EXPECT_EQ(write_ok(exact, ""), vault::content_hash(exact));
}

TEST_F(Tutorials, OnlyAVersionOneObjectIsWritten) {
  // The version must be the integer 1: the number 1.0 and the text "1" are refused as well. An
  // array, a bare number and an object without a version get the same answer.
  for (const char* content : {"[]", R"({"version":2})", R"({"version":1.0})", R"({"version":"1"})", "{}", "1"}) {
    SCOPED_TRACE(content);
    EXPECT_EQ(write_err(content, ""), tutorials::kOtherVersion);
  }
  // Text that does not parse is reported by its position, without the JSON library's own
  // "json.exception" prefix.
  std::string fault = write_err("{", "");
  EXPECT_NE(fault.find("line 1, column 2"), std::string::npos) << fault;
  EXPECT_EQ(fault.find("json.exception"), std::string::npos) << fault;
  EXPECT_FALSE(fsys::exists(progress()));
}

TEST_F(Tutorials, UnreadableProgressIsReplacedOnlyByAResetThatKeepsItsBytes) {
  // Text that is not JSON, and bytes that are not even UTF-8: both can be reset.
  for (const std::string& bytes : {std::string("not json at all"), std::string("{\"version\":1,\"x\":\"\xff\xfe\"}")}) {
    SCOPED_TRACE(bytes);
    put(progress(), bytes);
    const std::string hash = vault::content_hash(bytes);
    // The hash matches, so this refusal comes from the unreadable content alone; the same write
    // passes below once preserve is true.
    EXPECT_EQ(write_err(kDoc, hash), tutorials::kUnreadable);
    EXPECT_EQ(read_file(progress()), bytes);

    const std::string copy = tutorials() + "/" + tutorials::preserved_name(hash);
    // substr(7) drops the seven characters of "sha256:", so the file name holds the rest of the
    // hash and no colon.
    EXPECT_EQ(tutorials::preserved_name(hash), "progress-preserved-sha256-" + hash.substr(7) + ".json");
    EXPECT_EQ(write_ok(kDoc, hash, true), vault::content_hash(kDoc));
    EXPECT_EQ(read_file(copy), bytes);
    EXPECT_EQ(read_file(progress()), kDoc);

    // A reset whose replace did not happen finds its own copy again and goes on.
    put(progress(), bytes);
    EXPECT_EQ(write_ok(kDoc, hash, true), vault::content_hash(kDoc));
    EXPECT_EQ(read_file(copy), bytes);
  }
  // Bytes that are not UTF-8 read made whole, under their own hash, so that a reset can reach them.
  put(progress(), "\xff{");
  Json read = ok("tutorials_read");
  // The byte 0xff is answered as U+FFFD, which is EF BF BD in UTF-8. The hash is still that of the
  // raw bytes; a hash of the answered content would not match the file.
  EXPECT_EQ(read["content"], "\xef\xbf\xbd{");
  EXPECT_EQ(read["hash"], vault::content_hash("\xff{"));
  EXPECT_EQ(write_err(kDoc, read["hash"]), tutorials::kUnreadable);
  EXPECT_EQ(read_file(progress()), "\xff{");
}

TEST_F(Tutorials, AResetKeepsEvenReadableProgressAndRefusesAStrangerAtTheCopysName) {
  const std::string hash = write_ok(kDoc, "");
  const std::string copy = tutorials() + "/" + tutorials::preserved_name(hash);
  // Other bytes already sit under the name the copy needs. Going on would lose either them or the
  // old progress, so the reset stops and both files stay as they were.
  put(copy, "someone else's bytes");
  EXPECT_EQ(write_err(R"({"version":1})", hash, true), tutorials::kPreservedDiffers);
  EXPECT_EQ(read_file(progress()), kDoc);
  EXPECT_EQ(read_file(copy), "someone else's bytes");

  fsys::remove(copy);
  // The link's target does not exist, so a write that followed the link would create
  // elsewhere.json; the check below rules that out.
  fsys::create_symlink(t.sub("elsewhere.json"), copy);
  EXPECT_EQ(write_err(R"({"version":1})", hash, true),
            "path goes through a symbolic link, which the tutorial progress does not follow");
  EXPECT_FALSE(fsys::exists(t.sub("elsewhere.json")));

  fsys::remove(copy);
  // With the name free again, the reset first keeps a copy, although this progress could be read.
  EXPECT_EQ(write_ok(R"({"version":1})", hash, true), vault::content_hash(R"({"version":1})"));
  EXPECT_EQ(read_file(copy), kDoc);
}

TEST_F(Tutorials, LinksInPlaceOfTheProgressFileOrTheFolderAreNeverFollowed) {
  const std::string target = t.write("target.json", kDoc);
  fsys::create_directories(tutorials());
  fsys::create_symlink(target, progress());
  EXPECT_EQ(err("tutorials_read"), tutorials::kProgressIsLink);
  // The target holds valid progress and the hash is the right one, so only the link can be the
  // reason for the refusal.
  EXPECT_EQ(write_err(kDoc, vault::content_hash(kDoc)), tutorials::kProgressIsLink);
  EXPECT_EQ(read_file(target), kDoc);

  fsys::remove_all(tutorials());
  fsys::create_symlink(t.mkdir("other"), tutorials());
  EXPECT_EQ(err("tutorials_read"), tutorials::kFolderIsLink);
  EXPECT_EQ(write_err(kDoc, ""), tutorials::kFolderIsLink);
  EXPECT_EQ(err("tutorials_root"), tutorials::kFolderIsLink);
  EXPECT_EQ(err("tutorials_sessions"), tutorials::kFolderIsLink);
  // An empty target shows that none of the commands, tutorials_root included, made anything
  // through the link.
  EXPECT_TRUE(fsys::is_empty(t.sub("other")));
}

TEST_F(Tutorials, AWriteFailsAtOnceWhileAnotherProcessHoldsTheLock) {
  const std::string hash = write_ok(kDoc, "");
  // Two pipes keep the processes in step. The child writes to `ready` once it holds the lock, and
  // holds on until the parent writes to `release`. Without the first signal the parent might write
  // before the lock is taken.
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const std::string lock = tutorials() + "/progress.lock";
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child opens the file for itself, since a flock lock belongs to the open file description
    // and competes only with other ones.
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    char c = (fd >= 0 && ::flock(fd, LOCK_EX) == 0) ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(release[0], &c, 1);
    ::_exit(0);
  }
  char got = 0;
  ASSERT_EQ(::read(ready[0], &got, 1), 1);
  ASSERT_EQ(got, 'y');
  // The write must fail and not wait: the child lets go only after the parent's message further
  // down, so waiting here would never end.
  EXPECT_EQ(write_err(R"({"version":1})", hash), vault::kLockHeldText);
  EXPECT_EQ(read_file(progress()), kDoc);
  EXPECT_EQ(ok("tutorials_read")["hash"], hash);  // reading takes no lock

  char c = 'x';
  ASSERT_EQ(::write(release[1], &c, 1), 1);
  // The child's exit closes its descriptor and so frees the lock. Waiting for the exit makes sure
  // of that before the next write.
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(write_ok(R"({"version":1})", hash), vault::content_hash(R"({"version":1})"));
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

// Another program holding the file, as the other system reports it, on a clock of our own.
struct HeldFile : HookedFs {
  // Time in milliseconds that moves only when sleep_ms is called. Retries therefore cost no real
  // time, and `now` tells afterwards how long the reader has waited.
  std::int64_t now = 0;
  std::int64_t held_until = 0;
  HeldFile()
      : HookedFs([this](const FsCall& c) -> std::optional<IoError> {
          // Only opening progress.json fails, and only until the clock reaches held_until; the
          // other calls go through.
          if (c.op == FsOp::OpenBeneath && c.path.ends_with("progress.json") && now < held_until)
            return sys_error(kSharingViolation);
          return std::nullopt;
        }) {}
  std::int64_t steady_now_ms() override { return now; }
  // Each wait the reader asks for brings the clock nearer to held_until, so its own retries end
  // the hold.
  void sleep_ms(int ms) override { now += ms; }
};

TEST_F(Tutorials, AProgressFileHeldByAnotherProgramIsReadAgainForTwoSeconds) {
  const std::string hash = write_ok(kDoc, "");
  // Set up after the first write, so that only the reads below meet the held file.
  HeldFile held;
  ScopedFs scoped(&held);
  // One second is within the two the reader allows, so the read waits and then succeeds.
  held.held_until = 1000;
  EXPECT_EQ(ok("tutorials_read")["hash"], hash);
  EXPECT_GE(held.now, 1000);

  held.now = 0;
  held.held_until = 3000;
  EXPECT_EQ(err("tutorials_read"), vault::kInUseText);
  // The hold of 3000 outlasts the two seconds, so the read gives up. The upper bound leaves 300 ms
  // for a last wait that runs past the limit.
  EXPECT_GE(held.now, 2000);
  EXPECT_LT(held.now, 2300);
}

// ---- Practice sessions

TEST_F(Tutorials, ASessionIdIsTwentySixDigitsAndCapitals) {
  // In turn: small letters, 25 characters, 27 characters, and two of the right length that hold
  // dots or a slash.
  for (const char* bad : {"01j0abcdefghijklmnopqrstuv", "01J0ABCDEFGHIJKLMNOPQRSTU", "01J0ABCDEFGHIJKLMNOPQRSTUVW",
                          "../../../../../../../../..", "01J0ABCDEFGHIJKLMNOPQRST/V"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(err("tutorials_session", {{"id", bad}, {"create", true}}), tutorials::kBadSession);
    EXPECT_EQ(err("tutorials_trash", {{"id", bad}}), tutorials::kBadSession);
  }
  // The sessions folder may have been made, but no refused id may have left anything in it.
  EXPECT_FALSE(fsys::exists(tutorials() + "/sessions") && !fsys::is_empty(tutorials() + "/sessions"));
  // The letters a ULID leaves out are accepted all the same.
  EXPECT_TRUE(call("tutorials_session", {{"id", "0123456789ABCDEFGHIJKLMNOU"}, {"create", true}}).ok);
}

TEST_F(Tutorials, ASessionIsMadeOnceReopenedAndGoneWithItsPracticePlay) {
  Json grant = ok("tutorials_session", {{"id", kId}, {"create", true}});
  // The grant names the resolved path, so the expected path is resolved as well before the two are
  // compared.
  EXPECT_EQ(grant["path"], fsys::canonical(session(kId)).string());
  EXPECT_TRUE(fsys::is_directory(session(kId) + "/Practice Play"));
  // Creating never reopens: the second attempt meets the existing folder and gets the system's own
  // error. Reopening takes create set to false.
  EXPECT_EQ(err("tutorials_session", {{"id", kId}, {"create", true}}), "File exists (os error 17)");

  Json again = ok("tutorials_session", {{"id", kId}, {"create", false}});
  EXPECT_EQ(again["path"], grant["path"]);
  // A second grant for the same folder has a handle of its own.
  EXPECT_NE(again["handle"], grant["handle"]);

  // The session folder is still there, but without its Practice Play it no longer counts as a
  // session, neither for opening nor for the Trash.
  fsys::remove(session(kId) + "/Practice Play");
  EXPECT_EQ(err("tutorials_session", {{"id", kId}, {"create", false}}), tutorials::kGone);
  EXPECT_EQ(err("tutorials_trash", {{"id", kId}}), tutorials::kGone);
}

TEST_F(Tutorials, TheListHoldsOnlySessionsWithTheirPracticePlayNewestFirst) {
  EXPECT_EQ(ok("tutorials_sessions"), Json::array());
  ok("tutorials_session", {{"id", kId}, {"create", true}});
  ok("tutorials_session", {{"id", kLater}, {"create", true}});
  // Four entries that must stay out of the list: a plain file, a folder without a Practice Play, a
  // folder whose name is no session id, and a link to a real session.
  put(tutorials() + "/sessions/01J0ABCDEFGHIJKLMNOPQRSTUX", "a file named like a session");
  fsys::create_directories(tutorials() + "/sessions/01J0ABCDEFGHIJKLMNOPQRSTUY");
  fsys::create_directories(tutorials() + "/sessions/notes/Practice Play");
  fsys::create_directory_symlink(session(kId), tutorials() + "/sessions/01J0ABCDEFGHIJKLMNOPQRSTUZ");
  // kLater is both the greater id and the one made later.
  EXPECT_EQ(ok("tutorials_sessions"), Json::array({kLater, kId}));
}

TEST_F(Tutorials, ASessionsFolderThatIsALinkStopsEverySessionCommand) {
  fsys::create_directories(tutorials());
  std::string elsewhere = t.mkdir("elsewhere");
  // A complete session lies behind the link, so a command that followed the link would succeed.
  fsys::create_directories(elsewhere + "/" + kId + "/Practice Play");
  fsys::create_directory_symlink(elsewhere, tutorials() + "/sessions");
  const std::string link = "path goes through a symbolic link, which the tutorial practice does not follow";
  EXPECT_EQ(err("tutorials_session", {{"id", kLater}, {"create", true}}), link);
  EXPECT_EQ(err("tutorials_session", {{"id", kId}, {"create", false}}), link);
  EXPECT_EQ(err("tutorials_sessions"), link);
  EXPECT_EQ(err("tutorials_trash", {{"id", kId}}), link);
  // Nothing may have been made or trashed through the link.
  EXPECT_FALSE(fsys::exists(elsewhere + "/" + kLater));
  EXPECT_TRUE(trash.trashed.empty());
}

TEST_F(Tutorials, APracticeSessionOpensAsAPlaysFolderWhileTheRestOfAppDataNeverDoes) {
  Json practice = ok("tutorials_session", {{"id", kId}, {"create", true}});
  ok("vault_open", {{"handle", practice["handle"]}, {"playId", nullptr}});
  // The open vault is the session folder, so a path within it begins with the play's own folder,
  // Practice Play.
  ok("vault_write", {{"rel", "Practice Play/Practice Play.fountain"}, {"content", "INT. ROOM"}, {"expected", ""}, {"rebasable", false}});
  EXPECT_EQ(read_file(session(kId) + "/Practice Play/Practice Play.fountain"), "INT. ROOM");
  Json listed = ok("vault_list", {{"relDir", "Practice Play"}});
  ASSERT_EQ(listed.size(), 1u) << listed;

  // The practice root is a second folder within app data that opens, also through its grant.
  Json root = ok("tutorials_root");
  EXPECT_EQ(root["path"], fsys::canonical(tutorials() + "/practice").string());
  ok("vault_open", {{"handle", root["handle"]}, {"playId", nullptr}});

  // These are the folders above the two that opened. They can be granted all the same, so the
  // refusal is made by vault_open and not by the grant.
  for (const std::string& other : {app_data(), tutorials(), tutorials() + "/sessions"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(err("vault_open", {{"handle", grant(other)}, {"playId", nullptr}}), vault::kAppDataFolderRefusal);
  }
}

TEST_F(Tutorials, ASessionGoesToTheTrashOnlyWhenItIsNotOpen) {
  Json grant = ok("tutorials_session", {{"id", kId}, {"create", true}});
  ok("vault_open", {{"handle", grant["handle"]}, {"playId", nullptr}});
  // The session is the open vault here, and a refused move must leave it whole.
  EXPECT_EQ(err("tutorials_trash", {{"id", kId}}), tutorials::kStopFirst);
  EXPECT_TRUE(fsys::is_directory(session(kId) + "/Practice Play"));

  // Opening another folder takes the session out of use, after which the same command goes
  // through.
  open(t.mkdir("Plays"));
  EXPECT_EQ(ok("tutorials_trash", {{"id", kId}}), Json());
  ASSERT_EQ(trash.trashed.size(), 1u);
  // The session folder goes as a whole, not just its play. Only the parent is resolved here, since
  // the session is no longer in its place.
  EXPECT_EQ(trash.trashed[0], fsys::canonical(tutorials() + "/sessions").string() + "/" + kId);
  EXPECT_EQ(ok("tutorials_sessions"), Json::array());
  EXPECT_EQ(err("tutorials_trash", {{"id", kId}}), tutorials::kGone);
}

// ---- Keeping a practice as a play

TEST_F(Tutorials, ACopysFolderIsOnePlainNewName) {
  // The name is a good one, so the error is about the missing vault; names are checked first.
  EXPECT_EQ(err("tutorials_reserve_copy", {{"name", "My Practice"}}), "no vault is open");
  const std::string plays = t.mkdir("Plays");
  open(plays);
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "/etc"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(err("tutorials_reserve_copy", {{"name", bad}}), tutorials::kBadCopyName);
  }
  EXPECT_EQ(ok("tutorials_reserve_copy", {{"name", "My Practice"}}), Json());
  EXPECT_TRUE(fsys::is_directory(plays + "/My Practice"));
  EXPECT_EQ(err("tutorials_reserve_copy", {{"name", "My Practice"}}), "File exists (os error 17)");
  // A link under the wanted name gets the refusal for links, not the "File exists" of a real
  // folder.
  fsys::create_directory_symlink(t.mkdir("away"), plays + "/Linked");
  EXPECT_EQ(err("tutorials_reserve_copy", {{"name", "Linked"}}),
            "path goes through a symbolic link, which the practice copy does not follow");
  std::size_t entries = 0;
  for ([[maybe_unused]] auto& e : fsys::directory_iterator(plays)) ++entries;
  // These are My Practice and Linked; no refused name has left an entry.
  EXPECT_EQ(entries, 2u);
}

TEST_F(Tutorials, APracticeFileIsCopiedIntoTheOpenPlaysFolderAndNeverOverAnything) {
  ok("tutorials_session", {{"id", kId}, {"create", true}});
  const std::string practice = session(kId) + "/Practice Play";
  put(practice + "/Scenes/One.md", "# One\n");
  put(practice + "/Practice Play.fountain", "INT. ROOM\n");
  const std::string plays = t.mkdir("Plays");
  open(plays);
  ok("tutorials_reserve_copy", {{"name", "Kept"}});

  // id and legacy are Json so that a case can pass null for either one. The whole answer is
  // returned, since some cases expect success and others a certain text.
  auto copy = [&](const Json& id, const Json& legacy, const std::string& rel, const std::string& dest) {
    return call("tutorials_copy_file", {{"id", id}, {"legacy", legacy}, {"relative", rel}, {"destination", dest}});
  };
  // Only Kept was reserved, so the copy has to make the Scenes folder beneath it.
  ASSERT_TRUE(copy(kId, nullptr, "Scenes/One.md", "Kept/Scenes/One.md").ok);
  EXPECT_EQ(read_file(plays + "/Kept/Scenes/One.md"), "# One\n");

  put(plays + "/Kept/Practice Play.fountain", "someone's words");
  EXPECT_EQ(copy(kId, nullptr, "Practice Play.fountain", "Kept/Practice Play.fountain").text,
            tutorials::kDestinationExists);
  EXPECT_EQ(read_file(plays + "/Kept/Practice Play.fountain"), "someone's words");

  // Exactly one of id and legacy must be given, so both together and neither are refused alike. A
  // legacy source must be one plain folder name, which "..", "a/b" and an empty text are not.
  struct Case {
    Json id, legacy;
    std::string rel, text;
  };
  const std::string escape = "path escapes the practice copy";
  // "Linked.md" is neither absolute nor does it climb with "..", so it is no escape by its path;
  // the check for links is what refuses it.
  fsys::create_symlink(t.write("secret.txt", "secret"), practice + "/Linked.md");
  for (const Case& c : std::vector<Case>{
           {kId, "Practice Play", "Scenes/One.md", tutorials::kBadSource},
           {nullptr, nullptr, "Scenes/One.md", tutorials::kBadSource},
           {nullptr, "..", "x", tutorials::kBadSource},
           {nullptr, "a/b", "x", tutorials::kBadSource},
           {nullptr, "", "x", tutorials::kBadSource},
           {"nope", nullptr, "x", tutorials::kBadSession},
           {kLater, nullptr, "x", tutorials::kGone},
           {kId, nullptr, "../../../../settings.json", escape},
           {kId, nullptr, "/etc/passwd", escape},
           {kId, nullptr, "Linked.md", "path goes through a symbolic link, which the practice copy does not follow"},
       }) {
    SCOPED_TRACE(c.rel + " " + c.id.dump() + " " + c.legacy.dump());
    EXPECT_EQ(copy(c.id, c.legacy, c.rel, "Kept/x").text, c.text);
  }
  // The cases all aim at this one free destination, so a single look after the loop shows that
  // none of them wrote.
  EXPECT_FALSE(fsys::exists(plays + "/Kept/x"));

  // The earlier practice root, by its one folder name.
  put(tutorials() + "/practice/Old Play/Old.fountain", "EXT. FIELD\n");
  // With a null id the source is the named folder beneath tutorials/practice, not a session.
  ASSERT_TRUE(copy(nullptr, "Old Play", "Old.fountain", "Kept/Old.fountain").ok);
  EXPECT_EQ(read_file(plays + "/Kept/Old.fountain"), "EXT. FIELD\n");
}

TEST_F(Tutorials, APracticeFileOverTheDocumentLimitIsRefusedBeforeAnythingIsWritten) {
  ok("tutorials_session", {{"id", kId}, {"create", true}});
  const std::string big = session(kId) + "/Practice Play/Big.md";
  put(big, "");
  // Grows the empty file to one byte over the limit without the test having to write that much.
  fsys::resize_file(big, vault::kMaxDocumentBytes + 1);
  const std::string plays = t.mkdir("Plays");
  open(plays);
  ok("tutorials_reserve_copy", {{"name", "Kept"}});
  Answer a = call("tutorials_copy_file", {{"id", kId}, {"legacy", nullptr}, {"relative", "Big.md"}, {"destination", "Kept/Big.md"}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, vault::describe_io_error(vault::document_too_large()));
  // Not even an empty file may be left at the destination.
  EXPECT_FALSE(fsys::exists(plays + "/Kept/Big.md"));
}

// The desktop's own Trash under the test's data folder. GIO reads where that is
// once per process, so the move runs in a child of its own.
TEST_F(Tutorials, DISABLED_RealTrashChild) {
  // Removes the fixture's own trash facility, so that the move below reaches the desktop's Trash.
  set_trash_facility(nullptr);
  ok("tutorials_session", {{"id", kId}, {"create", true}});
  put(session(kId) + "/Practice Play/Practice Play.fountain", "INT. ROOM\n");
  EXPECT_EQ(ok("tutorials_trash", {{"id", kId}}), Json());
  EXPECT_FALSE(fsys::exists(session(kId)));
  // The freedesktop.org layout: files/ holds what was moved, and info/ a .trashinfo file of the
  // same name.
  const std::string kept = t.sub("data/Trash/files/") + kId + "/Practice Play/Practice Play.fountain";
  EXPECT_EQ(read_file(kept), "INT. ROOM\n");
  EXPECT_TRUE(fsys::exists(t.sub("data/Trash/info/") + kId + ".trashinfo"));
  EXPECT_EQ(ok("tutorials_sessions"), Json::array());
}

TEST(TutorialsRealTrash, ASessionMovedToTheTrashIsThereWholeAndNoLongerListed) {
  // The child replaces itself with a fresh run of this program, because a mere fork would inherit
  // whatever GIO has already read here.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The filter alone does not run a test whose name begins with DISABLED_, hence the second
    // flag.
    const char* argv[] = {"vorlandine_tests", "--gtest_filter=Tutorials.DISABLED_RealTrashChild",
                          "--gtest_also_run_disabled_tests", nullptr};
    ::execv("/proc/self/exe", const_cast<char**>(argv));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A child killed by a signal has no exit status, so this comes first. A failed test gives a
  // nonzero status, and 127 means that the program could not be started.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vorlandine::testing_support
