#pragma once
// A writer at the real window: the pointer and the keyboard through the X server, the page read
// through the test driver, and a screenshot of each screen reached. Each step waits for what a
// writer would wait for, and says what it was waiting for when it gives up.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "desktop_harness.hpp"
#include "x_typist.hpp"

namespace vorlandine::testing_desktop {

// A writer's first run: a home with an empty Documents folder and no app data, gone afterwards.
struct FreshHome : ::testing::Test {
  explicit FreshHome(const std::string& tag = "writer") : home(make_temp_dir(tag)) {
    std::filesystem::create_directories(home / "Documents");
  }
  ~FreshHome() override {
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  }
  Xvfb x;
  std::filesystem::path home;
};

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits for `words` to land in the file; the program writes on its own time.
inline bool file_holds(const std::filesystem::path& p, const std::string& words, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(100)))
    if (read_text(p).find(words) != std::string::npos) return true;
  return false;
}

// build/screenshots, beside the program's build folder.
inline std::filesystem::path screenshots_dir() { return std::filesystem::path(VORLANDINE_EXE).parent_path().parent_path() / "screenshots"; }

class WriterAtWindow {
 public:
  WriterAtWindow(RunningProgram& program, const Xvfb& x) : p_(program), keys_(x.display()) {}

  // Waits until `expression` (page script) is true; false after `limit`.
  bool wait_for(const std::string& expression, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(100)))
      if (p_.eval("return !!(" + expression + ");").get<bool>()) return true;
    return false;
  }

  // Waits until the first element `selector` finds has stayed in one place for most of a second:
  // the page view lays the script out again after a pause, and a click aimed before that lands elsewhere.
  bool wait_still(const std::string& selector, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    const std::string where = "const e = document.querySelector(" + quoted(selector) +
                              "); if (!e) return null; const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom];";
    json last;
    int same = 0;
    for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(250))) {
      json now = p_.eval(where);
      same = !now.is_null() && now == last ? same + 1 : 0;
      if (same >= 3) return true;
      last = now;
    }
    return false;
  }

  // Waits until the element the page expression `find` names has stayed in one place for most of a second.
  bool wait_still_where(const std::string& find, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    const std::string where = "const e = " + find + "; if (!e) return null; const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom];";
    json last;
    int same = 0;
    for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(250))) {
      json now = p_.eval(where);
      same = !now.is_null() && now == last ? same + 1 : 0;
      if (same >= 3) return true;
      last = now;
    }
    return false;
  }

  // Clicks the middle of the first element that `selector` finds, as the pointer would.
  bool click(const std::string& selector) { return click_where("document.querySelector(" + quoted(selector) + ")"); }

  // Clicks just inside the end of the last line of the element the page expression `find` names.
  bool click_where_end(const std::string& find) {
    return click_where(find, "const r = [...e.getClientRects()].pop(); return [r.right - 2, r.top + r.height / 2];");
  }

  // Clicks (with `button`) the middle of the first `word` of the script standing between spaces.
  bool click_where_word(const std::string& word, unsigned button = 1) {
    return click_where("document.querySelector('.paneroot .play-editor')",
                       "const w = " + quoted(word) + "; const t = document.createTreeWalker(e, NodeFilter.SHOW_TEXT);"
                       " for (let n = t.nextNode(); n; n = t.nextNode()) { const at = (' ' + n.data + ' ').indexOf(' ' + w + ' '); if (at < 0) continue; const i = at;"
                       " const g = document.createRange(); g.setStart(n, i); g.setEnd(n, i + w.length); const r = g.getBoundingClientRect();"
                       " return [r.left + r.width / 2, r.top + r.height / 2]; } return null;",
                       button);
  }

  // The right button on the middle of the element the page expression `find` names.
  bool right_click(const std::string& find) {
    return click_where(find, "const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];", 3);
  }

  // `times` clicks of the left button at a point of the page, in the window's pixels.
  bool click_at(double x, double y, int times = 1) {
    json origin = p_.call("page-origin");
    if (!keys_.focus_program_window()) return false;
    keys_.click(origin.value("x", 0) + int(x), origin.value("y", 0) + int(y), 1, times);
    return true;
  }

  // Clicks the middle of the element a page expression finds.
  bool click_on(const std::string& expression) { return click_where(expression); }

  // Clicks the button whose words are `text`.
  bool click_button(const std::string& text) {
    return click_where("[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === " + quoted(text) + ")");
  }

  // Clicks the first element `selector` finds whose words include `text`.
  bool click_where_text(const std::string& selector, const std::string& text) {
    return click_where("[...document.querySelectorAll(" + quoted(selector) + ")].find((e) => e.textContent.includes(" + quoted(text) + "))");
  }

  // Clicks just inside the end of the last line of the element `selector` finds: the caret lands after its words.
  bool click_end_of(const std::string& selector) { return click_where("document.querySelector(" + quoted(selector) + ")", kEndOfLastLine); }

  // The same, on the last element `selector` finds.
  bool click_end_of_last(const std::string& selector) { return click_where("[...document.querySelectorAll(" + quoted(selector) + ")].pop()", kEndOfLastLine); }

  // Welcome, Documents › Plays, then a new play named on the keyboard, open and saved. Empty once
  // there; else the step that failed.
  std::string make_play(const std::string& title) {
    if (!wait_for("document.querySelector('[data-testid=\"door-documents\"]')") || !click("[data-testid=\"door-documents\"]"))
      return "no Welcome";
    if (!wait_for("document.querySelector('[data-testid=\"plays-summary\"]')") || !click_button("New Play")) return "no Plays screen";
    if (!wait_for("document.activeElement?.getAttribute('aria-label') === 'Title of the new play'")) return "no name field";
    type(title);
    press(XK_Return);
    if (!wait_for("document.querySelector('.paneroot .play-editor .pl-action')", std::chrono::seconds(30))) return "the play did not open";
    // Whatever the open wrote (the cast it adds) has landed.
    if (!wait_for("document.querySelector('.statusbar__save')?.textContent.startsWith('Saved')", std::chrono::seconds(30)))
      return "not saved after opening";
    return {};
  }

  int viewable_windows() { return keys_.viewable_windows(); }
  void type(const std::string& text) { keys_.type(text); }
  void press(KeySym key) { keys_.press(key); }
  void chord(std::initializer_list<KeySym> held, KeySym key) { keys_.chord(held, key); }

  // Typed as a writer types, a key at a time ("\n" is Return), each sent once the page has had the
  // one before: on a loaded machine the page can fall many keys behind, and a check made after the
  // last key would then time the backlog. False when the page never had a key.
  bool type_paced(const std::string& text) {
    const int before = p_.eval("if (window.keysHeard === undefined) { window.keysHeard = 0;"
                               " addEventListener('keyup', (e) => { if (e.key !== 'Shift') window.keysHeard++; }, true); }"
                               " return window.keysHeard;")
                           .get<int>();
    int sent = 0;
    for (char c : text) {
      press(c == '\n' ? XK_Return : c == ' ' ? XK_space : KeySym(static_cast<unsigned char>(c)));
      if (!wait_for("window.keysHeard >= " + std::to_string(before + ++sent))) return false;
    }
    return true;
  }

  // What the window shows now, once the page has drawn it, as build/screenshots/<name>.png.
  void screenshot(const std::string& name) {
    const auto dir = screenshots_dir();
    std::filesystem::create_directories(dir);
    p_.eval("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    json shot = p_.call("screenshot", {{"path", (dir / (name + ".png")).string()}});
    EXPECT_TRUE(shot.value("ok", false)) << name << ": " << shot.value("error", std::string());
  }

  RunningProgram& program() { return p_; }

 private:
  static std::string quoted(const std::string& s) { return json(s).dump(); }

  // Just inside the right end of the element's box, where a writer can see it: a line at the bottom
  // edge of the view may stand under a bar (the page map), and a click there is the bar's, so the
  // line is brought to the middle first.
  static constexpr const char* kEndOfLastLine =
      "const at = () => { const r = [...e.getClientRects()].pop(); return [r.right - 2, r.top + r.height / 2]; };"
      "let [x, y] = at(); const hit = document.elementFromPoint(x, y);"
      "if (!hit || !e.contains(hit)) { e.scrollIntoView({ block: 'center' }); [x, y] = at(); }"
      "return [x, y];";

  // `find` is a page expression for an element; `point` a body that reads `e` and answers [x, y] in the page.
  bool click_where(const std::string& find,
                   const std::string& point = "const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];",
                   unsigned button = 1) {
    json at = p_.eval("const e = " + find + "; if (!e) return null; e.scrollIntoView({ block: 'nearest' }); " + point);
    if (!at.is_array()) return false;
    json origin = p_.call("page-origin");
    if (!keys_.focus_program_window()) return false;
    keys_.click(origin.value("x", 0) + int(at[0].get<double>()), origin.value("y", 0) + int(at[1].get<double>()), button);
    return true;
  }

  RunningProgram& p_;
  XTypist keys_;
};

// A first run's play, made through the window, and the program closed: a test can then write the
// play's script before the next start. Empty once there; else the step that failed.
inline std::string make_play_then_close(const Xvfb& x, const std::filesystem::path& home, const std::string& title) {
  RunningProgram first(x, home, {});
  if (!first.connect() || !first.wait_painted()) return "not painted: " + first.stderr_text();
  WriterAtWindow w(first, x);
  if (std::string failed = w.make_play(title); !failed.empty()) return failed;
  first.call("close");
  if (!first.wait_exit_code(std::chrono::seconds(20))) return "did not close";
  return {};
}

// The play on screen at start: the launch reopens the last one, else it is picked on the Plays
// screen. Empty once `shown` (a page expression) holds; else the step that failed.
inline std::string play_at_start(WriterAtWindow& w, const std::string& title, const std::string& shown, std::chrono::seconds reopened,
                                 std::chrono::seconds clicked) {
  if (w.wait_for(shown, reopened)) return {};
  if (!w.click_button(title)) return "the play is on neither the Plays screen nor open";
  if (!w.wait_for(shown, clicked)) return "the play did not open";
  return {};
}

}  // namespace vorlandine::testing_desktop
