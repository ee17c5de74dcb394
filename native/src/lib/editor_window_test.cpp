// The script in the real window, as a writer meets it: the caret comes back with the script after
// another view; misspellings are underlined in both desk colours and a right-click is the page's
// own; the page fits its pane with a rail open and at a high zoom, the caret stays in sight, and a
// restart never comes back scrolled sideways. Real keys and clicks through the X server.
#include <gtest/gtest.h>

#include <fstream>

#include "../../tests/writer_at_window.hpp"

namespace vorlandine::testing_desktop {
namespace {

struct EditorWindow : FreshHome {
  EditorWindow() : FreshHome("editor-window") {}
  fs::path script_of(const std::string& title) const { return home / "Documents/Plays" / title / (title + ".fountain"); }
};

const std::string kTitle = "Salt Road";
const std::string kAction = ".paneroot .play-editor .pl-action";
const std::string kCaretInScript =
    "document.activeElement?.classList.contains('play-editor') && !!getSelection().anchorNode &&"
    " document.querySelector('.paneroot .play-editor').contains(getSelection().anchorNode)";
// The sheet stands wholly inside its pane, nothing to scroll sideways to.
const std::string kSheetFits =
    "(() => { const b = document.querySelector('.paneroot .pane__body'); const s = document.querySelector('.paneroot .editor-surface__sheet');"
    " if (!b || !s) return false; const r = b.getBoundingClientRect(), q = s.getBoundingClientRect();"
    " return b.scrollWidth <= b.clientWidth + 1 && b.scrollLeft === 0 && q.left >= r.left - 1 && q.right <= r.left + b.clientWidth + 1; })()";
// The caret is drawn between the element bar and the pane's foot. WebKit reports boxes inside the
// zoomed sheet in its own units: they are scaled back to the window's.
const std::string kCaretSeen =
    "(() => { const b = document.querySelector('.paneroot .pane__body'); const p = document.querySelector('.paneroot .play-page'); const s = getSelection();"
    " if (!b || !p || !s.rangeCount || !p.contains(s.anchorNode)) return false;"
    " const k = parseFloat(p.style.zoom || '1') / (p.getBoundingClientRect().width / p.offsetWidth);"
    " let c = [...s.getRangeAt(0).getClientRects()].pop();"
    " if (!c || !c.height) c = (s.anchorNode.nodeType === 1 ? s.anchorNode : s.anchorNode.parentElement).getBoundingClientRect();"
    " const box = b.getBoundingClientRect(); const bar = document.querySelector('.paneroot .elementbar')?.getBoundingClientRect().bottom ?? box.top;"
    " return c.top * k >= bar - 1 && c.bottom * k <= box.bottom + 1; })()";
const std::string kZoom = "return document.querySelector('.paneroot .play-page')?.style.zoom ?? '';";

RunningProgram::Options dark_desk() {
  RunningProgram::Options o;
  o.env = {{"GTK_THEME", "Adwaita:dark"}};
  return o;
}

// The play open in the window: the launch reopens the last one, else it is picked on the Plays screen.
void open_play(WriterAtWindow& w) {
  const std::string opened = play_at_start(w, kTitle, "document.querySelector('" + kAction + "')", std::chrono::seconds(20), std::chrono::seconds(30));
  ASSERT_TRUE(opened.empty()) << opened;
}

// A click just after the last words of the first action, made again if the relayout moved the line meanwhile.
void caret_after_first_action(WriterAtWindow& w) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    ASSERT_TRUE(w.wait_still(kAction));
    ASSERT_TRUE(w.click_end_of(kAction));
    if (w.wait_for(kCaretInScript + " && !!getSelection().anchorNode.parentElement?.closest('.pl-action')", std::chrono::seconds(10))) return;
  }
  FAIL() << "no caret in the first action";
}

TEST_F(EditorWindow, ComingBackToTheScriptFromAnotherViewPutsTheCaretBackInIt) {
  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect() && program.wait_painted()) << program.stderr_text();
  WriterAtWindow writer(program, x);
  const std::string failed = writer.make_play(kTitle);
  ASSERT_TRUE(failed.empty()) << failed;
  // The first-run card of a new play stands in sight, beside the script, not above the title page.
  EXPECT_TRUE(writer.wait_for("(() => { const c = document.querySelector('.paneroot .first-run'); const b = document.querySelector('.paneroot .pane__body');"
                              " if (!c || !b) return false; const r = c.getBoundingClientRect(), p = b.getBoundingClientRect(); return r.top >= p.top && r.bottom <= p.bottom; })()"))
      << "the tips card is out of sight";
  writer.screenshot("first-run-card");
  caret_after_first_action(writer);
  writer.press(XK_End);

  writer.chord({XK_Control_L}, XK_5);
  ASSERT_TRUE(writer.wait_for("!document.querySelector('.paneroot .play-editor')")) << "Changes did not take the script's place";
  writer.chord({XK_Control_L}, XK_1);
  ASSERT_TRUE(writer.wait_for(kCaretInScript)) << "the script came back without the caret: focus on "
                                                << program.eval("const a = document.activeElement; return a ? a.tagName + '.' + a.className : 'nothing';");
  writer.type(" The tide turns.");
  EXPECT_TRUE(file_holds(script_of(kTitle), "The tide turns.")) << read_text(script_of(kTitle));
  writer.screenshot("view-back-caret");
}

TEST_F(EditorWindow, MisspellingsAreUnderlinedInBothDeskColoursAndARightClickIsThePages) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark desk" : "light desk");
    RunningProgram program(x, home, dark ? dark_desk() : RunningProgram::Options{});
    ASSERT_TRUE(program.connect() && program.wait_painted()) << program.stderr_text();
    WriterAtWindow writer(program, x);
    if (!dark) {
      const std::string failed = writer.make_play(kTitle);
      ASSERT_TRUE(failed.empty()) << failed;
      caret_after_first_action(writer);
      writer.press(XK_End);
      writer.type(" A cat sat on teh mat.");
      ASSERT_TRUE(file_holds(script_of(kTitle), "teh mat."));
    } else {
      open_play(writer);
    }
    ASSERT_TRUE(writer.wait_for(std::string("document.documentElement.dataset.theme === '") + (dark ? "dark" : "light") + "'"))
        << program.eval("return document.documentElement.dataset.theme ?? 'none';");
    const std::string underlined =
        "(() => { const m = document.querySelector('.paneroot .pl-misspelled'); if (!m) return false; const cs = getComputedStyle(m);"
        " return m.textContent === 'teh' && cs.textDecorationLine.includes('underline') && cs.textDecorationStyle === 'wavy'; })()";
    ASSERT_TRUE(writer.wait_for(underlined, std::chrono::seconds(30)))
        << program.eval("const m = document.querySelector('.pl-misspelled'); return m ? getComputedStyle(m).textDecorationLine : 'no underline';");
    ASSERT_TRUE(writer.wait_still(".paneroot .pl-misspelled"));
    writer.screenshot(dark ? "spelling-dark" : "spelling-light");

    // A right-click on a word spelled right leaves the system's menu (Cut, Copy, Paste) to open.
    program.eval("window.__rightClicks = []; document.addEventListener('contextmenu', (e) => window.__rightClicks.push(e.defaultPrevented)); return true;");
    const int windows = writer.viewable_windows();
    ASSERT_TRUE(writer.click_where_word("cat", 3));
    ASSERT_TRUE(writer.wait_for("window.__rightClicks.length === 1")) << "the right-click never reached the page";
    EXPECT_FALSE(program.eval("return window.__rightClicks[0];").get<bool>()) << "the page kept the system's menu from an ordinary word";
    auto windows_become = [&](auto done) {
      for (auto end = Clock::now() + std::chrono::seconds(15); Clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(100)))
        if (done(writer.viewable_windows())) return true;
      return false;
    };
    EXPECT_TRUE(windows_become([&](int n) { return n > windows; })) << "no menu came up on an ordinary word";
    writer.press(XK_Escape);
    ASSERT_TRUE(windows_become([&](int n) { return n == windows; })) << "Escape left the system's menu up";
    // The misspelling gets the page's correction menu, and no menu of the toolkit's with it.
    ASSERT_TRUE(writer.right_click("document.querySelector('.paneroot .pl-misspelled')"));
    ASSERT_TRUE(writer.wait_for("document.querySelector('[role=menu][aria-label=\"Spelling of \\u201cteh\\u201d\"]')")) << "no correction menu";
    EXPECT_EQ(writer.viewable_windows(), windows) << "a menu of the toolkit's came up";
    writer.screenshot(dark ? "spelling-menu-dark" : "spelling-menu-light");
    writer.press(XK_Escape);
    ASSERT_TRUE(writer.wait_for("!document.querySelector('[role=menu][aria-label^=\"Spelling of\"]')")) << "Escape left the correction menu up";
    program.call("close");
    ASSERT_TRUE(program.wait_exit_code(std::chrono::seconds(20)));
  }
}

TEST_F(EditorWindow, ThePageFitsItsPaneWithARailOpenAndAtAHighZoomAndTheCaretStaysInSight) {
  const std::string made = make_play_then_close(x, home, kTitle);
  ASSERT_TRUE(made.empty()) << made;
  std::string script = "Title: " + kTitle + "\n\nINT. BOATHOUSE - NIGHT\n\n";
  for (int i = 1; i <= 70; ++i) script += "The tide comes in, line " + std::to_string(i) + ".\n\n";
  std::ofstream(script_of(kTitle), std::ios::binary | std::ios::trunc) << script;
  {
    RunningProgram program(x, home, {});
    ASSERT_TRUE(program.connect() && program.wait_painted()) << program.stderr_text();
    program.call("resize", {{"width", 1280}, {"height", 1000}});
    WriterAtWindow writer(program, x);
    open_play(writer);
    ASSERT_TRUE(writer.wait_for("innerWidth === 1280")) << "the window kept its size";
    ASSERT_TRUE(writer.wait_for(kSheetFits)) << "the page is wider than its pane at 100%";

    // A rail taking room from the pane: the page is drawn smaller, never cut off at the right.
    bool inspector = false;
    for (int attempt = 0; attempt < 3 && !inspector; ++attempt) {
      ASSERT_TRUE(writer.wait_still("[aria-label=\"Show the inspector\"]"));
      ASSERT_TRUE(writer.click("[aria-label=\"Show the inspector\"]"));
      inspector = writer.wait_for("document.querySelector('aside.inspector')", std::chrono::seconds(10));
    }
    ASSERT_TRUE(inspector) << "no inspector";
    ASSERT_TRUE(writer.wait_for(kSheetFits)) << "the inspector cut the page off: " << program.eval(kZoom);
    writer.screenshot("fit-inspector-open");
    bool hidden = false;
    for (int attempt = 0; attempt < 3 && !hidden; ++attempt) {
      ASSERT_TRUE(writer.click("[aria-label=\"Hide the inspector\"]"));
      hidden = writer.wait_for("!document.querySelector('aside.inspector')", std::chrono::seconds(10));
    }
    ASSERT_TRUE(hidden && writer.wait_for(kSheetFits)) << "the inspector stayed, or the page did not come back";
    EXPECT_EQ(program.eval(kZoom).get<std::string>(), "1") << "closing the rail gave the page its level back";

    // Zoomed in step by step from a line in the middle: the page fits and the caret is never lost.
    const std::string middle = "[...document.querySelectorAll('" + kAction + "')][30]";
    program.eval(middle + ".scrollIntoView({ block: 'center' }); return true;");
    ASSERT_TRUE(writer.wait_still_where(middle));
    ASSERT_TRUE(writer.click_where_end(middle));
    ASSERT_TRUE(writer.wait_for(kCaretInScript));
    for (int step = 1; step <= 4; ++step) {
      const std::string before = program.eval(kZoom).get<std::string>();
      writer.chord({XK_Control_L}, XK_equal);
      // The pane holds the page at 122% at most (1,033 pixels for a page of 8.5 inches): steps past it change nothing.
      writer.wait_for("document.querySelector('.paneroot .play-page')?.style.zoom !== " + json(before).dump(), std::chrono::seconds(3));
      ASSERT_TRUE(writer.wait_for(kSheetFits + " && " + kCaretSeen)) << "at " << program.eval(kZoom) << " after step " << step;
    }
    EXPECT_GT(std::stod(program.eval(kZoom).get<std::string>()), 1.1);
    writer.screenshot("zoom-in-caret");

    // Ctrl+End at the end: the caret in the last line, in sight.
    writer.chord({XK_Control_L}, XK_End);
    ASSERT_TRUE(writer.wait_for("[...document.querySelectorAll('" + kAction + "')].pop().contains(getSelection().anchorNode) && " + kCaretSeen))
        << "Ctrl+End left the caret out of sight";
    writer.screenshot("zoom-ctrl-end");

    // The element menu of a new empty line (the script's last) opens at it, in the zoomed sheet too.
    writer.press(XK_Return);
    writer.press(XK_semicolon);
    ASSERT_TRUE(writer.wait_for("document.querySelector('.pl-elementmenu:not([hidden])')")) << "no element menu";
    const std::string near_caret =
        "(() => { const m = document.querySelector('.pl-elementmenu').getBoundingClientRect(); const p = document.querySelector('.paneroot .play-page');"
        " const k = parseFloat(p.style.zoom || '1') / (p.getBoundingClientRect().width / p.offsetWidth);"
        " const c = [...document.querySelectorAll('.paneroot .play-editor > [data-pl]')].pop().getBoundingClientRect();"
        " const left = c.left * k, top = c.top * k, bottom = c.bottom * k;"
        " return Math.abs(m.left - left) < 40 && ((m.top >= bottom - 2 && m.top - bottom < 40) || (m.bottom <= top + 2 && top - m.bottom < 40)); })()";
    EXPECT_TRUE(writer.wait_for(near_caret, std::chrono::seconds(5)))
        << program.eval("const m = document.querySelector('.pl-elementmenu').getBoundingClientRect(); return [m.left, m.top, m.bottom];");
    writer.screenshot("zoom-element-menu");
    writer.press(XK_Escape);
    ASSERT_TRUE(writer.wait_for("!document.querySelector('.pl-elementmenu:not([hidden])')"));
    program.call("close");
    ASSERT_TRUE(program.wait_exit_code(std::chrono::seconds(20)));
  }
  // Started again, on the dark desk: the view comes back with the start of every line in sight.
  RunningProgram program(x, home, dark_desk());
  ASSERT_TRUE(program.connect() && program.wait_painted()) << program.stderr_text();
  program.call("resize", {{"width", 1280}, {"height", 1000}});
  WriterAtWindow writer(program, x);
  open_play(writer);
  ASSERT_TRUE(writer.wait_for("innerWidth === 1280")) << "the window kept its size";
  ASSERT_TRUE(writer.wait_for(kSheetFits)) << "after the restart: " << program.eval("const b = document.querySelector('.paneroot .pane__body'); return [b.scrollLeft, b.scrollWidth, b.clientWidth];");
  ASSERT_TRUE(writer.wait_still(kAction));
  EXPECT_TRUE(writer.wait_for(kSheetFits));
  writer.screenshot("zoom-restart-dark");
}

}  // namespace
}  // namespace vorlandine::testing_desktop
