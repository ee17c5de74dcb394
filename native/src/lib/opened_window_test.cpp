// A file opened from the system's file manager while the program runs: the later start hands it
// over and ends, and the page takes it, learns what lies around it and reads it, all through the
// real host, as a writer would see it.
#include <gtest/gtest.h>

#include "../../tests/writer_at_window.hpp"

namespace vorlandine::testing_desktop {
namespace {

struct OpenedFile : FreshHome {
  OpenedFile() : FreshHome("opened-file") {}
};

TEST_F(OpenedFile, ALooseDraftHandedOverIsReviewedAsANewPlay) {
  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect()) << program.stderr_text();
  ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
  WriterAtWindow writer(program, x);
  const std::string failed = writer.make_play("Low Water");
  ASSERT_TRUE(failed.empty()) << failed;

  const fs::path draft = home / "Drafts/Draft.fountain";
  fs::create_directories(draft.parent_path());
  {
    std::ofstream out(draft);
    out << "Title: Draft\n\nEXT. MUDFLATS - DAWN\n\nThe gulls come back.\n";
  }
  RunningProgram later(x, home, {.args = {draft.string()}, .driven = false});
  EXPECT_EQ(later.wait_exit_code(std::chrono::seconds(15)), 0) << later.stderr_text();

  const std::string review =
      "[...document.querySelectorAll('[role=dialog]')].find((d) => d.getAttribute('aria-label') === 'Review Your Draft' || "
      "d.querySelector('.sheet__subtitle')?.textContent.includes('Draft.fountain'))";
  ASSERT_TRUE(writer.wait_for(review + "?.querySelector('.sheet__subtitle')?.textContent.includes('Draft.fountain')",
                              std::chrono::seconds(20)))
      << "no review of the handed-over draft; " << program.stderr_text();
  // The sheet drops in: a picture taken while it moves shows the desk through it.
  writer.wait_still(".sheet");
  writer.screenshot("opened-draft-review");
  EXPECT_FALSE(program.eval("return !!document.querySelector('.toast');").get<bool>()) << "the open was refused";
}

}  // namespace
}  // namespace vorlandine::testing_desktop
