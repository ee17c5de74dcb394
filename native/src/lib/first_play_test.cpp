// A writer's first minutes in the real window: no app data yet and an empty Documents folder;
// Welcome asks where plays live, Documents › Plays is chosen, a blank play is named on the
// keyboard, a line is typed into its script, and the words are in the file on disk.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../../tests/writer_at_window.hpp"

namespace vorlandine::testing_desktop {
namespace {

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct FirstPlay : ::testing::Test {
  Xvfb x;
  fs::path home = make_temp_dir("first-play");
  ~FirstPlay() override {
    std::error_code ec;
    fs::remove_all(home, ec);
  }
};

TEST_F(FirstPlay, FromWelcomeToWordsOnDisk) {
  fs::create_directories(home / "Documents");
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
  std::string on_disk;
  for (auto end = Clock::now() + std::chrono::seconds(15); Clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
    on_disk = read_text(script);
    if (on_disk.find("The tide is out.") != std::string::npos) break;
  }
  EXPECT_NE(on_disk.find("\nThe tide is out.\n"), std::string::npos) << on_disk;
  ASSERT_TRUE(writer.wait_for("document.querySelector('.statusbar__save')?.textContent.startsWith('Saved')")) << "the save was not said";
  writer.screenshot("first-play-typed");
}

}  // namespace
}  // namespace vorlandine::testing_desktop
