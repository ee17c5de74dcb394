// Another program appends to the open script in the real window: the folder watcher hears it, the
// page's judge takes it up, and the clean script shows the new line, as a writer would see it.
#include <gtest/gtest.h>

#include <fstream>

#include "../../tests/writer_at_window.hpp"

namespace vorlandine::testing_desktop {
namespace {

struct OutsideChange : FreshHome {
  OutsideChange() : FreshHome("outside-change") {}
};

TEST_F(OutsideChange, AnAppendToTheOpenScriptShowsInTheEditorWithinTwoSeconds) {
  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect()) << program.stderr_text();
  ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
  WriterAtWindow writer(program, x);

  ASSERT_TRUE(writer.wait_for("document.querySelector('[data-testid=\"door-documents\"]')")) << "no Welcome";
  ASSERT_TRUE(writer.click("[data-testid=\"door-documents\"]"));
  ASSERT_TRUE(writer.wait_for("document.querySelector('[data-testid=\"plays-summary\"]')")) << "no Plays screen";
  ASSERT_TRUE(writer.click_button("New Play"));
  ASSERT_TRUE(writer.wait_for("document.activeElement?.getAttribute('aria-label') === 'Title of the new play'")) << "no name field";
  writer.type("Low Water");
  writer.press(XK_Return);
  const fs::path script = home / "Documents/Plays/Low Water/Low Water.fountain";
  ASSERT_TRUE(writer.wait_for("document.querySelector('.paneroot .play-editor .pl-action')")) << "the play did not open";
  // Nothing unsaved: whatever the open wrote has landed.
  ASSERT_TRUE(writer.wait_for("document.querySelector('.statusbar__save')?.textContent.startsWith('Saved')")) << "not saved after opening";

  const std::string line = "The gulls come back to the mudflats.";
  {
    // As `echo ... >> script` does it.
    std::ofstream out(script, std::ios::app);
    out << "\n" << line << "\n";
  }
  const auto appended = Clock::now();
  const std::string shown = "document.querySelector('.paneroot .play-editor')?.textContent.includes(" + json(line).dump() + ")";
  ASSERT_TRUE(writer.wait_for(shown, std::chrono::seconds(10))) << "the outside line never showed";
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - appended);
  EXPECT_LT(took.count(), 2000) << "the outside line took " << took.count() << " ms to show";
  writer.screenshot("outside-change-shown");
  // Taken up as it is: no choice, and nothing of the page's written over it.
  EXPECT_FALSE(program.eval("return !!document.querySelector('[aria-label=\"Another version of this script\"]');").get<bool>());
  EXPECT_NE(read_text(script).find(line), std::string::npos);
}

}  // namespace
}  // namespace vorlandine::testing_desktop
