// The feedback sheet in the real window: opened from the toolbar, typed with real keys, kept when
// closed (readable by its owner only), and a send that cannot be confirmed keeps the draft with
// the identifier it went out under, the same on Try Again.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "../../tests/writer_at_window.hpp"

namespace vorlandine::testing_desktop {
namespace {

struct FeedbackWindow : FreshHome {
  FeedbackWindow() : FreshHome("feedback") {}
  fs::path draft = home / "data/org.kestry.vorlandine/feedback-draft.json";
  json kept() const { return json::parse(read_text(draft), nullptr, false); }
};

const std::string kSheet = "document.querySelector('[aria-labelledby=\"feedback-title\"]')";

TEST_F(FeedbackWindow, TypedKeptAndSentUnderOneIdentifier) {
  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect()) << program.stderr_text();
  ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
  program.call("resize", {{"width", 1280}, {"height", 1000}});
  WriterAtWindow writer(program, x);
  ASSERT_EQ(writer.make_play("Harbour"), "");

  ASSERT_TRUE(writer.click_button("Feedback"));
  ASSERT_TRUE(writer.wait_for("document.activeElement?.id === 'feedback-message'")) << "the sheet did not take the focus";
  writer.type("The page map helps.");
  ASSERT_TRUE(writer.wait_for("document.querySelector('#feedback-message')?.value === 'The page map helps.'"));
  writer.screenshot("feedback-1-typed");
  writer.press(XK_Escape);
  ASSERT_TRUE(writer.wait_for("!" + kSheet)) << "Escape did not close the sheet";
  ASSERT_TRUE(file_holds(draft, "The page map helps.")) << "the draft was not kept";
  struct stat st{};
  ASSERT_EQ(::stat(draft.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(kept()["id"].is_null());

  // Opened again, the kept draft is there; the send cannot be confirmed from here.
  ASSERT_TRUE(writer.click_button("Feedback"));
  ASSERT_TRUE(writer.wait_for("document.querySelector('#feedback-message')?.value === 'The page map helps.'"));
  auto sent = [&] {
    return program.wait_note([](const json& m) { return m.value("event", "") == "call" && m.value("name", "") == "feedback_send"; });
  };
  ASSERT_TRUE(writer.click_button("Send Feedback"));
  ASSERT_TRUE(sent()) << "no send";
  ASSERT_TRUE(writer.wait_for("[...document.querySelectorAll('button')].some((b) => b.textContent === 'Try Again')"))
      << program.eval("return " + kSheet + "?.textContent ?? 'no sheet';");
  const std::string said = program.eval("return document.querySelector('.feedback__failure .feedback__error').textContent;");
  EXPECT_TRUE(said == "Your message couldn't be sent. It's saved here." ||
              said == "You're offline. Your message is saved here; try again once you're connected.")
      << said;
  writer.screenshot("feedback-2-not-sent");
  const json first = kept();
  ASSERT_TRUE(first["id"].is_string()) << first;
  ASSERT_TRUE(writer.click_button("Try Again"));
  ASSERT_TRUE(sent()) << "Try Again sent nothing";
  ASSERT_TRUE(writer.wait_for("[...document.querySelectorAll('button')].some((b) => b.textContent === 'Try Again')"));
  EXPECT_EQ(kept()["id"], first["id"]);
  EXPECT_EQ(kept()["draft"]["message"], "The page map helps.");
}

}  // namespace
}  // namespace vorlandine::testing_desktop
