/*
 * Checks the buffer state's record from both sides: the exact text written, and how each reader
 * judges files put there by hand. Later tests go through the set_buffer_state command and a
 * dispatcher, including with writes refused beneath the app data folder. The flag for an unwritten
 * dirty word belongs to the process and not to the fixture, so a test that raises it must also
 * clear it before it ends.
 */
#include "lib/buffer_state.hpp"
#include "lib/commands_core.hpp"

#include "lib/test_support.hpp"
#include "platform/refusing_fs.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

namespace vorlandine {
namespace {

using namespace std::chrono;
using vorlandine::testing::read_text;
using vorlandine::testing::write_text;

struct BufferState : vorlandine::testing::AppDataFixture {
  std::filesystem::path file() const { return app_data() / "buffer-state.json"; }
};

TEST(BufferStateTime, FractionDigitsOnlyAsNeeded) {
  const auto base = sys_days{2026y / 3 / 1} + 9h + 15min + 2s;
  struct Case {
    nanoseconds extra;
    const char* text;
  };
  // One row for each width the formatter can choose: none, 3, 6 and 9 digits. The 7ns row needs a
  // system clock that ticks in nanoseconds, since the cast would cut it to zero on a coarser one.
  const Case cases[] = {
      {0ns, "2026-03-01T09:15:02+00:00"},
      {500ms, "2026-03-01T09:15:02.500+00:00"},
      {1500us, "2026-03-01T09:15:02.001500+00:00"},
      {7ns, "2026-03-01T09:15:02.000000007+00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_updated_at(time_point_cast<system_clock::duration>(base + c.extra)), c.text);
  }
}

TEST_F(BufferState, WritesTheRecordInItsKeyOrder) {
  auto t = time_point_cast<system_clock::duration>(sys_days{2026y / 12 / 15} + 20h);
  // The three-argument form takes a fixed pid and time, which makes the whole text predictable,
  // and it leaves the unwritten-dirty flag alone.
  ASSERT_EQ(write_buffer_state(true, 4242, t), std::nullopt);
  EXPECT_EQ(read_text(file()), "{\n  \"dirty\": true,\n  \"pid\": 4242,\n  \"updatedAt\": \"2026-12-15T20:00:00+00:00\"\n}");
}

TEST_F(BufferState, OnlyThisProcessSayingCleanCountsAsClean) {
  const std::string me = std::to_string(::getpid());
  struct Case {
    std::string content;  // empty: no file
    bool dirty;
  };
  // Only the first row may answer clean. The others each spoil one thing: the value, the owner, a
  // missing key, a type or the JSON itself.
  const std::vector<Case> cases = {
      {R"({"dirty":false,"pid":)" + me + "}", false},
      {R"({"dirty":true,"pid":)" + me + "}", true},
      {R"({"dirty":false,"pid":1})", true},  // another process's file
      {R"({"dirty":false})", true},
      {R"({"dirty":"false","pid":)" + me + "}", true},
      {R"({"dirty":"true","pid":)" + me + "}", true},
      {R"({"pid":)" + me + "}", true},
      {R"({"dirty":false,"pid":")" + me + "\"}", true},
      {"not json", true},
      {"[]", true},
      {"", true},
  };
  for (const auto& c : cases) {
    // Removing the file first keeps the previous row's content from answering for the row that
    // wants no file.
    std::filesystem::remove(file());
    if (!c.content.empty()) write_text(file(), c.content);
    EXPECT_EQ(read_buffer_dirty(), c.dirty) << c.content;
  }
}

TEST_F(BufferState, OnlyAnotherProcessSayingDirtyTellsOfARunThatEndedWithWordsUnsaved) {
  const std::string me = std::to_string(::getpid());
  struct Case {
    std::string content;  // empty: no file
    bool unsaved;
  };
  // The second row has no pid and still counts, because only a pid equal to this process's rules a
  // record out.
  const std::vector<Case> cases = {
      {R"({"dirty":true,"pid":1})", true},
      {R"({"dirty":true})", true},
      {R"({"dirty":false,"pid":1})", false},
      {R"({"dirty":true,"pid":)" + me + "}", false},  // this process's own word
      {R"({"dirty":"true","pid":1})", false},
      {"not json", false},
      {"", false},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(file());
    if (!c.content.empty()) write_text(file(), c.content);
    EXPECT_EQ(read_left_unsaved(), c.unsaved) << c.content;
  }
  // Taken at start, before the file is written clean, and kept.
  write_text(file(), R"({"dirty":true,"pid":1})");
  note_last_run_end();
  ASSERT_EQ(write_buffer_state(false), std::nullopt);
  EXPECT_TRUE(last_run_unsaved());
  // The file now holds this process's own clean record, so taking the note again replaces the
  // earlier true with false.
  note_last_run_end();
  EXPECT_FALSE(last_run_unsaved());
}

TEST_F(BufferState, TheCommandWritesForThisProcess) {
  CommandTable table;
  add_buffer_state_commands(table);
  Runtime runtime(1, 1);
  Dispatcher d(table, runtime);
  EXPECT_EQ(vorlandine::testing::call(d, "set_buffer_state", R"({"dirty":true})").text, "null");
  EXPECT_TRUE(read_buffer_dirty());
  EXPECT_EQ(vorlandine::testing::call(d, "set_buffer_state", R"({"dirty":false})").text, "null");
  EXPECT_FALSE(read_buffer_dirty());
  EXPECT_EQ(vorlandine::testing::call(d, "set_buffer_state", R"({"dirty":"no"})").text,
            "invalid args `dirty` for command `set_buffer_state`: invalid type: string \"no\", expected a boolean");
  // The argument is rejected before the body writes, so the clean record from the call before
  // still stands.
  EXPECT_FALSE(read_buffer_dirty());
}

// Words that can be neither saved nor kept often come with app data refusing writes too:
// the file still says clean, and a quit must not believe it.
TEST_F(BufferState, ADirtyWordTheFileCouldNotTakeStillCountsAsDirty) {
  CommandTable table;
  add_buffer_state_commands(table);
  Runtime runtime(1, 1);
  Dispatcher d(table, runtime);
  // A clean record of this process has to be on disk first; without it the reader would answer
  // dirty anyway and the flag would go untested.
  ASSERT_EQ(vorlandine::testing::call(d, "set_buffer_state", R"({"dirty":false})").text, "null");
  refuse_writes_beneath({std::filesystem::canonical(app_data()).string()}, EACCES);
  EXPECT_NE(vorlandine::testing::call(d, "set_buffer_state", R"({"dirty":true})").text, "null");
  // The file still says clean with this pid, so this answer can come only from the flag.
  EXPECT_TRUE(read_buffer_dirty());
  EXPECT_NE(vorlandine::testing::call(d, "set_buffer_state", R"({"dirty":false})").text, "null");
  EXPECT_FALSE(read_buffer_dirty()) << "the file's clean stands while clean could not be written either";
  refuse_writes_beneath({}, 0);
  // With writes allowed again, a dirty word and then a clean one both land, leaving flag and file
  // in agreement.
  ASSERT_EQ(vorlandine::testing::call(d, "set_buffer_state", R"({"dirty":true})").text, "null");
  ASSERT_EQ(vorlandine::testing::call(d, "set_buffer_state", R"({"dirty":false})").text, "null");
  EXPECT_FALSE(read_buffer_dirty());
}

TEST_F(BufferState, NoAppDataFolder) {
  // With XDG_DATA_HOME unset and HOME empty, no data folder can be found.
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "", 1);
  EXPECT_EQ(write_buffer_state(false), "The save state could not be located");
  // The failed write above was a clean one and left the flag down, so dirty here comes from the
  // missing path.
  EXPECT_TRUE(read_buffer_dirty());
}

}  // namespace
}  // namespace vorlandine
