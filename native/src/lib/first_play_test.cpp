// A writer's first minutes in the real window: no app data yet and an empty Documents folder;
// Welcome asks where plays live, Documents › Plays is chosen, a blank play is named on the
// keyboard, a line is typed into its script, and the words are in the file on disk.
#include <gtest/gtest.h>

#include "../../tests/writer_at_window.hpp"

namespace vorlandine::testing_desktop {
namespace {

struct FirstPlay : FreshHome {
  FirstPlay() : FreshHome("first-play") {}
};

TEST_F(FirstPlay, FromWelcomeToWordsOnDisk) {
  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect()) << program.stderr_text();
  ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
  WriterAtWindow writer(program, x);

  ASSERT_TRUE(writer.wait_for("[...document.querySelectorAll('h1, h2')].some((h) => h.textContent === 'Where should your plays live?')"))
      << "no Welcome";
  writer.screenshot("first-welcome");

  ASSERT_TRUE(writer.click("[data-testid=\"door-documents\"]"));
  ASSERT_TRUE(writer.wait_for("document.querySelector('[data-testid=\"plays-summary\"]')")) << "no Plays screen";
  EXPECT_TRUE(fs::is_directory(home / "Documents/Plays"));
  writer.screenshot("first-plays");

  ASSERT_TRUE(writer.click_button("New Play"));
  ASSERT_TRUE(writer.wait_for("document.activeElement?.getAttribute('aria-label') === 'Title of the new play'")) << "no name field";
  writer.type("Salt Marsh");
  writer.press(XK_Return);
  const fs::path script = home / "Documents/Plays/Salt Marsh/Salt Marsh.fountain";
  ASSERT_TRUE(writer.wait_for("document.querySelector('.paneroot .play-editor .pl-action')")) << "the play did not open";
  ASSERT_TRUE(fs::exists(script));
  writer.screenshot("first-play-open");

  // A new line after the stage's first words, typed as a writer types it.
  ASSERT_TRUE(writer.click_end_of(".paneroot .play-editor .pl-action"));
  ASSERT_TRUE(writer.wait_for("document.activeElement?.classList.contains('play-editor')")) << "the editor did not take the keyboard";
  writer.press(XK_End);
  writer.press(XK_Return);
  writer.type("The tide is out.");
  file_holds(script, "The tide is out.", std::chrono::seconds(15));
  EXPECT_NE(read_text(script).find("\nThe tide is out.\n"), std::string::npos) << read_text(script);
  ASSERT_TRUE(writer.wait_for("document.querySelector('.statusbar__save')?.textContent.startsWith('Saved')")) << "the save was not said";
  writer.screenshot("first-play-typed");
}

}  // namespace
}  // namespace vorlandine::testing_desktop
