// A play another program wrote, opened in the real window: its file keeps its bytes while the
// writer only reads it, and one word typed changes one line of it. Mixed-case sections, a song
// under a parenthetical, dual dialogue, a speaker the title page does not list: all stay as written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <vector>

#include "../../tests/writer_at_window.hpp"

namespace vorlandine::testing_desktop {
namespace {

struct FileKept : FreshHome {
  FileKept() : FreshHome("file-kept") {}
};

const std::string kTitle = "Tide Tables";
const std::string kForeign =
    "Title: Tide Tables\n"
    "Author: Ada Quill\n"
    "\n"
    "# Act One\n"
    "\n"
    "## Scene 1\n"
    "\n"
    "\n"
    "The quay at dawn. Nets dry on the rail.\n"
    "\n"
    "NELL\n"
    "(softly)\n"
    "~The tide goes out\n"
    "~the tide comes in\n"
    "\n"
    "TOM\n"
    "Again?\n"
    "\n"
    "NELL\n"
    "Every morning.\n"
    "\n"
    "TOM ^\n"
    "Every single one.\n"
    "\n"
    "## Scene 2\n"
    "\n"
    "Night. The lamp is lit.\n";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      out.push_back(line);
      line.clear();
    } else
      line += c;
  }
  out.push_back(line);
  return out;
}

timespec modified(const fs::path& p) {
  struct stat st{};
  ::stat(p.c_str(), &st);
  return st.st_mtim;
}

TEST_F(FileKept, APlayFromAnotherProgramIsUnchangedWhenReadAndOneWordTypedChangesOneLine) {
  const std::string made = make_play_then_close(x, home, kTitle);
  ASSERT_TRUE(made.empty()) << made;
  const fs::path script = home / "Documents/Plays" / kTitle / (kTitle + ".fountain");
  std::ofstream(script, std::ios::binary | std::ios::trunc) << kForeign;
  const timespec written = modified(script);

  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect() && program.wait_painted()) << program.stderr_text();
  WriterAtWindow writer(program, x);
  const std::string lamp = "[...document.querySelectorAll('.paneroot .play-editor .pl-action')].find((e) => e.textContent.includes('The lamp is lit.'))";
  const std::string opened = play_at_start(writer, kTitle, lamp, std::chrono::seconds(30), std::chrono::seconds(30));
  ASSERT_TRUE(opened.empty()) << opened;
  // Settled: laid out, the cards and the cast worked out from the script, nothing waiting to be saved.
  ASSERT_TRUE(writer.wait_still_where(lamp));
  ASSERT_TRUE(writer.wait_for("document.querySelector('.statusbar__save')?.textContent.startsWith('Saved')"));
  ASSERT_TRUE(writer.wait_for("document.querySelector('.paneroot .play-editor .pl-scene')?.textContent === 'Scene 1'"))
      << "the section shows in the case it was written in";
  program.eval(lamp + ".scrollIntoView({ block: 'center' }); return true;");
  writer.screenshot("file-kept-light");
  program.eval("document.documentElement.dataset.theme = 'dark'; return true;");
  writer.screenshot("file-kept-dark");
  program.eval("document.documentElement.dataset.theme = 'light'; return true;");

  EXPECT_EQ(read_text(script), kForeign) << "the file was written while the writer only read it";
  const timespec now = modified(script);
  EXPECT_TRUE(now.tv_sec == written.tv_sec && now.tv_nsec == written.tv_nsec) << "the file was rewritten with its own bytes";

  // One word at the end of the last stage direction; its save is the first write the file sees.
  const std::string in_lamp =
      "(() => { const n = getSelection().anchorNode; const e = n?.nodeType === 1 ? n : n?.parentElement;"
      " return !!e?.closest('.pl-action')?.textContent.includes('The lamp is lit.') && document.activeElement?.classList.contains('play-editor'); })()";
  bool placed = false;
  for (int attempt = 0; attempt < 3 && !placed; ++attempt) {
    ASSERT_TRUE(writer.wait_still_where(lamp));
    ASSERT_TRUE(writer.click_where_end(lamp));
    placed = writer.wait_for(in_lamp, std::chrono::seconds(10));
  }
  ASSERT_TRUE(placed) << "no caret in the last stage direction";
  writer.press(XK_End);
  ASSERT_TRUE(writer.type_paced(" Low"));
  ASSERT_TRUE(file_holds(script, "The lamp is lit. Low")) << read_text(script);
  ASSERT_TRUE(writer.wait_for("document.querySelector('.statusbar__save')?.textContent.startsWith('Saved')"));

  const auto before = lines_of(kForeign), after = lines_of(read_text(script));
  ASSERT_EQ(after.size(), before.size()) << read_text(script);
  std::vector<std::string> changed;
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i] != after[i]) changed.push_back(before[i] + " -> " + after[i]);
  EXPECT_EQ(changed, std::vector<std::string>{"Night. The lamp is lit. -> Night. The lamp is lit. Low"});
}

}  // namespace
}  // namespace vorlandine::testing_desktop
