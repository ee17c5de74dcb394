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

  const std::string failed = writer.make_play("Low Water");
  ASSERT_TRUE(failed.empty()) << failed;
  const fs::path script = home / "Documents/Plays/Low Water/Low Water.fountain";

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
