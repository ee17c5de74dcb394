// Where the keyboard goes after the writer answers or closes something, in the real window with real
// keys: the changed-elsewhere banner answered by a click and by the keyboard, a sheet, the Comments rail
// closed from inside it, a document's tab and back, a document's Edit Tags, a rename while the
// banner is up, and a restart after a kill. Each step waits for the state it checks.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>

#include "../../tests/writer_at_window.hpp"

namespace vorlandine::testing_desktop {
namespace {

const std::string kTitle = "Low Water";
const std::string kBanner = "document.querySelector('[aria-label=\"Another version of this script\"]')";
const std::string kSaved = "document.querySelector('.statusbar__save')?.textContent.startsWith('Saved')";
const std::string kCaretInScript =
    "document.activeElement?.classList.contains('play-editor') && !!getSelection().anchorNode &&"
    " document.querySelector('.paneroot .play-editor').contains(getSelection().anchorNode)";
const std::string kBlocks =
    "return [...document.querySelectorAll('.paneroot .play-editor > [data-pl]')].map((e) => e.dataset.pl + ': ' + e.textContent).join('\\n');";
const std::string kFocus = "return (document.activeElement?.tagName ?? 'none') + '.' + (document.activeElement?.className ?? '') + ' ' + (document.activeElement?.textContent ?? '').slice(0, 30);";

struct KeysLand : FreshHome {
  KeysLand() : FreshHome("keys-land") {}
  fs::path folder = home / "Documents/Plays" / kTitle;
  fs::path script = folder / (kTitle + ".fountain");

  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  // The line of the file right after the last `line`, or a note that there is none.
  std::string line_after(const std::string& line, const fs::path& file) const {
    const auto all = lines(read_text(file));
    for (size_t i = all.size(); i-- > 1;)
      if (all[i - 1] == line) return all[i];
    return "(no line after \"" + line + "\")";
  }

  void append_elsewhere(const std::string& line) {
    std::ofstream(script, std::ios::app) << "\n" << line << "\n";
  }
};

// The writer's keys after the caret came back: the end of the script, a new cue and its speech.
void cue_and_speech(WriterAtWindow& w, const std::string& cue, const std::string& speech) {
  w.chord({XK_Control_L}, XK_End);
  w.press(XK_Return);
  ASSERT_TRUE(w.type_paced(cue + "\n" + speech)) << "the page never had the keys";
}

// A speech typed under the caret and the other program's line arriving before it is saved: the banner.
void raise_banner(KeysLand& t, WriterAtWindow& w, const std::string& cue, const std::string& speech, const std::string& theirs) {
  ASSERT_TRUE(w.wait_for(kCaretInScript)) << "no caret in the script to type at: " << w.program().eval(kFocus);
  w.chord({XK_Control_L}, XK_End);
  w.press(XK_Return);
  ASSERT_TRUE(w.type_paced(cue + "\n"));
  // Each key goes once the page had the one before, so the other program's line lands mid-speech.
  for (size_t i = 0; i < speech.size(); ++i) {
    if (i == speech.size() / 2) t.append_elsewhere(theirs);
    ASSERT_TRUE(w.type_paced(speech.substr(i, 1)));
  }
  ASSERT_TRUE(w.wait_for(kBanner, std::chrono::seconds(20))) << "no banner; the status reads "
                                                            << w.program().eval("return document.querySelector('.statusbar__save')?.textContent ?? null;");
}

TEST_F(KeysLand, EachAnswerOfTheBannerGivesTheCaretBackToTheScript) {
  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect() && program.wait_painted()) << program.stderr_text();
  WriterAtWindow w(program, x);
  const std::string made = w.make_play(kTitle);
  ASSERT_TRUE(made.empty()) << made;

  // Answered with the pointer.
  raise_banner(*this, w, "MARA", "Not since the year the river froze.", "Gulls over the flats.");
  w.screenshot("keys-land-banner");
  ASSERT_TRUE(w.click_button("Keep this one"));
  ASSERT_TRUE(w.wait_for("!" + kBanner + " && " + kCaretInScript)) << "after Keep this one the keyboard is on " << program.eval(kFocus);
  cue_and_speech(w, "ABEL", "Then go.");
  ASSERT_TRUE(w.wait_for(kSaved));
  EXPECT_EQ(line_after("MARA", script), "Not since the year the river froze.");
  EXPECT_EQ(line_after("Not since the year the river froze.", script), "");
  EXPECT_EQ(line_after("ABEL", script), "Then go.") << read_text(script) << "\n--- on screen:\n" << program.eval(kBlocks).get<std::string>();

  // Answered with the keyboard: the banner reached by the keyboard areas, its first stop taken.
  raise_banner(*this, w, "MARA", "The ice held a week.", "Rain on the flats.");
  for (int i = 0; i < 8 && !w.wait_for(kBanner + "?.contains(document.activeElement)", std::chrono::seconds(2)); ++i) w.chord({XK_Shift_L}, XK_F6);
  ASSERT_TRUE(program.eval("return " + kBanner + "?.contains(document.activeElement);").get<bool>()) << "the keyboard never reached the banner: " << program.eval(kFocus);
  w.press(XK_Return);
  ASSERT_TRUE(w.wait_for("!" + kBanner + " && " + kCaretInScript)) << "after the banner's answer by the keyboard it is on " << program.eval(kFocus);
  cue_and_speech(w, "ABEL", "Then stay.");
  ASSERT_TRUE(w.wait_for(kSaved));
  EXPECT_EQ(line_after("ABEL", script), "Then stay.") << read_text(script);
  EXPECT_TRUE(read_text(script).find("Rain on the flats.") != std::string::npos) << "the other version was not the one taken";
}

TEST_F(KeysLand, ClosingASheetTheCommentsRailOrADocumentTabGivesTheKeysBack) {
  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect() && program.wait_painted()) << program.stderr_text();
  WriterAtWindow w(program, x);
  const std::string made = w.make_play(kTitle);
  ASSERT_TRUE(made.empty()) << made;
  ASSERT_TRUE(w.wait_for(kCaretInScript));
  const auto typed_lands = [&](const std::string& after, const std::string& words) {
    ASSERT_TRUE(w.wait_for(kCaretInScript)) << "after " << after << " the keyboard is on " << program.eval(kFocus);
    w.chord({XK_Control_L}, XK_End);
    w.press(XK_Return);
    ASSERT_TRUE(w.type_paced(words));
    EXPECT_TRUE(file_holds(script, "\n" + words + "\n")) << "after " << after << ":\n" << read_text(script);
  };

  // A sheet opened with the pointer from the toolbar's document menu, closed with Escape.
  ASSERT_TRUE(w.click("[data-tutorial=\"document-menu\"]"));
  // Placed once measured: until then it is drawn out of sight.
  const std::string settings_row = "[...document.querySelectorAll('[role=\"menu\"] [role^=\"menuitem\"]')].find((e) => e.textContent.includes('Settings'))";
  ASSERT_TRUE(w.wait_for("(() => { const r = " + settings_row + "?.getBoundingClientRect(); return !!r && r.top >= 0 && r.left >= 0 && r.width > 0; })()")) << "no document menu";
  ASSERT_TRUE(w.click_on(settings_row));
  ASSERT_TRUE(w.wait_for("document.querySelector('[role=\"dialog\"]')")) << "no Settings";
  w.press(XK_Escape);
  ASSERT_TRUE(w.wait_for("!document.querySelector('[role=\"dialog\"]')"));
  typed_lands("closing Settings", "The tide turned.");

  // The Comments rail, closed with its own chord while the keyboard is inside it.
  w.chord({XK_Control_L, XK_Shift_L}, XK_m);
  ASSERT_TRUE(w.wait_for("document.querySelector('aside.inspector')"));
  ASSERT_TRUE(w.click_on("[...document.querySelectorAll('aside.inspector button')].find((b) => b.textContent.trim() === 'Comments')"));
  ASSERT_TRUE(w.wait_for("document.querySelector('aside.inspector')?.contains(document.activeElement)")) << program.eval(kFocus);
  w.chord({XK_Control_L, XK_Shift_L}, XK_m);
  ASSERT_TRUE(w.wait_for("!document.querySelector('aside.inspector')"));
  typed_lands("closing the Comments rail", "The mud held.");

  // A document in a tab of its own, then the script's tab again.
  std::ofstream(folder / "Mara.md") << "She keeps the lamp.\n";
  ASSERT_TRUE(w.wait_for("[...document.querySelectorAll('nav.binder [role=\"treeitem\"]')].some((e) => e.textContent.includes('Mara'))", std::chrono::seconds(20)));
  ASSERT_TRUE(w.click_where_text("nav.binder [role=\"treeitem\"]", "Mara"));
  ASSERT_TRUE(w.wait_for("document.querySelector('.paneroot .material-editor .ProseMirror')?.textContent.includes('She keeps the lamp.')")) << "the document did not open";

  // Edit Tags: the tag field takes the keys, never the prose.
  ASSERT_TRUE(w.click_button("Edit Tags"));
  EXPECT_TRUE(w.wait_for("document.activeElement?.getAttribute('aria-label') === 'New tag'")) << "Edit Tags left the keyboard on " << program.eval(kFocus);
  ASSERT_TRUE(w.type_paced("winter.lead\n"));
  EXPECT_TRUE(w.wait_for("[...document.querySelectorAll('.material-editor__tag')].some((t) => t.textContent.includes('winter.lead'))")) << "the tag was not added";
  EXPECT_TRUE(w.wait_for("document.activeElement?.getAttribute('aria-label') === 'New tag'")) << "after the tag the keyboard is on " << program.eval(kFocus);
  EXPECT_FALSE(program.eval("return document.querySelector('.paneroot .material-editor .ProseMirror').textContent.includes('winter');").get<bool>());
  EXPECT_TRUE(file_holds(folder / "Mara.md", "winter.lead")) << read_text(folder / "Mara.md");
  EXPECT_EQ(read_text(folder / "Mara.md").find("winter.lead\n\nShe"), std::string::npos) << read_text(folder / "Mara.md");

  ASSERT_TRUE(w.click_where_text(".paneroot .pane__tab-label", kTitle));
  typed_lands("the script's tab", "The lamp went out.");
  w.screenshot("keys-land-tabs");
}

TEST_F(KeysLand, RenamingTheScriptWhileTheBannerIsUpKeepsTheChoiceAndTheWords) {
  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect() && program.wait_painted()) << program.stderr_text();
  WriterAtWindow w(program, x);
  const std::string made = w.make_play(kTitle);
  ASSERT_TRUE(made.empty()) << made;
  raise_banner(*this, w, "MARA", "Not since the year the river froze.", "Gulls over the flats.");

  const std::string row = "[...document.querySelectorAll('nav.binder [role=\"treeitem\"]')].find((e) => e.textContent.includes('" + kTitle + "'))";
  ASSERT_TRUE(w.click_on(row));
  ASSERT_TRUE(w.wait_for(row + "?.contains(document.activeElement)")) << program.eval(kFocus);
  w.press(XK_F2);
  ASSERT_TRUE(w.wait_for("document.activeElement?.tagName === 'INPUT' && !!document.activeElement.closest('nav.binder')")) << program.eval(kFocus);
  w.chord({XK_Control_L}, XK_a);
  ASSERT_TRUE(w.type_paced("Low Tide\n"));
  const fs::path renamed = folder / "Low Tide.fountain";
  for (auto end = Clock::now() + std::chrono::seconds(20); Clock::now() < end && !fs::exists(renamed);) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(fs::exists(renamed)) << "the script was not renamed";
  // Long enough for anything the rename set going to have landed.
  EXPECT_TRUE(w.wait_for("!!" + kBanner + " && document.querySelector('.statusbar__save')?.textContent === 'Changed elsewhere'", std::chrono::seconds(5)))
      << "the choice went with the rename; the status reads " << program.eval("return document.querySelector('.statusbar__save')?.textContent ?? null;");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(program.eval("return !!" + kBanner + ";").get<bool>()) << "the choice went after the rename";
  EXPECT_TRUE(program.eval("return document.querySelector('.paneroot .play-editor').textContent.includes('Not since the year the river froze.');").get<bool>())
      << program.eval(kBlocks).get<std::string>();
  w.screenshot("keys-land-renamed");

  ASSERT_TRUE(w.click_button("Keep this one"));
  EXPECT_TRUE(file_holds(renamed, "Not since the year the river froze.")) << read_text(renamed);
  EXPECT_FALSE(fs::exists(script)) << "the old name came back";
}

// The keys follow a switch of the pane's view: into the Board, the Outline, the Cast and Changes, onto
// the card the writer was on when they left it, and back into the script with the caret where it was.
TEST_F(KeysLand, SwitchingTheViewTakesTheKeysThereAndBackToTheCaret) {
  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect() && program.wait_painted()) << program.stderr_text();
  WriterAtWindow w(program, x);
  const std::string made = w.make_play(kTitle);
  ASSERT_TRUE(made.empty()) << made;
  ASSERT_TRUE(w.wait_for(kCaretInScript));
  w.chord({XK_Control_L}, XK_End);
  ASSERT_TRUE(w.type_paced("## The Dock\nThe gate creaked.\n## The Mill\nThe wheel turned."));
  ASSERT_TRUE(file_holds(script, "The wheel turned.")) << read_text(script);
  // The caret after "wheel", where no key of its own would put it back.
  for (int i = 0; i < 8; ++i) w.press(XK_Left);

  const auto in_view = [](const std::string& label, const std::string& where = "true") {
    return "(() => { const pane = document.querySelector('.paneroot .pane.is-focused');"
           " const at = document.activeElement;"
           " return pane?.getAttribute('aria-label') === '" + label + "' && at !== document.body &&"
           " pane.querySelector('.pane__body').contains(at) && (" + where + "); })()";
  };
  const std::string first_card = "document.activeElement === document.querySelector('.paneroot [data-testid=\"cork-card\"] .cork-card__heading')";
  const std::string first_row = "document.activeElement === document.querySelector('.paneroot [data-testid=\"outline-row\"] [data-entry]')";
  const auto back_in_script = [&](const std::string& after, const std::string& word) {
    w.chord({XK_Control_L}, XK_1);
    ASSERT_TRUE(w.wait_for(kCaretInScript)) << "back from " << after << " the keyboard is on " << program.eval(kFocus);
    ASSERT_TRUE(w.type_paced(word)) << "back from " << after << " the page never had the keys";
  };

  w.chord({XK_Control_L}, XK_2);
  ASSERT_TRUE(w.wait_for(in_view("Board", first_card))) << "Ctrl+2 left the keyboard on " << program.eval(kFocus);
  back_in_script("the Board", " one");
  w.chord({XK_Control_L}, XK_3);
  ASSERT_TRUE(w.wait_for(in_view("Outline", first_row))) << "Ctrl+3 left the keyboard on " << program.eval(kFocus);
  back_in_script("the Outline", " two");
  w.chord({XK_Control_L}, XK_4);
  ASSERT_TRUE(w.wait_for(in_view("Cast"), std::chrono::seconds(30))) << "Ctrl+4 left the keyboard on " << program.eval(kFocus);
  back_in_script("the Cast", " three");
  w.chord({XK_Control_L}, XK_5);
  ASSERT_TRUE(w.wait_for(in_view("Changes"), std::chrono::seconds(30))) << "Ctrl+5 left the keyboard on " << program.eval(kFocus);
  back_in_script("Changes", " four");
  EXPECT_TRUE(file_holds(script, "The wheel one two three four turned.")) << read_text(script);

  // On the Board the writer goes to the second card's summary; the Board gives it back there.
  w.chord({XK_Control_L}, XK_2);
  const std::string mill_summary = "document.querySelectorAll('.paneroot [data-testid=\"cork-card\"] .cork-card__summary')[1]";
  ASSERT_TRUE(w.wait_for(in_view("Board"))) << "Ctrl+2 again left the keyboard on " << program.eval(kFocus);
  ASSERT_TRUE(w.click_on(mill_summary));
  ASSERT_TRUE(w.wait_for("document.activeElement === " + mill_summary)) << program.eval(kFocus);
  ASSERT_TRUE(w.type_paced("Flour"));
  back_in_script("the Board's second card", " five");
  w.chord({XK_Control_L}, XK_2);
  ASSERT_TRUE(w.wait_for(in_view("Board", "document.activeElement === " + mill_summary))) << "the Board came back with the keyboard on " << program.eval(kFocus);
  ASSERT_TRUE(w.type_paced(" dust"));
  EXPECT_TRUE(w.wait_for(mill_summary + ".value === 'Flour dust'")) << program.eval("return " + mill_summary + ".value;");

  // The toolbar's switcher, clicked: the same.
  ASSERT_TRUE(w.click_where_text("header.toolbar [role=\"tab\"]", "Outline"));
  ASSERT_TRUE(w.wait_for(in_view("Outline", first_row))) << "the Outline button left the keyboard on " << program.eval(kFocus);
  ASSERT_TRUE(w.click_where_text("header.toolbar [role=\"tab\"]", "Script"));
  ASSERT_TRUE(w.wait_for(kCaretInScript)) << "the Script button left the keyboard on " << program.eval(kFocus);
  ASSERT_TRUE(w.type_paced(" six"));
  EXPECT_TRUE(file_holds(script, "The wheel one two three four five six turned.")) << read_text(script);
  w.screenshot("keys-land-views");
}

TEST_F(KeysLand, ARestartAfterAKillSaysWhatCameBackAndPutsTheCaretAtItsEnd) {
  {
    RunningProgram program(x, home, {});
    ASSERT_TRUE(program.connect() && program.wait_painted()) << program.stderr_text();
    WriterAtWindow w(program, x);
    const std::string made = w.make_play(kTitle);
    ASSERT_TRUE(made.empty()) << made;
    ASSERT_TRUE(w.wait_for(kCaretInScript));
    w.chord({XK_Control_L}, XK_End);
    w.press(XK_Return);
    ASSERT_TRUE(w.type_paced("The gulls came in over the flats at dawn"));
    ASSERT_TRUE(file_holds(script, "The gulls came"));
    ASSERT_TRUE(w.type_paced(" and nobody looked up."));
    // Killed with words still unsaved: on a loaded machine the pause can land them all first, so
    // one more letter is typed until the status says so.
    const std::string editing = "document.querySelector('.statusbar__save')?.textContent === 'Editing…'";
    for (int i = 0; i < 5 && !w.wait_for(editing, std::chrono::milliseconds(300)); ++i) w.type(".");
    ASSERT_TRUE(program.eval("return " + editing + ";").get<bool>()) << "every word was saved before the kill";
    kill(program.pid(), SIGKILL);
    ASSERT_TRUE(program.wait_exit_code(std::chrono::seconds(10)));
  }
  const auto all = KeysLand::lines(read_text(script));
  ASSERT_FALSE(all.empty());
  const std::string last = all.back();
  ASSERT_EQ(last.rfind("The gulls came", 0), 0u) << read_text(script);

  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect() && program.wait_painted()) << program.stderr_text();
  // A toast leaves after a few seconds; on a loaded machine the play can settle after it went, so
  // every toast shown from here on is kept.
  program.eval(
      "window.__toastsSeen = []; const keep = () => document.querySelectorAll('.toast').forEach((t) => window.__toastsSeen.push(t.textContent));"
      " keep(); new MutationObserver(keep).observe(document.body, { childList: true, subtree: true, characterData: true }); return true;");
  WriterAtWindow w(program, x);
  const std::string opened = play_at_start(w, kTitle, "document.querySelector('.paneroot .play-editor')?.textContent.includes('The gulls came')", std::chrono::seconds(30), std::chrono::seconds(30));
  ASSERT_TRUE(opened.empty()) << opened;
  // Told in one sentence; where a recovery copy caught newer words first (a slow machine's longer
  // wait before the kill), the recovery banner speaks instead.
  EXPECT_TRUE(w.wait_for("window.__toastsSeen.some((t) => t.includes('" + kTitle +
                         "')) || document.body.textContent.includes('Vorlandine closed before these changes were saved.')"))
      << "nothing said; on screen: " << program.eval("return document.querySelector('.toast')?.textContent ?? null;");
  const std::string at_end =
      "(() => { const s = getSelection(); const n = s.anchorNode; return s.isCollapsed && !!n && n.nodeType === 3 && n.textContent === " + json(last).dump() +
      " && s.anchorOffset === n.length; })()";
  EXPECT_TRUE(w.wait_for(kCaretInScript + " && " + at_end))
      << "the caret is at " << program.eval("const s = getSelection(); return (s.anchorNode?.textContent ?? 'none') + ' @' + s.anchorOffset;");
  w.screenshot("keys-land-after-kill");
}

}  // namespace
}  // namespace vorlandine::testing_desktop
