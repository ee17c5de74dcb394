// The guided tutorials in the real window, with real keys and the real pointer: the invitation on
// the Plays screen, all six lessons taken in one practice play (the first typed, the card's own
// buttons for the rest), each step moving on by its result, the writer's own play left byte for
// byte as it was, progress kept across a restart, and Keep as a Play making a real play.
#include <gtest/gtest.h>

#include <map>

#include "../../tests/writer_at_window.hpp"

namespace vorlandine::testing_desktop {
namespace {

using namespace std::chrono_literals;

// Every file under `root` with its bytes.
std::map<std::string, std::string> files_under(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = read_text(e.path());
  return out;
}

std::string quoted(const std::string& s) { return json(s).dump(); }

// The pointer moved onto a control, held until the page has seen it there (the control is under
// the pointer for the page too), then pressed: on a loaded machine the page can still be drawing
// the last frame when a click arrives, and a control that follows its target every frame, like
// the card, moves under a pointer the page has not caught up with.
class Pointer {
 public:
  Pointer(RunningProgram& p, const Xvfb& x) : p_(p), keys_(x.display()), dpy_(XOpenDisplay(x.display().c_str())) {}
  ~Pointer() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  bool click_button(const std::string& text) {
    return click("[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === " + quoted(text) + ")");
  }
  bool click_selector(const std::string& selector) { return click("document.querySelector(" + quoted(selector) + ")"); }

 private:
  bool click(const std::string& find) {
    for (auto end = Clock::now() + 20s; Clock::now() < end; std::this_thread::sleep_for(100ms)) {
      const std::string where = "const e = " + find + "; if (!e) return null; const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];";
      json at = p_.eval(where);
      if (!at.is_array()) continue;
      // Still: the card slides to a new place when its words change.
      std::this_thread::sleep_for(200ms);
      if (p_.eval(where) != at) continue;
      json origin = p_.call("page-origin");
      if (!keys_.focus_program_window()) return false;
      const int sx = origin.value("x", 0) + int(at[0].get<double>()), sy = origin.value("y", 0) + int(at[1].get<double>());
      XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), sx, sy, CurrentTime);
      XSync(dpy_, False);
      bool seen = false;
      for (auto wait = Clock::now() + 2s; Clock::now() < wait && !seen; std::this_thread::sleep_for(50ms))
        seen = p_.eval("const e = " + find + "; return !!e && e.matches(':hover');").get<bool>();
      if (!seen) continue;
      keys_.click(sx, sy);
      return true;
    }
    return false;
  }
  RunningProgram& p_;
  XTypist keys_;
  Display* dpy_;
};

const std::string kCard = "document.querySelector('aside.tutorial-cue')";

bool on_step(WriterAtWindow& w, int n, int of) {
  return w.wait_for(kCard + "?.querySelector('.tutorial-cue__step')?.textContent.endsWith(' " + std::to_string(n) + " of " + std::to_string(of) + "')",
                    40s);
}

bool card_has_button(WriterAtWindow& w, const std::string& text) {
  return w.program()
      .eval("return !![...(" + kCard + "?.querySelectorAll('button') ?? [])].find((b) => b.textContent.trim() === " + quoted(text) + ");")
      .get<bool>();
}

bool card_says(WriterAtWindow& w, const std::string& words, std::chrono::milliseconds limit = 40s) {
  return w.wait_for(kCard + "?.textContent.includes(" + quoted(words) + ")", limit);
}

std::string card_text(WriterAtWindow& w) {
  json t = w.program().eval("return " + kCard + "?.textContent ?? '(no card)';");
  return t.is_string() ? t.get<std::string>() : "(no card)";
}

// After step `n` of `of` was acted on: the next step, or the Next (Finish) the step waits for.
bool step_taken(WriterAtWindow& w, Pointer& pointer, int n, int of) {
  const std::string next = n == of ? "Finish" : "Next";
  for (auto end = Clock::now() + 40s; Clock::now() < end; std::this_thread::sleep_for(150ms)) {
    if (n < of && w.program()
                      .eval("return !!" + kCard + "?.querySelector('.tutorial-cue__step')?.textContent.endsWith(' " + std::to_string(n + 1) + " of " +
                            std::to_string(of) + "');")
                      .get<bool>())
      return true;
    json button = w.program().eval("return [...(" + kCard + "?.querySelectorAll('button') ?? [])].map((b) => b.textContent.trim()).find((t) => t.startsWith(" +
                                   quoted(next) + ")) ?? null;");
    if (button.is_string()) return pointer.click_button(button.get<std::string>());
    if (n == of && w.program().eval("return !!" + kCard + "?.textContent.includes('Lesson finished');").get<bool>()) return true;
  }
  return false;
}

struct TutorialWindow : FreshHome {
  TutorialWindow() : FreshHome("tutorial") {}
};

TEST_F(TutorialWindow, AWriterTakesAllSixLessonsAndTheirOwnPlayIsUntouched) {
  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect()) << program.stderr_text();
  ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
  WriterAtWindow writer(program, x);
  Pointer pointer(program, x);
  ASSERT_EQ(writer.make_play("Salt Marsh"), "");
  const fs::path plays = home / "Documents/Plays";
  const auto before = files_under(plays);

  ASSERT_TRUE(writer.click("[data-tutorial=\"help\"]"));
  ASSERT_TRUE(writer.wait_for("[...document.querySelectorAll('button')].some((b) => b.textContent.startsWith('Start: Write Your First Exchange'))"))
      << "no Help & Tutorials";
  writer.screenshot("tutorial-window-catalogue");
  ASSERT_TRUE(writer.click_button("Start: Write Your First Exchange"));

  // Lesson 1, typed: each step moves on by itself once its words are there.
  ASSERT_TRUE(on_step(writer, 1, 5)) << card_text(writer);
  ASSERT_TRUE(card_says(writer, "Type MARA")) << card_text(writer);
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
  writer.type("I was hoping you wouldn't notice.");
  ASSERT_TRUE(on_step(writer, 5, 5)) << card_text(writer);
  ASSERT_TRUE(card_says(writer, "Saved.")) << card_text(writer);
  ASSERT_TRUE(pointer.click_button("Finish Lesson"));
  ASSERT_TRUE(card_says(writer, "Lesson finished")) << card_text(writer);

  // The other five: a view chosen on the switcher where that is the step, emphasis by keys, and
  // the card's Show Me for the rest.
  struct Lesson {
    std::string name;
    int steps;
  };
  for (const Lesson& lesson : {Lesson{"format", 4}, Lesson{"scene-cards", 5}, Lesson{"characters", 4}, Lesson{"files", 4}, Lesson{"export", 4}}) {
    ASSERT_TRUE(pointer.click_button("Next Lesson")) << lesson.name;
    ASSERT_TRUE(on_step(writer, 1, lesson.steps)) << lesson.name << ": " << card_text(writer);
    writer.screenshot("tutorial-window-" + lesson.name);
    for (int n = 1; n <= lesson.steps; n++) {
      ASSERT_TRUE(on_step(writer, n, lesson.steps)) << lesson.name << " " << n << ": " << card_text(writer);
      const std::string seg = lesson.name == "scene-cards" && n == 1   ? "corkboard"
                              : lesson.name == "scene-cards" && n == 5 ? "outliner"
                              : lesson.name == "characters" && n == 1  ? "cast"
                                                                       : "";
      if (!seg.empty()) {
        ASSERT_TRUE(pointer.click_selector(".viewswitch [data-seg=\"" + seg + "\"]")) << seg;
      } else if (lesson.name == "format" && n == 1) {
        ASSERT_TRUE(writer.click_end_of(".paneroot .play-editor .pl-dialogue"));
        ASSERT_TRUE(writer.wait_for("document.activeElement?.classList.contains('play-editor')"));
        writer.chord({XK_Shift_L}, XK_Home);
        writer.chord({XK_Control_L}, XK_b);
      } else if (!card_has_button(writer, "Next") && !card_has_button(writer, "Finish at Preview")) {
        ASSERT_TRUE(writer.wait_for("[...document.querySelectorAll('aside.tutorial-cue button')].some((b) => b.textContent.trim() === 'Show Me' && !b.disabled)"))
            << lesson.name << " " << n << ": " << card_text(writer);
        ASSERT_TRUE(pointer.click_button("Show Me"));
      }
      ASSERT_TRUE(step_taken(writer, pointer, n, lesson.steps)) << lesson.name << " " << n << ": " << card_text(writer);
    }
    ASSERT_TRUE(card_says(writer, "Lesson finished")) << lesson.name << ": " << card_text(writer);
  }
  ASSERT_TRUE(card_says(writer, "whole course")) << card_text(writer);
  writer.screenshot("tutorial-window-course-done");

  // The practice lives in app data; not one byte of the writer's Plays folder changed.
  EXPECT_EQ(files_under(plays), before);
  ASSERT_TRUE(pointer.click_button("Return to My Play"));
  ASSERT_TRUE(writer.wait_for("!document.querySelector('aside.tutorial-cue') && document.querySelector('.paneroot .play-editor .pl-action')", 40s))
      << "the writer's play did not come back";
  EXPECT_TRUE(writer.wait_for("document.activeElement?.classList.contains('play-editor')")) << "the keyboard is not back in the script";
  EXPECT_TRUE(writer.wait_for("document.querySelector('.statusbar')?.textContent.includes('Documents/Plays')")) << "not the writer's Plays folder";
}

TEST_F(TutorialWindow, TheInvitationStartsALessonWhosePlaceOutlivesARestartAndThePracticeIsKeptAsAPlay) {
  const fs::path plays = home / "Documents/Plays";
  {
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
    ASSERT_TRUE(writer.wait_for("document.querySelector('.statusbar__save')?.textContent.startsWith('Saved')", 30s));
  }
  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect()) << program.stderr_text();
  ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
  WriterAtWindow writer(program, x);
  Pointer pointer(program, x);
  ASSERT_TRUE(writer.wait_for("document.querySelector('.plays__heading')", 40s)) << "the Plays folder did not come back";
  EXPECT_FALSE(writer.wait_for("document.querySelector('.tutorial-invitation')", 2s)) << "the invitation came again";
  ASSERT_TRUE(writer.click("[data-tutorial=\"help\"]"));
  ASSERT_TRUE(writer.wait_for("[...document.querySelectorAll('button')].some((b) => b.textContent === 'Continue: Write Your First Exchange · Step 2 of 5')"))
      << "the place was not kept";
  ASSERT_TRUE(writer.click_button("Continue: Write Your First Exchange · Step 2 of 5"));
  ASSERT_TRUE(on_step(writer, 2, 5)) << card_text(writer);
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
  const fs::path copy = plays / "My Practice";
  ASSERT_TRUE(fs::exists(copy / "My Practice.vorlandine")) << "no play file in the copy";
  bool script_has_words = false;
  for (const auto& e : fs::directory_iterator(copy))
    if (e.path().extension() == ".fountain" && read_text(e.path()).find("You're early.") != std::string::npos) script_has_words = true;
  EXPECT_TRUE(script_has_words);
  writer.screenshot("tutorial-window-kept");
  ASSERT_TRUE(pointer.click_button("Open Copy"));
  ASSERT_TRUE(writer.wait_for("!document.querySelector('aside.tutorial-cue') && [...document.querySelectorAll('.paneroot .play-editor .pl-dialogue')].some((d) => d.textContent === \"You're early.\")", 40s))
      << "the copy did not open";
  EXPECT_TRUE(writer.wait_for("document.querySelector('.statusbar')?.textContent.includes('Documents/Plays')"));
}

}  // namespace
}  // namespace vorlandine::testing_desktop
