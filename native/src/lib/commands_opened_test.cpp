/*
 * Tests the opened-file commands against real files in a temporary home, with their own command
 * table and dispatcher beside those of the host fixture. A test adds paths to pending, as an
 * outside open would, then calls commands by name and compares the answer or the refusal. Paths
 * never added must be refused whatever they point at, and added ones must fail with the reader's
 * own words when they cannot be read.
 */
#include "lib/commands_opened.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/strict_base64.hpp"
#include "lib/folder_host_fixture.hpp"
#include "vault/core.hpp"

namespace vorlandine {
namespace {

// The command code keeps its copy in an unnamed namespace, so the text is repeated here and a
// changed wording fails these tests.
constexpr const char* kNotOpened = "that file was not opened with Vorlandine";

// The handlers hold references to pending and the dispatcher is built on opened, so
// opened_dispatcher is declared after both and destroyed before them.
struct OpenedCommands : testing_support::HostFixture {
  opens::PendingOpens pending;
  CommandTable opened;
  std::unique_ptr<Dispatcher> opened_dispatcher;
  // Made while the fixture is constructed, so the play folder exists before a test body starts.
  std::string play = t.mkdir("home/Plays/Act");

  OpenedCommands() {
    add_opened_commands(opened, *host, pending);
    opened_dispatcher = std::make_unique<Dispatcher>(opened, *runtime);
  }
  Answer run(std::string_view name, const Json& args = Json::object()) {
    return vorlandine::testing::call(*opened_dispatcher, name, args.dump());
  }
  // A failed command is reported as a test failure and gives null, so the test goes on instead of
  // parsing error text as JSON.
  Json answer(std::string_view name, const Json& args = Json::object()) {
    Answer a = run(name, args);
    EXPECT_TRUE(a.ok) << name << " " << args.dump() << ": " << a.text;
    return a.ok ? Json::parse(a.text) : Json();
  }
  // The reverse of answer: success is the failure here, and the returned text is the message to
  // compare.
  std::string refusal(std::string_view name, const std::string& path) {
    Answer a = run(name, {{"path", path}});
    EXPECT_FALSE(a.ok) << name << " " << path << ": " << a.text;
    return a.text;
  }
};

TEST_F(OpenedCommands, TakingEmptiesTheQueueInArrivalOrder) {
  EXPECT_EQ(answer("opens_take"), Json::array());
  // The third path is the first one with a doubled slash, so it counts as a duplicate and is
  // dropped. The rest keep arrival order: /b comes before /a.
  pending.add_pending_opens({"/b/Two.fountain", "/a/One.fountain", "/b//Two.fountain"});
  EXPECT_EQ(answer("opens_take"), Json::array({"/b/Two.fountain", "/a/One.fountain"}));
  EXPECT_EQ(answer("opens_take"), Json::array());
  // The byte FF is not UTF-8 and comes back as EF BF BD, the replacement character.
  pending.add_pending_opens({"/c/\xFF.fountain"});
  EXPECT_EQ(answer("opens_take"), Json::array({"/c/\xEF\xBF\xBD.fountain"}));
}

TEST_F(OpenedCommands, OnlyFilesOpenedWithTheProgramAreRead) {
  const std::string opened_file = t.write("home/Plays/Act/Act.fountain", "INT. HALL");
  const std::string neighbour = t.write("home/Plays/Act/Notes.md", "private");
  pending.add_pending_opens({opened_file});
  for (const char* command : {"opened_facts", "opened_read", "opened_read_binary", "opened_read_package"}) {
    // Opening one file opens neither its neighbour nor its folder. The third spelling leads back
    // to the opened file, but a path with ".." is refused too.
    EXPECT_EQ(refusal(command, neighbour), kNotOpened) << command;
    EXPECT_EQ(refusal(command, play), kNotOpened) << command;
    EXPECT_EQ(refusal(command, play + "/../Act/Act.fountain"), kNotOpened) << command;
  }
  // Still readable after the page took it, and under a spelling with doubled slashes.
  answer("opens_take");
  EXPECT_EQ(answer("opened_read", {{"path", t.sub("home//Plays/./Act/Act.fountain")}})["content"], "INT. HALL");
}

TEST_F(OpenedCommands, ReadsTextBytesAndPackages) {
  const std::string text = t.write("home/Plays/Act/Act.fountain", "INT. HALL\n\xC3\xA9");
  // The length of 6 keeps the null and the byte after it, which a plain C string would cut off.
  const std::string bytes = t.write("home/Plays/Act/Cover.png", std::string("\x89PNG\0\xFF", 6));
  // A package here is a folder; its files are answered with paths relative to it.
  t.write("home/Plays/Act/Draft.pkg/word/doc.xml", "<w/>");
  t.write("home/Plays/Act/Draft.pkg/[Types].xml", "<t/>");
  const std::string package = t.sub("home/Plays/Act/Draft.pkg");
  pending.add_pending_opens({text, bytes, package});

  // Comparing dumped text checks the order of the keys as well as their values.
  EXPECT_EQ(answer("opened_read", {{"path", text}}).dump(),
            Json({{"content", "INT. HALL\n\xC3\xA9"}, {"hash", vault::content_hash("INT. HALL\n\xC3\xA9")}}).dump());
  EXPECT_EQ(refusal("opened_read", bytes), "file is not valid UTF-8");
  EXPECT_EQ(answer("opened_read_binary", {{"path", bytes}}), encode_base64(std::string("\x89PNG\0\xFF", 6)));
  // The files come back sorted, not in the order written: "[" (0x5B) goes before "w" (0x77).
  EXPECT_EQ(answer("opened_read_package", {{"path", package}}).dump(),
            Json::array({{{"path", "[Types].xml"}, {"base64", encode_base64("<t/>")}},
                         {{"path", "word/doc.xml"}, {"base64", encode_base64("<w/>")}}})
                .dump());
  // An ordinary file is not an error for the package command; null tells the caller to read it
  // another way.
  EXPECT_TRUE(answer("opened_read_package", {{"path", text}}).is_null());
}

TEST_F(OpenedCommands, AReadThatCannotBeDoneSaysWhy) {
  const std::string folder = t.mkdir("home/Plays/Act/Folder.fountain");
  const std::string big = t.write("home/Plays/Act/Big.fountain", "");
  // 16 x 1,048,576 is 16,777,216, so this is one byte over the limit. Truncating upward sets the
  // size without writing the content.
  ASSERT_EQ(::truncate(big.c_str(), 16'777'217), 0);
  const std::string gone = t.sub("home/Plays/Act/Gone.fountain");
  // A folder and a missing file can be added as well, so the refusals below come from the readers
  // and not from the readable set.
  pending.add_pending_opens({folder, big, gone});
  const std::string size_text =
      "This file is larger than Vorlandine's 16 MiB document limit. Its original has not been changed.";
  struct Case {
    const char* command;
    std::string path, error;
  };
  const Case cases[] = {
      {"opened_read", folder, "This document is not a regular file."},
      {"opened_read_binary", folder, "This document is not a regular file."},
      {"opened_read", big, size_text},
      {"opened_read_binary", big, size_text},
      {"opened_read", gone, "No such file or directory"},
      {"opened_read_binary", gone, "No such file or directory"},
      {"opened_read_package", gone, "No such file or directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.command, c.path), c.error) << c.command << " " << c.path;
  // A missing argument fails while the arguments are read, before any path is looked up.
  EXPECT_EQ(run("opened_read", Json::object()).text,
            "invalid args `path` for command `opened_read`: command opened_read missing required key path");
}

TEST_F(OpenedCommands, FactsGrantTheNearestPlayFolder) {
  t.write("home/Plays/Act/Act.vorlandine", "{}");
  const std::string script = t.write("home/Plays/Act/Act.fountain", "x");
  const std::string stray = t.write("home/Loose.fountain", "x");
  pending.add_pending_opens({script, stray});

  Json facts = answer("opened_facts", {{"path", script}});
  // The keys are collected in the order they are answered, so a reordered answer fails too.
  std::vector<std::string> keys;
  for (auto& [k, v] : facts.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "exists", "isDir", "playDirs", "folder"}));
  EXPECT_EQ(facts["path"], script);
  EXPECT_EQ(facts["exists"], true);
  EXPECT_EQ(facts["isDir"], false);
  EXPECT_EQ(facts["playDirs"], Json::array({{{"dir", play}, {"playFiles", {"Act.vorlandine"}}}}));
  ASSERT_TRUE(facts["folder"].is_object());
  EXPECT_EQ(facts["folder"]["path"], play);
  // The grant opens the play.
  EXPECT_EQ(ok("vault_open", {{"handle", facts["folder"]["handle"]}, {"playId", nullptr}})["root"], play);

  // This file lies above the play folder, and the search does not go down into home/Plays/Act.
  // With no play folder found, nothing is granted.
  Json loose = answer("opened_facts", {{"path", stray}});
  EXPECT_EQ(loose["playDirs"], Json::array());
  EXPECT_TRUE(loose["folder"].is_null());
}

}  // namespace
}  // namespace vorlandine
