// The guided tutorials in the real window, with real keys and the real pointer: the invitation on
// the Plays screen, all six lessons taken in one practice play (the first typed, the card's own
// buttons for the rest), each step moving on by its result, the writer's own play left byte for
// byte as it was, progress kept across a restart, and Keep as a Play making a real play; and the
// lessons taken by hand in the dark desk, each step's card beside what it points at.
#include <gtest/gtest.h>

#include <map>

#include "../../tests/writer_at_window.hpp"

namespace vorlandine::testing_desktop {
namespace {

using namespace std::chrono_literals;

// Every file under `root` with its bytes.
std::map<std::string, std::string> files_under(const fs::path& root) {
  // The key is the path relative to `root`, so two snapshots are equal when the same files hold
  // the same bytes; an added, removed or renamed file shows as a difference too. Empty folders
  // leave no entry and go unnoticed.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = read_text(e.path());
  return out;
}

// A JSON string also serves as a JavaScript literal, which lets words and selectors be pasted into
// page code. Quotes inside are escaped: [data-seg="cast"] becomes "[data-seg=\"cast\"]", so the
// selector cannot end the literal early.
std::string quoted(const std::string& s) { return json(s).dump(); }

// The pointer moved onto a control, held until the page has seen it there (the control is under
// the pointer for the page too), then pressed: on a loaded machine the page can still be drawing
// the last frame when a click arrives, and a control that follows its target every frame, like
// the card, moves under a pointer the page has not caught up with.
class Pointer {
 public:
  // Pointer moves go out over a display connection of this object's own, opened here and closed in
  // the destructor, while presses and window focus go through `keys_`. `p_` is a reference, so the
  // program has to outlive the pointer.
  Pointer(RunningProgram& p, const Xvfb& x) : p_(p), keys_(x.display()), dpy_(XOpenDisplay(x.display().c_str())) {}
  ~Pointer() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  bool click_button(const std::string& text) {
    // The trimmed label must match whole: "Next" does not find "Next Lesson". With several equal
    // labels the first in document order is taken.
    return click("[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === " + quoted(text) + ")");
  }
  bool click_selector(const std::string& selector) { return click("document.querySelector(" + quoted(selector) + ")"); }
  // When nothing matches, pop() gives undefined, which click() treats like a missing element and
  // tries again.
  bool click_last(const std::string& selector) { return click("[...document.querySelectorAll(" + quoted(selector) + ")].pop()"); }

  // `find` is a JavaScript expression giving an element or nothing. Each round measures the
  // element, checks that it stands still, moves the pointer, waits for the hover and then presses.
  // Any doubt before the press starts a new round with fresh coordinates, for up to 20 s; a window
  // that cannot be focused gives up at once. True means the press was sent, not that the page
  // acted on it, so callers check the result themselves.
  bool click(const std::string& find) {
    for (auto end = Clock::now() + 20s; Clock::now() < end; std::this_thread::sleep_for(100ms)) {
      const std::string where = "const e = " + find + "; if (!e) return null; const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];";
      json at = p_.eval(where);
      // The script answers null while the element is missing, which is no array: the control may
      // still be on its way.
      if (!at.is_array()) continue;
      // Still: the card slides to a new place when its words change.
      std::this_thread::sleep_for(200ms);
      // Both centre coordinates must be exactly the same 200 ms later; an element that vanished in
      // between answers null and fails the comparison as well.
      if (p_.eval(where) != at) continue;
      json origin = p_.call("page-origin");
      if (!keys_.focus_program_window()) return false;
      // Page coordinates become screen coordinates by adding the page's origin, with fractions cut
      // off: an origin of 100, 50 and a centre at 240.5, 30 give 340, 80.
      const int sx = origin.value("x", 0) + int(at[0].get<double>()), sy = origin.value("y", 0) + int(at[1].get<double>());
      XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), sx, sy, CurrentTime);
      // Sends the buffered move to the X server and waits until it is processed; otherwise it
      // could sit in the client's buffer while the loop below waits for a hover.
      XSync(dpy_, False);
      bool seen = false;
      // The element is looked up afresh at each poll, so one that was redrawn in the meantime
      // still counts. After 2 s without a hover the outer loop measures again instead of pressing
      // where the control used to be.
      for (auto wait = Clock::now() + 2s; Clock::now() < wait && !seen; std::this_thread::sleep_for(50ms))
        seen = p_.eval("const e = " + find + "; return !!e && e.matches(':hover');").get<bool>();
      if (!seen) continue;
      // The one press of the whole call: it returns straight after, so a control that toggles is
      // not pressed twice by the retry loop.
      keys_.click(sx, sy);
      return true;
    }
    return false;
  }

 private:
  RunningProgram& p_;
  XTypist keys_;
  Display* dpy_;
};

// An expression without a closing semicolon, so the helpers can append to it. It gives null while
// no card is shown, hence the ?. that follows it in each of them.
const std::string kCard = "document.querySelector('aside.tutorial-cue')";

// The label is compared by its ending, with a space in front: n = 1 and of = 5 look for " 1 of 5",
// which "11 of 5" does not end with. The total is part of the match, so a lesson that gains or
// loses a step fails here.
bool on_step(WriterAtWindow& w, int n, int of) {
  return w.wait_for(kCard + "?.querySelector('.tutorial-cue__step')?.textContent.endsWith(' " + std::to_string(n) + " of " + std::to_string(of) + "')",
                    40s);
}

// A single look without waiting, unlike card_says. Call it once the step is known to be up, or it
// may answer for the card before.
bool card_has_button(WriterAtWindow& w, const std::string& text) {
  return w.program()
      .eval("return !![...(" + kCard + "?.querySelectorAll('button') ?? [])].find((b) => b.textContent.trim() === " + quoted(text) + ");")
      .get<bool>();
}

// Matches any part of the card's whole text, button labels included, so the words chosen should
// appear in just the state that is meant.
bool card_says(WriterAtWindow& w, const std::string& words, std::chrono::milliseconds limit = 40s) {
  return w.wait_for(kCard + "?.textContent.includes(" + quoted(words) + ")", limit);
}

// For failure messages: it falls back to a fixed text when there is no card, so reporting one
// failure does not cause another.
std::string card_text(WriterAtWindow& w) {
  json t = w.program().eval("return " + kCard + "?.textContent ?? '(no card)';");
  return t.is_string() ? t.get<std::string>() : "(no card)";
}

// After step `n` of `of` was acted on: the next step, or the Next (Finish) the step waits for.
bool step_taken(WriterAtWindow& w, Pointer& pointer, int n, int of) {
  // A prefix, so "Finish" finds both "Finish Lesson" and "Finish at Preview". On the last step
  // "Next" is not looked for, which keeps the "Next Lesson" button of a finished lesson from being
  // pressed here.
  const std::string next = n == of ? "Finish" : "Next";
  for (auto end = Clock::now() + 40s; Clock::now() < end; std::this_thread::sleep_for(150ms)) {
    // Asked before any button is looked for: a step that moved on by itself must not have the
    // following step's Next pressed as well. With n = 2 of 4 this looks for " 3 of 4". On the last
    // step there is no following label, so the check is left out.
    if (n < of && w.program()
                      .eval("return !!" + kCard + "?.querySelector('.tutorial-cue__step')?.textContent.endsWith(' " + std::to_string(n + 1) + " of " +
                            std::to_string(of) + "');")
                      .get<bool>())
      return true;
    // The whole label comes back, not just whether one was found, because click_button compares
    // labels in full: "Finish" alone would not press "Finish Lesson".
    json button = w.program().eval("return [...(" + kCard + "?.querySelectorAll('button') ?? [])].map((b) => b.textContent.trim()).find((t) => t.startsWith(" +
                                   quoted(next) + ")) ?? null;");
    // Returns as soon as the button is pressed; whether the lesson went on is for the caller's
    // next on_step or card_says to tell.
    if (button.is_string()) return pointer.click_button(button.get<std::string>());
    // The last step can also end by its own result, with no Finish to press.
    if (n == of && w.program().eval("return !!" + kCard + "?.textContent.includes('Lesson finished');").get<bool>()) return true;
  }
  return false;
}

struct TutorialWindow : FreshHome {
  TutorialWindow() : FreshHome("tutorial") {}
};

// One program run carries the whole course, each lesson starting from the card the last one left.
// The Plays folder is photographed before Help is opened and compared after the sixth lesson, so a
// stray write at any point between shows up at the end.
TEST_F(TutorialWindow, AWriterTakesAllSixLessonsAndTheirOwnPlayIsUntouched) {
  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect()) << program.stderr_text();
  ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
  WriterAtWindow writer(program, x);
  Pointer pointer(program, x);
  ASSERT_EQ(writer.make_play("Salt Marsh"), "");
  const fs::path plays = home / "Documents/Plays";
  // The new play's own first bookkeeping (its scene's card) lands after it opens; the lesson is
  // held to the play as it then stands.
  const fs::path play_file = plays / "Salt Marsh/Salt Marsh.vorlandine";
  for (auto end = Clock::now() + 40s; Clock::now() < end && read_text(play_file).find("\"anchor\"") == std::string::npos;)
    std::this_thread::sleep_for(100ms);
  // The loop above also ends when its 40 s run out, so the file is read once more to tell the two
  // endings apart.
  ASSERT_NE(read_text(play_file).find("\"anchor\""), std::string::npos) << read_text(play_file);
  // Must stay after the wait for the anchor and before the lesson starts: taken earlier, the
  // play's own late write would look like damage done by the tutorial.
  const auto before = files_under(plays);

  ASSERT_TRUE(writer.click("[data-tutorial=\"help\"]"));
  ASSERT_TRUE(writer.wait_for("[...document.querySelectorAll('button')].some((b) => b.textContent.startsWith('Start: Write Your First Exchange'))"))
      << "no Help & Tutorials";
  writer.screenshot("tutorial-window-catalogue");
  ASSERT_TRUE(writer.click_button("Start: Write Your First Exchange"));

  // Lesson 1, typed: each step moves on by itself once its words are there.
  ASSERT_TRUE(on_step(writer, 1, 5)) << card_text(writer);
  ASSERT_TRUE(card_says(writer, "Type MARA")) << card_text(writer);
  // Real keys go to whatever has the focus. Typed before the script has it, the first letters
  // would be lost or land elsewhere.
  ASSERT_TRUE(writer.wait_for("document.activeElement?.classList.contains('play-editor')")) << "the script did not take the keyboard";
  writer.screenshot("tutorial-window-first-exchange");
  writer.type("MARA");
  writer.press(XK_Return);
  ASSERT_TRUE(on_step(writer, 2, 5)) << card_text(writer);
  writer.type("You're early.");
  writer.press(XK_Return);
  ASSERT_TRUE(on_step(writer, 3, 5)) << card_text(writer);
  writer.type("IVO");
  writer.press(XK_Return);
  ASSERT_TRUE(on_step(writer, 4, 5)) << card_text(writer);
  // No Return here: the words alone must move the lesson on to step 5.
  writer.type("I was hoping you wouldn't notice.");
  ASSERT_TRUE(on_step(writer, 5, 5)) << card_text(writer);
  // Waits for the card itself to report the save, so the lesson is not finished while step 5 still
  // waits for its result.
  ASSERT_TRUE(card_says(writer, "Saved.")) << card_text(writer);
  ASSERT_TRUE(pointer.click_button("Finish Lesson"));
  ASSERT_TRUE(card_says(writer, "Lesson finished")) << card_text(writer);

  // The other five: a view chosen on the switcher where that is the step, emphasis by keys, and
  // the card's Show Me for the rest.
  struct Lesson {
    std::string name;
    int steps;
  };
  // The order is the one "Next Lesson" leads through, and the counts are compared with the card's
  // own total. The names do more than label failures: the branches below choose their action by
  // them, so renaming one here changes what is done.
  for (const Lesson& lesson : {Lesson{"format", 4}, Lesson{"scene-cards", 5}, Lesson{"characters", 4}, Lesson{"files", 4}, Lesson{"export", 4}}) {
    ASSERT_TRUE(pointer.click_button("Next Lesson")) << lesson.name;
    // Waited for ahead of the screenshot, so the picture shows this lesson's first step and not
    // the finished card of the last. The loop's first check then passes at once.
    ASSERT_TRUE(on_step(writer, 1, lesson.steps)) << lesson.name << ": " << card_text(writer);
    writer.screenshot("tutorial-window-" + lesson.name);
    for (int n = 1; n <= lesson.steps; n++) {
      ASSERT_TRUE(on_step(writer, n, lesson.steps)) << lesson.name << " " << n << ": " << card_text(writer);
      // Names the view to choose when that is the step's own task: characters step 1 gives "cast",
      // scene-cards step 5 gives "outliner". For scene-cards step 3 it is empty, and the branches
      // below decide.
      const std::string seg = lesson.name == "scene-cards" && n == 1   ? "corkboard"
                              : lesson.name == "scene-cards" && n == 5 ? "outliner"
                              : lesson.name == "characters" && n == 1  ? "cast"
                                                                       : "";
      if (!seg.empty()) {
        ASSERT_TRUE(pointer.click_selector(".viewswitch [data-seg=\"" + seg + "\"]")) << seg;
      } else if (lesson.name == "format" && n == 1) {
        ASSERT_TRUE(writer.click_end_of(".paneroot .play-editor .pl-dialogue"));
        ASSERT_TRUE(writer.wait_for("document.activeElement?.classList.contains('play-editor')"));
        // Shift+Home selects from the caret back to the start of the line, so the click at the
        // line's end has to come first; without a selection Control+B would have no words to
        // change.
        writer.chord({XK_Shift_L}, XK_Home);
        writer.chord({XK_Control_L}, XK_b);
      } else if (!card_has_button(writer, "Next") && !card_has_button(writer, "Finish at Preview")) {
        // Reached when the card offers neither Next nor Finish at Preview; with either of those,
        // step_taken presses it without any action here. Show Me may be present but disabled, and
        // pressing it then would do nothing, so the wait asks for an enabled one.
        ASSERT_TRUE(writer.wait_for("[...document.querySelectorAll('aside.tutorial-cue button')].some((b) => b.textContent.trim() === 'Show Me' && !b.disabled)"))
            << lesson.name << " " << n << ": " << card_text(writer);
        ASSERT_TRUE(pointer.click_button("Show Me"));
      }
      // Covers both ways on: the step that advanced by its result, and the one that now shows its
      // button.
      ASSERT_TRUE(step_taken(writer, pointer, n, lesson.steps)) << lesson.name << " " << n << ": " << card_text(writer);
    }
    ASSERT_TRUE(card_says(writer, "Lesson finished")) << lesson.name << ": " << card_text(writer);
  }
  ASSERT_TRUE(card_says(writer, "whole course")) << card_text(writer);
  writer.screenshot("tutorial-window-course-done");

  // The practice lives in app data; not one byte of the writer's Plays folder changed.
  EXPECT_EQ(files_under(plays), before);
  ASSERT_TRUE(pointer.click_button("Return to My Play"));
  // Both halves are needed: the card could go before the script is back, and a script pane can be
  // there while the card still stands.
  ASSERT_TRUE(writer.wait_for("!document.querySelector('aside.tutorial-cue') && document.querySelector('.paneroot .play-editor .pl-action')", 40s))
      << "the writer's play did not come back";
  EXPECT_TRUE(writer.wait_for("document.activeElement?.classList.contains('play-editor')")) << "the keyboard is not back in the script";
  EXPECT_TRUE(writer.wait_for("document.querySelector('.statusbar')?.textContent.includes('Documents/Plays')")) << "not the writer's Plays folder";
}

// Two runs of the program share one home folder. The first stops in the middle of a lesson; the
// second has to find the step, the typed words and the answered invitation from what the first
// left on disk.
TEST_F(TutorialWindow, TheInvitationStartsALessonWhosePlaceOutlivesARestartAndThePracticeIsKeptAsAPlay) {
  const fs::path plays = home / "Documents/Plays";
  {
    // The inner block destroys this program before the second one starts on the same home, so the
    // two do not run side by side.
    RunningProgram program(x, home, {});
    ASSERT_TRUE(program.connect()) << program.stderr_text();
    ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
    WriterAtWindow writer(program, x);
    Pointer pointer(program, x);
    ASSERT_TRUE(writer.wait_for("document.querySelector('[data-testid=\"door-documents\"]')"));
    ASSERT_TRUE(writer.click("[data-testid=\"door-documents\"]"));
    ASSERT_TRUE(writer.wait_for("document.querySelector('.tutorial-invitation')", 40s)) << "no invitation";
    writer.screenshot("tutorial-window-invitation");
    ASSERT_TRUE(writer.wait_still(".tutorial-invitation"));
    ASSERT_TRUE(pointer.click_button("Try the Tutorial"));
    ASSERT_TRUE(on_step(writer, 1, 5)) << card_text(writer);
    ASSERT_TRUE(writer.wait_for("document.activeElement?.classList.contains('play-editor')"));
    writer.type("MARA");
    writer.press(XK_Return);
    ASSERT_TRUE(on_step(writer, 2, 5)) << card_text(writer);
    // The block ends right after this. Without waiting for the save, the second run could find
    // less than was typed, and the checks below would fail for the wrong reason.
    ASSERT_TRUE(writer.wait_for("document.querySelector('.statusbar__save')?.textContent.startsWith('Saved')", 30s));
  }
  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect()) << program.stderr_text();
  ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
  WriterAtWindow writer(program, x);
  Pointer pointer(program, x);
  ASSERT_TRUE(writer.wait_for("document.querySelector('.plays__heading')", 40s)) << "the Plays folder did not come back";
  // Looked for once the Plays heading is up, when an invitation would have its place. A passing
  // check takes the full 2 s, since it waits for something that must not come.
  EXPECT_FALSE(writer.wait_for("document.querySelector('.tutorial-invitation')", 2s)) << "the invitation came again";
  ASSERT_TRUE(writer.click("[data-tutorial=\"help\"]"));
  // Compared whole, step number included: the first run had reached step 2, so a lesson that began
  // again at step 1 would not match.
  ASSERT_TRUE(writer.wait_for("[...document.querySelectorAll('button')].some((b) => b.textContent === 'Continue: Write Your First Exchange · Step 2 of 5')"))
      << "the place was not kept";
  ASSERT_TRUE(writer.click_button("Continue: Write Your First Exchange · Step 2 of 5"));
  ASSERT_TRUE(on_step(writer, 2, 5)) << card_text(writer);
  // The step number alone is not enough; the name typed in the first run must be in the script
  // again.
  EXPECT_TRUE(writer.wait_for("[...document.querySelectorAll('.paneroot .play-editor .pl-character')].some((c) => c.textContent === 'MARA')"));
  writer.type("You're early.");
  writer.press(XK_Return);
  ASSERT_TRUE(on_step(writer, 3, 5)) << card_text(writer);

  // Keep as a Play, from the card's step menu.
  ASSERT_TRUE(pointer.click_selector("aside.tutorial-cue .tutorial-cue__step"));
  ASSERT_TRUE(writer.wait_for("document.querySelector('[data-menu-id=\"tutorial:keep\"]')")) << "no step menu";
  ASSERT_TRUE(pointer.click_selector("[data-menu-id=\"tutorial:keep\"]"));
  ASSERT_TRUE(writer.wait_for("[...document.querySelectorAll('button')].some((b) => b.textContent === 'Keep Copy')")) << "no Keep as a Play sheet";
  ASSERT_TRUE(pointer.click_button("Keep Copy"));
  ASSERT_TRUE(writer.wait_for("[...document.querySelectorAll('[role=status]')].some((s) => s.textContent.includes('is saved in your Plays folder'))", 40s))
      << "no copy";
  // Nothing was typed in the sheet, so the copy is expected under the name it offers.
  const fs::path copy = plays / "My Practice";
  ASSERT_TRUE(fs::exists(copy / "My Practice.vorlandine")) << "no play file in the copy";
  // Any .fountain file in the copy may hold the words; its name is left to the next test. The line
  // searched for was typed after the restart, so finding it shows that the copy has the second
  // run's text too.
  bool script_has_words = false;
  for (const auto& e : fs::directory_iterator(copy))
    if (e.path().extension() == ".fountain" && read_text(e.path()).find("You're early.") != std::string::npos) script_has_words = true;
  EXPECT_TRUE(script_has_words);
  writer.screenshot("tutorial-window-kept");
  ASSERT_TRUE(pointer.click_button("Open Copy"));
  // The words stand in double quotes inside the page code because they contain an apostrophe. They
  // are looked for together with the card's absence, since the practice showed the same line while
  // the card was up.
  ASSERT_TRUE(writer.wait_for("!document.querySelector('aside.tutorial-cue') && [...document.querySelectorAll('.paneroot .play-editor .pl-dialogue')].some((d) => d.textContent === \"You're early.\")", 40s))
      << "the copy did not open";
  EXPECT_TRUE(writer.wait_for("document.querySelector('.statusbar')?.textContent.includes('Documents/Plays')"));
}

// A lesson begun from the writer's own play, kept under a name of their own and opened: the copy
// opens (not the play they came from), and carries that name on its script and title page.
TEST_F(TutorialWindow, APracticeKeptFromInsideAPlayOpensUnderTheNameItWasGiven) {
  const fs::path plays = home / "Documents/Plays";
  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect()) << program.stderr_text();
  ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
  WriterAtWindow writer(program, x);
  Pointer pointer(program, x);
  ASSERT_EQ(writer.make_play("Low Tide"), "");
  ASSERT_TRUE(writer.click("[data-tutorial=\"help\"]"));
  ASSERT_TRUE(writer.wait_for("[...document.querySelectorAll('button')].some((b) => b.textContent.startsWith('Start: Write Your First Exchange'))"));
  // click() takes any expression, which allows a match by the label's beginning where click_button
  // would need the label whole.
  ASSERT_TRUE(pointer.click("[...document.querySelectorAll('button')].find((b) => b.textContent.startsWith('Start: Write Your First Exchange'))"));
  ASSERT_TRUE(on_step(writer, 1, 5)) << card_text(writer);
  ASSERT_TRUE(writer.wait_for("document.activeElement?.classList.contains('play-editor')"));
  writer.type("MARA");
  writer.press(XK_Return);
  ASSERT_TRUE(on_step(writer, 2, 5)) << card_text(writer);

  ASSERT_TRUE(pointer.click_selector("aside.tutorial-cue .tutorial-cue__step"));
  ASSERT_TRUE(writer.wait_for("document.querySelector('[data-menu-id=\"tutorial:keep\"]')")) << "no step menu";
  ASSERT_TRUE(pointer.click_selector("[data-menu-id=\"tutorial:keep\"]"));
  // Waits until the sheet's own field has the focus; Control+A sent too soon would select in
  // whatever had it before.
  ASSERT_TRUE(writer.wait_for("document.activeElement?.tagName === 'INPUT' && document.activeElement.closest('.sheet')")) << "no Keep as a Play sheet";
  // Selects the name already offered, so that typing replaces it. Otherwise the new name would be
  // added to the old one.
  writer.chord({XK_Control_L}, XK_a);
  writer.type("Harbour Lights");
  // Keep Copy uses the field as it stands, so the full name must be there before the press.
  ASSERT_TRUE(writer.wait_for("document.activeElement?.value === 'Harbour Lights'")) << "the name was not typed";
  ASSERT_TRUE(pointer.click_button("Keep Copy"));
  ASSERT_TRUE(writer.wait_for("[...document.querySelectorAll('[role=status]')].some((s) => s.textContent.includes('is saved in your Plays folder'))", 40s))
      << "no copy";
  const fs::path copy = plays / "Harbour Lights";
  ASSERT_TRUE(fs::exists(copy / "Harbour Lights.vorlandine")) << "no play file in the copy";
  ASSERT_TRUE(fs::exists(copy / "Harbour Lights.fountain")) << "the copy's script kept the practice's name";
  // rfind with position 0 can match only at the very start, so this asks whether the script begins
  // with its title line. A title further down would give npos, not 0.
  EXPECT_EQ(read_text(copy / "Harbour Lights.fountain").rfind("Title: Harbour Lights\n", 0), 0u) << read_text(copy / "Harbour Lights.fountain");
  ASSERT_TRUE(pointer.click_button("Open Copy"));
  // The outcome is kept and asserted after the screenshot, so a failure leaves a picture as well.
  // The status bar has to name the copy's folder: a pane with a script in it could just as well be
  // the play the writer came from.
  const bool opened = writer.wait_for(
      "!document.querySelector('aside.tutorial-cue') && document.querySelector('.statusbar')?.textContent.includes('Plays/Harbour Lights')"
      " && [...document.querySelectorAll('.paneroot .play-editor .pl-character')].some((c) => c.textContent === 'MARA')",
      40s);
  writer.screenshot("tutorial-window-kept-named");
  ASSERT_TRUE(opened) << "the copy did not open: " << program.eval("return document.body.innerText.slice(0, 600);").dump();
  EXPECT_FALSE(writer.wait_for("document.body.textContent.includes('could not be opened')", 1s));
  EXPECT_TRUE(writer.wait_for("document.querySelector('.app-shell__top')?.textContent.includes('Harbour Lights')"));
}

// The card stands beside what it points at: on a side of it (never floating), with no "Take Me
// There", and, where the target is ringed, clear of the ring.
const std::string kBeside =
    "(() => { const c = document.querySelector('aside.tutorial-cue'); if (!c || !c.dataset.side || c.dataset.side === 'none') return false;"
    " if ([...c.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Take Me There')) return false;"
    " const ring = document.querySelector('.tutorial-ring'); if (!ring || ring.hidden) return true;"
    " const a = c.getBoundingClientRect(), r = ring.getBoundingClientRect();"
    " return !(a.left < r.right - 3 && r.left + 3 < a.right && a.top < r.bottom - 3 && r.top + 3 < a.bottom); })()";

// A writer in the dark desk (the system's dark theme, the program's appearance left to follow it)
// who takes the lessons by hand: every step's card beside its target, a screenshot of each.
struct TutorialByHand : FreshHome {
  TutorialByHand() : FreshHome("tutorial-hand") {}
  // Members are destroyed in reverse order, so `pointer` and `writer`, which are built on the
  // program, go before it. Keep `program` first.
  std::unique_ptr<RunningProgram> program;
  std::unique_ptr<WriterAtWindow> writer;
  std::unique_ptr<Pointer> pointer;

  // Starts the program, makes a play and opens a lesson from Help & Tutorials. With `first` true
  // it presses the Start button of the first lesson and `lesson_title` is not used; otherwise it
  // picks the row with that title, which lets a test begin at a later lesson.
  void open_practice(const std::string& lesson_title, bool first) {
    RunningProgram::Options o;
    o.env = {{"GTK_THEME", "Adwaita:dark"}};
    program = std::make_unique<RunningProgram>(x, home, o);
    ASSERT_TRUE(program->connect()) << program->stderr_text();
    ASSERT_TRUE(program->wait_painted()) << program->stderr_text();
    writer = std::make_unique<WriterAtWindow>(*program, x);
    pointer = std::make_unique<Pointer>(*program, x);
    ASSERT_EQ(writer->make_play("Salt Marsh"), "");
    // Checked before any card is looked at: if the theme were not followed, the steps would still
    // pass and the screenshots would show the wrong desk.
    ASSERT_TRUE(writer->wait_for("document.documentElement.getAttribute('data-theme') === 'dark'")) << "not the dark desk";
    ASSERT_TRUE(writer->click("[data-tutorial=\"help\"]"));
    if (first) {
      ASSERT_TRUE(writer->wait_for("[...document.querySelectorAll('button')].some((b) => b.textContent.startsWith('Start: Write Your First Exchange'))"));
      ASSERT_TRUE(writer->click_button("Start: Write Your First Exchange"));
      return;
    }
    // The title is quoted here for the CSS attribute and the whole selector again below for
    // JavaScript, so each layer has its own escaping. For a title of Files the selector reads
    // button.tutorial-lesson[aria-label="Files"].
    const std::string row = "button.tutorial-lesson[aria-label=" + quoted(lesson_title) + "]";
    ASSERT_TRUE(writer->wait_for("document.querySelector(" + quoted(row) + ")"));
    ASSERT_TRUE(writer->click(row));
    ASSERT_TRUE(writer->wait_for("[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Start Tutorial')"));
    ASSERT_TRUE(writer->click_button("Start Tutorial"));
  }

  // On step `n` of `of`, the card beside its target; a screenshot of it.
  void at_step(const std::string& lesson, int n, int of) {
    // The step is awaited first, since the card of the step before could satisfy the placement
    // check while it is still standing.
    ASSERT_TRUE(on_step(*writer, n, of)) << lesson << " " << n << ": " << card_text(*writer);
    // Kept and asserted after the screenshot, so a badly placed card can be seen in the picture
    // and not just read about in the message.
    const bool beside = writer->wait_for(kBeside, 15s);
    writer->screenshot("tutorial-dark-" + lesson + "-" + std::to_string(n));
    ASSERT_TRUE(beside) << lesson << " " << n << " (side " << program->eval("return document.querySelector('aside.tutorial-cue')?.dataset.side ?? null;").dump()
                        << "): " << card_text(*writer);
  }
  // The step moved on by its result, or waits for Next, which the writer chooses.
  void taken(const std::string& lesson, int n, int of) { ASSERT_TRUE(step_taken(*writer, *pointer, n, of)) << lesson << " " << n << ": " << card_text(*writer); }
  // Must be the words of the state that is waited for: after an action the old card may stand for
  // a while, and words found in both would pass too early.
  void says(const std::string& words) { ASSERT_TRUE(card_says(*writer, words, 20s)) << card_text(*writer); }
  void click(const std::string& selector) {
    // Pointer waits for the element as well; asking first makes a control that never appeared fail
    // with the card's words, apart from a press that did not land.
    ASSERT_TRUE(writer->wait_for("document.querySelector(" + quoted(selector) + ")")) << selector << ": " << card_text(*writer);
    ASSERT_TRUE(pointer->click_selector(selector)) << selector;
  }
  void focused(const std::string& selector) {
    // The focused element itself must match; one that merely sits inside a match does not count.
    // To accept anything within a region, end the selector with " *".
    ASSERT_TRUE(writer->wait_for("document.activeElement?.matches(" + quoted(selector) + ")")) << "no focus in " << selector << ": " << card_text(*writer);
  }
};

TEST_F(TutorialByHand, TheFirstThreeLessonsEachCardBesideItsTarget) {
  // A fatal assertion inside a helper leaves the helper, not the test. The wrapper stops the test
  // there, so later steps are not tried on a card that never came; each call of these helpers
  // needs it.
  ASSERT_NO_FATAL_FAILURE(open_practice("Write Your First Exchange", true));
  const std::string one = "first-exchange";
  ASSERT_NO_FATAL_FAILURE(at_step(one, 1, 5));
  ASSERT_TRUE(writer->wait_for("document.activeElement?.classList.contains('play-editor')"));
  // A name typed in lower case becomes a stage direction; the card names it there and mends it.
  writer->type("mara");
  writer->press(XK_Return);
  ASSERT_NO_FATAL_FAILURE(says("became a stage direction"));
  ASSERT_TRUE(writer->wait_for(kBeside, 15s)) << card_text(*writer);
  writer->screenshot("tutorial-dark-first-exchange-1-lower-case");
  ASSERT_TRUE(pointer->click_button("Make It a Name"));
  ASSERT_NO_FATAL_FAILURE(at_step(one, 2, 5));
  ASSERT_TRUE(writer->wait_for("[...document.querySelectorAll('.paneroot .play-editor .pl-character')].some((c) => c.textContent === 'MARA')"));
  // The Make It a Name button was just pressed with the pointer, so the script must have the
  // keyboard again before the next words are typed.
  ASSERT_NO_FATAL_FAILURE(focused(".play-editor"));
  writer->type("You're early.");
  writer->press(XK_Return);
  ASSERT_NO_FATAL_FAILURE(at_step(one, 3, 5));
  // Tab on the empty line opens the line-type list, and the card stands beside its Character row.
  writer->press(XK_Tab);
  ASSERT_NO_FATAL_FAILURE(says("in this list"));
  ASSERT_TRUE(writer->wait_for(kBeside, 15s)) << card_text(*writer);
  writer->screenshot("tutorial-dark-first-exchange-3-list");
  // Pressed while the list is open, it has to bring the card on to asking for the name.
  writer->press(XK_c);
  ASSERT_NO_FATAL_FAILURE(says("Type IVO"));
  writer->type("IVO");
  writer->press(XK_Return);
  ASSERT_NO_FATAL_FAILURE(at_step(one, 4, 5));
  writer->type("I was hoping you wouldn't notice.");
  ASSERT_NO_FATAL_FAILURE(at_step(one, 5, 5));
  ASSERT_NO_FATAL_FAILURE(says("Saved."));
  ASSERT_NO_FATAL_FAILURE(taken(one, 5, 5));
  ASSERT_NO_FATAL_FAILURE(says("Lesson finished"));
  writer->screenshot("tutorial-dark-first-exchange-finished");

  const std::string fmt = "format";
  ASSERT_TRUE(pointer->click_button("Next Lesson"));
  ASSERT_NO_FATAL_FAILURE(at_step(fmt, 1, 4));
  ASSERT_TRUE(writer->click_end_of(".paneroot .play-editor .pl-dialogue"));
  ASSERT_NO_FATAL_FAILURE(focused(".play-editor"));
  writer->chord({XK_Shift_L}, XK_Home);
  writer->chord({XK_Control_L}, XK_b);
  ASSERT_NO_FATAL_FAILURE(at_step(fmt, 2, 4));
  // Return where a Line Break was meant: the card offers to undo it. The click has landed before
  // the key: a key that overtook it would replace the words still selected.
  ASSERT_TRUE(writer->click_end_of(".paneroot .play-editor .pl-dialogue"));
  ASSERT_TRUE(writer->wait_for("getSelection().isCollapsed")) << "the click left the words selected";
  writer->press(XK_Return);
  ASSERT_NO_FATAL_FAILURE(says("started a new line of the script"));
  ASSERT_TRUE(writer->wait_for(kBeside, 15s)) << card_text(*writer);
  writer->screenshot("tutorial-dark-format-2-return");
  ASSERT_TRUE(pointer->click_button("Undo That"));
  ASSERT_NO_FATAL_FAILURE(says("Now choose Line Break"));
  // As with the button before, Undo That took a click; Shift+Return has to reach the script, not
  // the card.
  ASSERT_NO_FATAL_FAILURE(focused(".play-editor"));
  writer->chord({XK_Shift_L}, XK_Return);
  writer->type("Come in.");
  ASSERT_NO_FATAL_FAILURE(at_step(fmt, 3, 4));
  ASSERT_TRUE(writer->click_end_of_last(".paneroot .play-editor .pl-dialogue"));
  writer->chord({XK_Control_L}, XK_Return);
  ASSERT_NO_FATAL_FAILURE(at_step(fmt, 4, 4));
  ASSERT_NO_FATAL_FAILURE(click("[data-tutorial=\"document-menu\"]"));
  // Opening the menu keeps the step at 4 of 4 but changes the card's words and its target, so the
  // placement is checked again after the new words are there.
  ASSERT_NO_FATAL_FAILURE(says("Choose another format."));
  ASSERT_TRUE(writer->wait_for(kBeside, 15s)) << card_text(*writer);
  writer->screenshot("tutorial-dark-format-4-menu");
  // Takes the first format that is not the checked one, so the choice is a real change whichever
  // format the practice has at this point.
  ASSERT_NO_FATAL_FAILURE(click(".menu [data-menu-id^=\"format:\"]:not([aria-checked=\"true\"])"));
  ASSERT_NO_FATAL_FAILURE(taken(fmt, 4, 4));
  ASSERT_NO_FATAL_FAILURE(says("Lesson finished"));

  const std::string board = "scene-cards";
  ASSERT_TRUE(pointer->click_button("Next Lesson"));
  ASSERT_NO_FATAL_FAILURE(at_step(board, 1, 5));
  ASSERT_NO_FATAL_FAILURE(click(".viewswitch [data-seg=\"corkboard\"]"));
  ASSERT_NO_FATAL_FAILURE(at_step(board, 2, 5));
  ASSERT_NO_FATAL_FAILURE(click("[data-tutorial=\"new-scene\"]"));
  ASSERT_NO_FATAL_FAILURE(at_step(board, 3, 5));
  // Each scene card can carry such a field, so the last in document order is taken.
  ASSERT_TRUE(pointer->click_last("[data-tutorial-card] [data-tutorial=\"scene-summary\"]"));
  ASSERT_NO_FATAL_FAILURE(focused("[data-tutorial=\"scene-summary\"]"));
  writer->type("A friend arrives earlier than expected.");
  ASSERT_NO_FATAL_FAILURE(says("Click outside the card to keep it."));
  ASSERT_TRUE(writer->wait_for(kBeside, 15s)) << card_text(*writer);
  writer->screenshot("tutorial-dark-scene-cards-3-typed");
  // The card speaks of a click outside, but Tab also takes the focus out of the field, and step 4
  // has to follow from that too.
  writer->press(XK_Tab);
  ASSERT_NO_FATAL_FAILURE(at_step(board, 4, 5));
  ASSERT_TRUE(pointer->click_last("[data-tutorial-card] [data-tutorial=\"scene-move\"]"));
  ASSERT_NO_FATAL_FAILURE(at_step(board, 5, 5));
  ASSERT_NO_FATAL_FAILURE(click(".viewswitch [data-seg=\"outliner\"]"));
  ASSERT_NO_FATAL_FAILURE(taken(board, 5, 5));
  ASSERT_NO_FATAL_FAILURE(says("Lesson finished"));
}

TEST_F(TutorialByHand, TheLastThreeLessonsEachCardBesideItsTarget) {
  // Opened from its own row, without the three lessons before it: this test does not depend on the
  // other one having run.
  ASSERT_NO_FATAL_FAILURE(open_practice("Characters and Opening Pages", false));
  const std::string cast = "characters";
  ASSERT_NO_FATAL_FAILURE(at_step(cast, 1, 4));
  ASSERT_NO_FATAL_FAILURE(click(".viewswitch [data-seg=\"cast\"]"));
  ASSERT_NO_FATAL_FAILURE(at_step(cast, 2, 4));
  // The click goes to the end of the page's last block, and the words typed next begin with a
  // space, so they continue the text already there.
  ASSERT_TRUE(writer->click_end_of("[data-tutorial=\"characters-page\"] .ProseMirror > :last-child"));
  ASSERT_NO_FATAL_FAILURE(focused("[data-tutorial=\"characters-page\"] *"));
  writer->type(" Old friends.");
  ASSERT_NO_FATAL_FAILURE(at_step(cast, 3, 4));
  ASSERT_NO_FATAL_FAILURE(click("[data-tutorial=\"add-character\"]"));
  ASSERT_NO_FATAL_FAILURE(focused("[data-tutorial=\"character-name\"]"));
  ASSERT_NO_FATAL_FAILURE(says("Type a name"));
  writer->type("ROWAN");
  ASSERT_NO_FATAL_FAILURE(says("Click outside the row to keep the name."));
  // Leaves the name's row by keyboard, where the card suggests a click outside it.
  writer->press(XK_Tab);
  ASSERT_NO_FATAL_FAILURE(at_step(cast, 4, 4));
  ASSERT_NO_FATAL_FAILURE(click("[data-tutorial=\"document-menu\"]"));
  ASSERT_NO_FATAL_FAILURE(click(".menu [data-menu-id=\"opening-pages\"]"));
  ASSERT_TRUE(writer->wait_for("document.querySelector('.modal-scrim [data-tutorial=\"opening-notes\"]')")) << "no Opening Pages";
  // The sheet has opened over the page within the same step, so the card needs a new place beside
  // a target inside it.
  ASSERT_TRUE(writer->wait_for(kBeside, 15s)) << card_text(*writer);
  writer->screenshot("tutorial-dark-characters-4-sheet");
  ASSERT_TRUE(writer->click("[data-tutorial=\"opening-notes\"] .ProseMirror"));
  writer->type("A quiet room.");
  ASSERT_NO_FATAL_FAILURE(says("Choose Save."));
  ASSERT_TRUE(writer->wait_for(kBeside, 15s)) << card_text(*writer);
  writer->screenshot("tutorial-dark-characters-4-save");
  ASSERT_NO_FATAL_FAILURE(click("[data-tutorial=\"opening-save\"]"));
  ASSERT_NO_FATAL_FAILURE(taken(cast, 4, 4));
  ASSERT_NO_FATAL_FAILURE(says("Lesson finished"));

  const std::string files = "files";
  ASSERT_TRUE(pointer->click_button("Next Lesson"));
  ASSERT_NO_FATAL_FAILURE(at_step(files, 1, 4));
  // Opens the menu whose entry the next call presses; that call waits for the entry to appear, so
  // no pause is needed between the two.
  ASSERT_NO_FATAL_FAILURE(click("[data-tutorial=\"binder-new\"]"));
  ASSERT_NO_FATAL_FAILURE(click(".menu [data-menu-id=\"new:document\"]"));
  ASSERT_NO_FATAL_FAILURE(at_step(files, 2, 4));
  ASSERT_TRUE(writer->click("[data-tutorial=\"material-page\"]"));
  writer->type("Remember the sound of the rain.");
  ASSERT_NO_FATAL_FAILURE(at_step(files, 3, 4));
  ASSERT_NO_FATAL_FAILURE(click("[data-tutorial=\"material-tags\"]"));
  ASSERT_NO_FATAL_FAILURE(says("Type a word for the tag"));
  ASSERT_TRUE(writer->wait_for(kBeside, 15s)) << card_text(*writer);
  ASSERT_TRUE(writer->click("[data-tutorial=\"tag-field\"]"));
  writer->type("rehearsal");
  // Seen while it is typed, before it lands.
  ASSERT_NO_FATAL_FAILURE(says("Choose Add Tag"));
  ASSERT_TRUE(writer->wait_for(kBeside, 15s)) << card_text(*writer);
  writer->screenshot("tutorial-dark-files-3-typed");
  writer->press(XK_Return);
  ASSERT_NO_FATAL_FAILURE(at_step(files, 4, 4));
  ASSERT_TRUE(writer->click("[data-tutorial=\"material-name\"]"));
  ASSERT_NO_FATAL_FAILURE(focused("[data-tutorial=\"material-name\"]"));
  // Replaces the document's present name; without the selection the new words would be joined to
  // it.
  writer->chord({XK_Control_L}, XK_a);
  writer->type("Rehearsal Notes");
  writer->press(XK_Return);
  ASSERT_NO_FATAL_FAILURE(taken(files, 4, 4));
  ASSERT_NO_FATAL_FAILURE(says("Lesson finished"));

  const std::string exp = "export";
  ASSERT_TRUE(pointer->click_button("Next Lesson"));
  ASSERT_NO_FATAL_FAILURE(at_step(exp, 1, 4));
  ASSERT_NO_FATAL_FAILURE(click("[data-tutorial=\"document-menu\"]"));
  ASSERT_NO_FATAL_FAILURE(click(".menu [data-menu-id=\"export-pdf\"]"));
  // Unlike most steps here, this one goes through step_taken before step 2 is checked: it accepts
  // a card that has already moved on and presses Next on one that waits.
  ASSERT_NO_FATAL_FAILURE(taken(exp, 1, 4));
  ASSERT_NO_FATAL_FAILURE(at_step(exp, 2, 4));
  ASSERT_TRUE(writer->click("[data-tutorial=\"export-range\"]"));
  writer->type("1");
  ASSERT_NO_FATAL_FAILURE(at_step(exp, 3, 4));
  ASSERT_TRUE(writer->click("[data-tutorial=\"export-opening\"] label"));
  ASSERT_NO_FATAL_FAILURE(at_step(exp, 4, 4));
  ASSERT_NO_FATAL_FAILURE(taken(exp, 4, 4));
  // The lesson's end is told by the words for the finished course. They come here although this
  // run began at the fourth lesson.
  ASSERT_NO_FATAL_FAILURE(says("whole course"));
  writer->screenshot("tutorial-dark-course-done");
}

}  // namespace
}  // namespace vorlandine::testing_desktop
