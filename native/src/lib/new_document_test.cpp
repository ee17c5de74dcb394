// New → Document in the real window: the new page opens in a pane with the cursor on it, the window
// keeps answering, and what is typed there reaches the new file.
#include <gtest/gtest.h>

#include "../../tests/writer_at_window.hpp"

namespace vorlandine::testing_desktop {
namespace {

struct NewDocument : FreshHome {
  NewDocument() : FreshHome("new-document") {}
};

TEST_F(NewDocument, OpensWithTheCursorOnItsPageAndTakesTypedWords) {
  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect()) << program.stderr_text();
  ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
  WriterAtWindow writer(program, x);

  const std::string failed = writer.make_play("Slack Tide");
  ASSERT_TRUE(failed.empty()) << failed;

  ASSERT_TRUE(writer.click_button("New"));
  const std::string document_row = "document.querySelector('.menu__row[data-menu-id=\"new:document\"]')";
  ASSERT_TRUE(writer.wait_for(document_row)) << "no New menu";
  ASSERT_TRUE(writer.click(".menu__row[data-row=\"0\"]"));
  ASSERT_TRUE(writer.wait_for("document.activeElement?.closest('.paneroot .material-editor .prose')", std::chrono::seconds(10)))
      << "the new page never took the cursor";
  // A window caught in a render loop never has a quiet second; one that settles has one soon.
  const std::string quiet_second =
      "await new Promise((ok) => { let n = 0; const seen = new MutationObserver((l) => (n += l.length));"
      " seen.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });"
      " setTimeout(() => { seen.disconnect(); ok(n === 0); }, 1000); })";
  EXPECT_TRUE(writer.wait_for(quiet_second, std::chrono::seconds(10))) << "the window never settled";
  writer.type("A list of boats.");
  EXPECT_TRUE(file_holds(home / "Documents/Plays/Slack Tide/Notes/Untitled.md", "A list of boats.")) << "the typed words never reached the file";
  writer.screenshot("new-document");
}

}  // namespace
}  // namespace vorlandine::testing_desktop
