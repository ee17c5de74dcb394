// Keys and clicks land where the writer meant them, in the real window: the words typed after the
// element menu's choice, the speech after a completed cue, and a click or a double-click at every
// zoom of the page. Real keys and pointer through the X server.
#include <gtest/gtest.h>

#include <fstream>

#include "../../tests/writer_at_window.hpp"

namespace vorlandine::testing_desktop {
namespace {

const std::string kTitle = "Salt Road";
const std::string kLamps = "The lamps swing over the black water.";
const std::string kScript = "Title: " + kTitle + "\n\nINT. BOATHOUSE - NIGHT\n\n" + kLamps +
                            "\n\nABEL\nWho rang the bell?\n\nABELARD\nNobody rang it.\n\nRopes creak against the pilings.\n";
const std::string kAction = ".paneroot .play-editor .pl-action";
const std::string kZoom = "return document.querySelector('.paneroot .play-page')?.style.zoom ?? '';";
// The lamps' line, a way to its letters and back, and what WebKit's boxes inside the zoomed sheet are
// multiplied by to be the window's. The spell check may cut the line's text into several nodes.
const std::string kLampsLine =
    "const line = [...document.querySelectorAll('" + kAction + "')].find((e) => e.textContent === " + json(kLamps).dump() + ");"
    " const letter = (i) => { const t = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);"
    "   for (let n = t.nextNode(); n; n = t.nextNode()) { if (i < n.data.length) return [n, i]; i -= n.data.length; } return null; };"
    " const offset = (node, at) => { const r = document.createRange(); r.setStart(line, 0); r.setEnd(node, at); return r.toString().length; };"
    " const p = document.querySelector('.paneroot .play-page'); const k = parseFloat(p.style.zoom || '1') / (p.getBoundingClientRect().width / p.offsetWidth);";

struct KeysWindow : FreshHome {
  KeysWindow() : FreshHome("keys-window") {}
  fs::path script() const { return home / "Documents/Plays" / kTitle / (kTitle + ".fountain"); }
  // The play made through the window once, then its script written as another program would.
  void SetUp() override {
    const std::string made = make_play_then_close(x, home, kTitle);
    ASSERT_TRUE(made.empty()) << made;
    std::ofstream(script(), std::ios::binary | std::ios::trunc) << kScript;
  }
};

void open_play(WriterAtWindow& w) {
  const std::string shown = "[...document.querySelectorAll('" + kAction + "')].some((e) => e.textContent === " + json(kLamps).dump() + ")";
  const std::string opened = play_at_start(w, kTitle, shown, std::chrono::seconds(20), std::chrono::seconds(30));
  ASSERT_TRUE(opened.empty()) << opened;
}

// The window's point at the left edge of the lamps' line's letter `at`, in the page.
json letter_point(RunningProgram& p, size_t at) {
  return p.eval(kLampsLine + " if (!line) return null; line.scrollIntoView({ block: 'center' }); const [n, i] = letter(" + std::to_string(at) +
                ") ?? []; if (!n) return null; const g = document.createRange(); g.setStart(n, i); g.setEnd(n, i + 1);"
                " const r = g.getBoundingClientRect(); return [r.left * k + 1, (r.top + r.height / 2) * k];");
}

// A click on the left edge of a letter puts the caret before it; a double-click on a word selects it.
void click_and_double_click(WriterAtWindow& w, const std::string& shot) {
  RunningProgram& p = w.program();
  const std::string zoom = p.eval(kZoom).get<std::string>();
  SCOPED_TRACE("at zoom " + zoom);
  ASSERT_TRUE(w.wait_still_where("[...document.querySelectorAll('" + kAction + "')][0]"));
  const size_t m = kLamps.find("lamps") + 2;
  json at = letter_point(p, m);
  ASSERT_TRUE(at.is_array()) << "no line of lamps";
  ASSERT_TRUE(w.click_at(at[0].get<double>(), at[1].get<double>()));
  const std::string caret = kLampsLine + " const s = getSelection(); return line && line.contains(s.anchorNode) ? offset(s.anchorNode, s.anchorOffset) : -1;";
  EXPECT_TRUE(w.wait_for("(() => { " + caret + " })() === " + std::to_string(m), std::chrono::seconds(5)))
      << "the caret went to " << p.eval(caret) << ", not " << m;

  const size_t water = kLamps.find("water") + 2;
  at = letter_point(p, water);
  ASSERT_TRUE(at.is_array());
  ASSERT_TRUE(w.click_at(at[0].get<double>(), at[1].get<double>(), 2));
  EXPECT_TRUE(w.wait_for("getSelection().toString() === 'water'", std::chrono::seconds(5)))
      << "a double-click selected '" << p.eval("return getSelection().toString();").get<std::string>() << "'";
  w.screenshot(shot);
}

TEST_F(KeysWindow, AClickPutsTheCaretAtTheLetterAndADoubleClickSelectsTheWordAtEveryZoom) {
  {
    RunningProgram program(x, home, {});
    ASSERT_TRUE(program.connect() && program.wait_painted()) << program.stderr_text();
    WriterAtWindow writer(program, x);
    open_play(writer);
    click_and_double_click(writer, "keys-click-100");

    // The inspector takes room from the pane, and the page is drawn smaller.
    ASSERT_TRUE(writer.click("[aria-label=\"Show the inspector\"]"));
    ASSERT_TRUE(writer.wait_for("document.querySelector('aside.inspector') && parseFloat(document.querySelector('.paneroot .play-page').style.zoom) < 0.8"))
        << program.eval(kZoom);
    click_and_double_click(writer, "keys-click-inspector");
    ASSERT_TRUE(writer.click("[aria-label=\"Hide the inspector\"]"));
    ASSERT_TRUE(writer.wait_for("!document.querySelector('aside.inspector')"));

    // Zoomed in, with the room of a wide window and no binder.
    program.call("resize", {{"width", 1280}, {"height", 1000}});
    ASSERT_TRUE(writer.wait_for("innerWidth === 1280"));
    ASSERT_TRUE(writer.click("[aria-label=\"Hide the binder\"]"));
    ASSERT_TRUE(writer.wait_for("!document.querySelector('[aria-label=\"Hide the binder\"]')"));
    for (int step = 0; step < 4; ++step) writer.chord({XK_Control_L}, XK_equal);
    ASSERT_TRUE(writer.wait_for("document.querySelector('.paneroot .play-page').style.zoom === '1.4'")) << program.eval(kZoom);
    click_and_double_click(writer, "keys-click-140");
    // Zoomed out the same way.
    for (int step = 0; step < 8; ++step) writer.chord({XK_Control_L}, XK_minus);
    ASSERT_TRUE(writer.wait_for("document.querySelector('.paneroot .play-page').style.zoom === '0.6'")) << program.eval(kZoom);
    click_and_double_click(writer, "keys-click-60");
    program.call("close");
    ASSERT_TRUE(program.wait_exit_code(std::chrono::seconds(20)));
  }
  // The dark desk, at the zoom the program chose last.
  RunningProgram::Options dark;
  dark.env = {{"GTK_THEME", "Adwaita:dark"}};
  RunningProgram program(x, home, dark);
  ASSERT_TRUE(program.connect() && program.wait_painted()) << program.stderr_text();
  WriterAtWindow writer(program, x);
  open_play(writer);
  ASSERT_TRUE(writer.wait_for("document.documentElement.dataset.theme === 'dark'"));
  click_and_double_click(writer, "keys-click-dark");
}

TEST_F(KeysWindow, TheWordsTypedAfterTheElementMenusChoiceAndAfterACompletedCueLandWhereMeant) {
  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect() && program.wait_painted()) << program.stderr_text();
  WriterAtWindow writer(program, x);
  open_play(writer);
  ASSERT_TRUE(writer.wait_still(kAction));
  ASSERT_TRUE(writer.click_end_of_last(kAction));
  ASSERT_TRUE(writer.wait_for("document.activeElement?.classList.contains('play-editor')"));

  // `;` then `n` on a new line: a comment, and the words typed next are its words.
  writer.chord({XK_Control_L}, XK_End);
  writer.press(XK_Return);
  writer.press(XK_semicolon);
  ASSERT_TRUE(writer.wait_for("document.querySelector('.pl-elementmenu:not([hidden])')")) << "no element menu";
  writer.press(XK_n);
  writer.type("wind in the wires");
  EXPECT_TRUE(file_holds(script(), "[[wind in the wires]]")) << read_text(script());
  writer.screenshot("keys-menu-comment");

  // Tab on a new line, then "nell": the menu's `n` makes a comment, and "ell" is its words.
  writer.chord({XK_Control_L}, XK_End);
  writer.press(XK_Return);
  writer.press(XK_Tab);
  ASSERT_TRUE(writer.wait_for("document.querySelector('.pl-elementmenu:not([hidden])')")) << "no element menu after Tab";
  writer.type("nell");
  EXPECT_TRUE(file_holds(script(), "[[ell]]")) << read_text(script());

  // A cue completed with Enter, then Enter: the speech goes under the cue, not into it.
  writer.chord({XK_Control_L}, XK_End);
  writer.press(XK_Return);
  writer.press(XK_semicolon);
  ASSERT_TRUE(writer.wait_for("document.querySelector('.pl-elementmenu:not([hidden])')"));
  writer.press(XK_c);
  ASSERT_TRUE(writer.wait_for("getSelection().anchorNode?.parentElement?.closest('.pl-character') || getSelection().anchorNode?.classList?.contains('pl-character')"))
      << "no cue";
  writer.type("A");
  ASSERT_TRUE(writer.wait_for("document.querySelector('.pl-autocomplete:not([hidden]) .is-sel')?.textContent === 'ABEL'")) << "no ABEL offered";
  writer.press(XK_Return);
  ASSERT_TRUE(writer.wait_for("[...document.querySelectorAll('.paneroot .pl-character')].pop()?.textContent === 'ABEL'"));
  writer.screenshot("keys-cue-completed");
  writer.press(XK_Return);
  writer.type("Where is the boat?");
  EXPECT_TRUE(file_holds(script(), "ABEL\nWhere is the boat?")) << read_text(script());
  writer.screenshot("keys-cue-speech");
}

}  // namespace
}  // namespace vorlandine::testing_desktop
