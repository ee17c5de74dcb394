/*
 * Runs the draft store against a real folder and compares the refusals, the stored text and the
 * file mode. Most tests go through load, save and discard, which take the lock themselves; the
 * identifier test holds the lock and calls the inner step directly. Files are also written by hand
 * to draw the line between contents that are tolerated and contents that are kept but refused.
 */
#include "feedback/draft_store.hpp"

#include "lib/test_support.hpp"
#include "platform/whole_file.hpp"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace vorlandine::feedback {
namespace {

using vorlandine::testing::read_text;
using vorlandine::testing::TempDir;
using vorlandine::testing::write_text;

// The app folder is a subfolder that the fixture does not create, so a first load has to make it.
// A refusal of none is turned into "" for easy comparison.
struct DraftStore : ::testing::Test {
  TempDir tmp;
  std::filesystem::path app() const { return tmp.path() / "app"; }
  std::filesystem::path file() const { return app() / "feedback-draft.json"; }
  std::string refusal(const std::optional<Refusal>& r) { return r ? r->text : ""; }
  Saved kept() { return std::get<Saved>(read_saved_draft(app())); }
};

TEST_F(DraftStore, LoadSaveDiscard) {
  auto loaded = load_feedback_draft(app());
  EXPECT_EQ(std::get<Draft>(loaded), Draft{});
  EXPECT_TRUE(std::filesystem::exists(app() / "feedback-draft.lock"));

  EXPECT_EQ(refusal(save_feedback_draft(app(), Draft{"Hi", "", false})), "");
  // The exact text pins the compact form, the order of the keys and the null id of a draft that
  // was saved but not sent.
  EXPECT_EQ(read_text(file()), R"({"draft":{"message":"Hi","email":"","includeDetails":false},"id":null})");
  struct stat st{};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // the e-mail address is the writer's own

  // Spaces are still something the writer typed, so the file stays; the draft with no content at
  // all removes it.
  EXPECT_EQ(refusal(save_feedback_draft(app(), Draft{"   ", "", false})), "");
  EXPECT_TRUE(std::filesystem::exists(file()));
  EXPECT_EQ(refusal(save_feedback_draft(app(), Draft{})), "");
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_EQ(refusal(discard_feedback_draft(app())), "");
  EXPECT_EQ(refusal(save_feedback_draft(std::nullopt, Draft{})), kSaveRefusal);
}

TEST_F(DraftStore, TheIdentifierStaysOnlyWithTheUnchangedDraft) {
  ASSERT_TRUE(make_directories(app().string()).ok());
  // Held for the whole test. save_feedback_draft would try to take it again and be refused, so
  // keep_feedback_draft is called instead.
  auto lock = take_feedback_lock(app());
  const Draft d{"Hello", "a@b.co", true};
  auto sent = std::get<Saved>(keep_feedback_draft(app(), d, true));
  ASSERT_TRUE(sent.id);
  EXPECT_TRUE(is_canonical_uuid_v4(*sent.id));
  // Asking for no identifier still returns the one already stored, because the draft has not
  // changed.
  EXPECT_EQ(std::get<Saved>(keep_feedback_draft(app(), d, false)).id, sent.id);
  EXPECT_EQ(std::get<Saved>(keep_feedback_draft(app(), d, true)).id, sent.id);
  // One letter of the address differs in case, which is enough to drop the identifier.
  EXPECT_FALSE(std::get<Saved>(keep_feedback_draft(app(), Draft{"Hello", "a@b.cO", true}, false)).id);

  // The first is well formed but in upper case, the second has version digit 1. Each is stored
  // with a matching draft, so the form alone decides.
  for (const char* bad : {"\"ABCDEF01-2345-4789-8abc-def012345678\"", "\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\""}) {
    write_text(file(), std::string(R"({"draft":{"message":"Hello","email":"a@b.co","includeDetails":true},"id":)") +
                           bad + "}");
    EXPECT_FALSE(std::get<Saved>(keep_feedback_draft(app(), d, false)).id) << bad;
  }
}

TEST_F(DraftStore, AFileItCannotReadIsKeptUntilDiscarded) {
  // In turn: an extra member, a missing one, a number for the message, a second value after the
  // first, and a repeated key.
  const char* unreadable[] = {
      R"({"draft":{"message":"Hi","email":"","includeDetails":false,"x":1},"id":null})",
      R"({"draft":{"message":"Hi","email":""},"id":null})",
      R"({"draft":{"message":5,"email":"","includeDetails":false}})",
      R"({"draft":{"message":"Hi","email":"","includeDetails":false}} {})",
      R"({"draft":{"message":"Hi","message":"Ho","email":"","includeDetails":false}})",
  };
  for (const char* bytes : unreadable) {
    write_text(file(), bytes);
    auto loaded = load_feedback_draft(app());
    ASSERT_TRUE(std::holds_alternative<Refusal>(loaded)) << bytes;
    EXPECT_EQ(std::get<Refusal>(loaded).text, kUnreadable);
    // The save is refused and the bytes on disk stay exactly as they were.
    EXPECT_EQ(refusal(save_feedback_draft(app(), Draft{"new", "", false})), kUnreadable);
    EXPECT_EQ(read_text(file()), bytes);
  }
  EXPECT_EQ(refusal(discard_feedback_draft(app())), "");
  EXPECT_EQ(std::get<Draft>(load_feedback_draft(app())), Draft{});

  // An unknown member at the top level, a newline at the end and an absent id are all tolerated.
  const char* readable[] = {
      "{\"draft\":{\"message\":\"Hi\",\"email\":\"\",\"includeDetails\":false},\"other\":1}\n",
      R"({"draft":{"message":"Hi","email":"","includeDetails":false}})",
  };
  for (const char* bytes : readable) {
    write_text(file(), bytes);
    EXPECT_EQ(std::get<Draft>(load_feedback_draft(app())), (Draft{"Hi", "", false})) << bytes;
  }
  // Even an unchanged draft is written again from its parsed fields, which drops the unknown
  // member.
  ASSERT_EQ(refusal(save_feedback_draft(app(), Draft{"Hi", "", false})), "");
  EXPECT_EQ(read_text(file()).find("other"), std::string::npos);
}

TEST_F(DraftStore, ALockHeldElsewhereIsNeverWaitedFor) {
  ASSERT_TRUE(make_directories(app().string()).ok());
  // An flock lock belongs to the open file description, so a second open conflicts with it even
  // inside one process.
  int fd = ::open((app() / "feedback-draft.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);  // another handle, as another process would hold it
  EXPECT_EQ(std::get<Refusal>(load_feedback_draft(app())).text, kBusy);
  EXPECT_EQ(refusal(save_feedback_draft(app(), Draft{"x", "", false})), kBusy);
  EXPECT_EQ(refusal(discard_feedback_draft(app())), kBusy);
  ::close(fd);
  // Closing the descriptor released the lock, so the same call now goes through.
  EXPECT_EQ(refusal(discard_feedback_draft(app())), "");
}

}  // namespace
}  // namespace vorlandine::feedback
