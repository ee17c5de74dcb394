// The page view's furniture between two sheets (the gap, the next sheet's header) sits in the
// editable text as islands the writer never types in: in the real window the caret steps over
// them with the arrow keys, a click beside the words next to them lands in the words, and a
// dialog taken away leaves the caret where it was.
#include <gtest/gtest.h>

#include "../../tests/writer_at_window.hpp"

namespace vorlandine::testing_desktop {
namespace {

struct SheetBreak : FreshHome {
  SheetBreak() : FreshHome("sheet-break") {}
};

const std::string kTitle = "Two Sheets";
// The script's blocks around the first sheet's end: the one before its furniture, the one after.
const std::string kBlocks =
    "const ed = document.querySelector('.paneroot .play-editor');"
    " const chrome = ed && [...ed.querySelectorAll(':scope > .pgchrome')].find((c) => c.previousElementSibling);"
    " const near = (e, step) => { while (e && !e.classList.contains('pl')) e = e[step]; return e; };"
    " const before = chrome && near(chrome.previousElementSibling, 'previousElementSibling');"
    " const after = chrome && near(chrome.nextElementSibling, 'nextElementSibling');";
const std::string kCaretIn =
    "const a = document.getSelection()?.anchorNode; const at = a && (a.nodeType === 1 ? a : a.parentElement);"
    " return { before: !!(at && before?.contains(at)), after: !!(at && after?.contains(at)),"
    " furniture: !!at?.closest('.pgchrome'), line: at?.closest('.pl')?.textContent ?? null, selected: document.getSelection()?.toString().length ?? 0 };";

TEST_F(SheetBreak, TheCaretStepsOverTheFurnitureAndStaysInTheWords) {
  const std::string made = make_play_then_close(x, home, kTitle);
  ASSERT_TRUE(made.empty()) << made;
  // Seventy one-line actions: the first sheet ends between two of them.
  std::string script = "Title: " + kTitle + "\n\nINT. BOATHOUSE - NIGHT\n\n";
  for (int i = 1; i <= 70; ++i) script += "The tide comes in, line " + std::to_string(i) + ".\n\n";
  const fs::path file = home / "Documents/Plays" / kTitle / (kTitle + ".fountain");
  ASSERT_TRUE(fs::exists(file));
  std::ofstream(file, std::ios::binary | std::ios::trunc) << script;

  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect() && program.wait_painted()) << program.stderr_text();
  WriterAtWindow writer(program, x);
  const std::string opened = play_at_start(writer, kTitle, "document.querySelector('.paneroot .play-editor .pl-action')", std::chrono::seconds(20),
                                           std::chrono::seconds(30));
  ASSERT_TRUE(opened.empty()) << opened;
  const bool broken = writer.wait_for("(() => { " + kBlocks + " return before && after; })()", std::chrono::seconds(30));
  writer.screenshot("sheet-break-open");
  ASSERT_TRUE(broken) << "no sheet break between two actions: " << program.eval("const ed = document.querySelector('.paneroot .play-editor'); return ed ? [...ed.children].slice(0, 80).map((c) => c.className).join(' ') : document.body.innerText.slice(0, 400);");
  const int index = program.eval(kBlocks + " return [...ed.children].indexOf(before) + 1;").get<int>();
  const std::string before_sel = ".paneroot .play-editor > :nth-child(" + std::to_string(index) + ")";
  program.eval(kBlocks + " before.scrollIntoView({ block: 'center' }); return true;");
  ASSERT_TRUE(writer.wait_still(before_sel));
  ASSERT_TRUE(writer.click_end_of(before_sel));
  ASSERT_TRUE(writer.wait_for("document.activeElement?.classList.contains('play-editor')"));
  auto caret = [&] { return program.eval(kBlocks + kCaretIn); };
  auto caret_in = [&](const char* block) {
    return writer.wait_for("(() => { " + kBlocks + " const a = document.getSelection()?.anchorNode; return a && " + block + "?.contains(a); })()",
                           std::chrono::seconds(15));
  };
  ASSERT_TRUE(caret_in("before")) << caret();

  writer.press(XK_Down);
  ASSERT_TRUE(caret_in("after"))
      << "Down from the sheet's last line: " << caret();
  EXPECT_FALSE(caret()["furniture"].get<bool>());

  writer.press(XK_Up);
  ASSERT_TRUE(caret_in("before"))
      << "Up from the next sheet's first line: " << caret();
  EXPECT_FALSE(caret()["furniture"].get<bool>());

  // With no selection anywhere (as after a dialog), a click beside the words still puts the caret in them.
  ASSERT_TRUE(writer.wait_still(before_sel));
  program.eval("document.getSelection().removeAllRanges(); return true;");
  ASSERT_TRUE(writer.click_end_of(before_sel));
  ASSERT_TRUE(caret_in("before")) << "a click beside the words with no selection: " << caret();

  // The same beside the script's last words, above the last sheet's empty rest.
  const std::string last = ".paneroot .play-editor .pl-action";
  const std::string last_line = "[...document.querySelectorAll('" + last + "')].pop()";
  program.eval(last_line + ".scrollIntoView({ block: 'center' }); return true;");
  // The scroll may wake the page view's relayout: the click waits for the line to stand still.
  ASSERT_TRUE(writer.wait_still_where(last_line));
  program.eval("document.getSelection().removeAllRanges(); return true;");
  ASSERT_TRUE(writer.click_end_of_last(last));
  ASSERT_TRUE(writer.wait_for("(() => { const a = document.getSelection()?.anchorNode; return !!a && " + last_line + ".contains(a); })()",
                              std::chrono::seconds(15)))
      << "a click beside the last words with no selection: " << caret();

  // A dialog taken away hands the caret back where it was, though the engine lost the selection with it.
  program.eval(kBlocks + " before.scrollIntoView({ block: 'center' }); return true;");
  ASSERT_TRUE(writer.wait_still(before_sel));
  ASSERT_TRUE(writer.click_end_of(before_sel));
  ASSERT_TRUE(caret_in("before")) << caret();
  writer.chord({XK_Control_L}, XK_E);
  ASSERT_TRUE(writer.wait_for("document.querySelector('[role=dialog]')")) << "no export dialog";
  writer.press(XK_Escape);
  ASSERT_TRUE(writer.wait_for("!document.querySelector('[role=dialog]')")) << "the dialog stayed";
  EXPECT_TRUE(caret_in("before")) << "after the dialog: " << caret();

  // A selection over the break, to look at: the furniture between the words takes no colour.
  writer.chord({XK_Shift_L}, XK_Down);
  ASSERT_TRUE(writer.wait_for("document.getSelection()?.toString().length > 0", std::chrono::seconds(15)));
  writer.screenshot("sheet-break-selection");
}

}  // namespace
}  // namespace vorlandine::testing_desktop
