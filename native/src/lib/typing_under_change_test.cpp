// A writer types a cue and a speech with real keys, about ten a second, while another program
// (a sync service, another tool) appends to the open script or rewrites a line above the caret at
// a random moment. After the writer answers any choice, every typed word is on disk under its own
// cue and in order, and the other program's words are kept, in the file or in Versions.
//
// A handful of runs by default; VORLANDINE_STRESS_RUNS sets how many (the full check is 30 or more).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "../../tests/writer_at_window.hpp"

namespace vorlandine::testing_desktop {
namespace {

const std::string kCue = "MARGUERITE";
const std::string kBanner = "document.querySelector('[aria-label=\"Another version of this script\"]')";
const std::string kSaved = "document.querySelector('.statusbar__save')?.textContent.startsWith('Saved')";
const std::string kBlocks =
    "return [...document.querySelectorAll('.paneroot .play-editor > [data-pl]')].map((e) => e.dataset.pl + ': ' + e.textContent).join('\\n');";

struct TypingUnderChange : FreshHome {
  TypingUnderChange() : FreshHome("typing-under-change") {}
  fs::path script = home / "Documents/Plays/Low Water/Low Water.fountain";
  fs::path app_data = home / "data/org.kestry.vorlandine";

  bool in_versions(const std::string& words) const {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(app_data, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_regular_file() || it->path().string().find("/versions/") == std::string::npos) continue;
      if (read_text(it->path()).find(words) != std::string::npos) return true;
    }
    return false;
  }
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The speech stands on disk whole, right under its cue, after the speech before it.
std::string where_is(const std::string& text, const std::string& speech, const std::string& previous) {
  const auto lines = lines_of(text);
  int at = -1, before = -1;
  for (int i = 0; i < int(lines.size()); ++i) {
    if (lines[i] == speech) at = at < 0 ? i : -2;
    if (!previous.empty() && lines[i] == previous) before = i;
  }
  if (at == -1) return "the speech is not on disk whole";
  if (at == -2) return "the speech is on disk twice";
  if (at == 0 || lines[at - 1] != kCue) return "the speech is not under its cue (the line above reads \"" + (at ? lines[at - 1] : "") + "\")";
  if (!previous.empty() && before > at) return "the speech stands above the one typed before it";
  return {};
}

// The caret stands collapsed at the end of the words of the element `last` finds.
std::string at_end_expr(const std::string& last) {
  return "(() => { const s = getSelection(); const e = " + last + "; return !!e && s.isCollapsed && e.contains(s.anchorNode) && "
         "(s.anchorNode.nodeType === 3 ? s.anchorOffset === s.anchorNode.length : true) && e.textContent.endsWith(s.anchorNode.textContent ?? ''); })()";
}

// Notes each press, focus change and caret move in the page, with where the caret stood after it.
const std::string kTrail =
    "if (!window.__trail) { const where = () => { const s = getSelection(); const blocks = [...document.querySelectorAll('.paneroot .play-editor > [data-pl]')];"
    "const i = blocks.findIndex((b) => b.contains(s.anchorNode)); return i < 0 ? 'out:' + (s.anchorNode?.nodeName ?? 'none') : i + ':' + s.anchorOffset; };"
    "window.__trail = []; for (const t of ['mousedown', 'mouseup', 'click', 'focus', 'blur', 'keydown', 'selectionchange'])"
    "document.addEventListener(t, (e) => window.__trail.push(Math.round(performance.now()) + ' ' + t + ' ' + (e.target?.className || e.target?.nodeName || '') + ' ' + where()), true); }"
    "window.__trail.length = 0; return null;";

// Where the caret stands, as a writer would say it.
const std::string kCaretAt =
    "const s = getSelection(); const blocks = [...document.querySelectorAll('.paneroot .play-editor > [data-pl]')];"
    "const i = blocks.findIndex((b) => b.contains(s.anchorNode)); const b = blocks[i];"
    "return i < 0 ? 'outside the script (' + (s.anchorNode?.nodeName ?? 'none') + ', focus on ' + document.activeElement?.tagName + ')' :"
    "'block ' + i + ' of ' + blocks.length + ' (' + b.dataset.pl + ' \\\"' + b.textContent.slice(0, 24) + '\\\") at ' + s.anchorOffset + (s.isCollapsed ? '' : ', a range');";

void run_outside(const std::string& command) {
  pid_t p = spawn({"/bin/sh", "-c", command}, {});
  wait_exit(p, std::chrono::seconds(10));
}

std::string sh_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

TEST_F(TypingUnderChange, EveryTypedWordLandsUnderItsCueWhileAnotherProgramChangesTheScript) {
  int runs = 4;
  if (const char* asked = std::getenv("VORLANDINE_STRESS_RUNS")) runs = std::max(1, std::atoi(asked));
  const char* compositing = std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE");

  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect()) << program.stderr_text();
  ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
  WriterAtWindow writer(program, x);
  const std::string made = writer.make_play("Low Water");
  ASSERT_TRUE(made.empty()) << made;

  // A line above the caret for the other program to rewrite, taken up while the script is clean.
  {
    std::string text = read_text(script);
    text += "\nThe tide line.\n\nMud to the horizon.\n";
    std::ofstream(script, std::ios::trunc) << text;
  }
  ASSERT_TRUE(writer.wait_for("document.querySelector('.paneroot .play-editor')?.textContent.includes('Mud to the horizon.')", std::chrono::seconds(10)));
  ASSERT_TRUE(writer.wait_for(kSaved));

  std::mt19937 random(std::random_device{}());
  int failures = 0, banners = 0, taken_up = 0, clicks_missed = 0;
  std::string previous;
  for (int run = 1; run <= runs; ++run) {
    const std::string speech = "Run " + std::to_string(run) + " not since the year the river froze.";
    const bool append = random() % 2 == 0;
    const std::string theirs = append ? "Gulls over the flats " + std::to_string(run) + "." : "The tide line, rewritten elsewhere " + std::to_string(run) + ".";
    const std::string typed = kCue + "\n" + speech;
    // The writer stops once for breath, long enough for autosave to land: a change heard then finds
    // the script clean and is taken up, the caret kept in the writer's words.
    const size_t pause_at = 3 + random() % (typed.size() - 6);
    const int pause_ms = 1200 + int(random() % 800);
    // Somewhere in the typing or the pause.
    const int at_ms = 200 + int(random() % (typed.size() * 100 + pause_ms));

    // Where the last line ends, as a writer clicks to go on. Every press and every move of the caret
    // is noted, so a click that leaves the caret elsewhere says what took it there.
    const std::string last = "[...document.querySelectorAll('.paneroot .play-editor > [data-pl]')].pop()";
    program.eval(kTrail);
    if (!writer.wait_for(last) || !writer.click_end_of_last(".paneroot .play-editor > [data-pl]")) {
      ADD_FAILURE() << "run " << run << ": no place to click";
      ++failures;
      continue;
    }
    // The writer looks before typing: once the page has had the click, the caret stands at the end of
    // the line clicked, which was in sight. Anywhere else is the program's doing.
    const std::string at_end = at_end_expr(last);
    const bool clicked = writer.wait_for("window.__trail.some((t) => t.includes(' mouseup '))", std::chrono::seconds(10));
    program.eval("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); await new Promise((r) => setTimeout(r, 100));");
    if (!clicked || !program.eval("return " + at_end + ";").get<bool>()) {
      ++failures;
      ++clicks_missed;
      ADD_FAILURE() << "run " << run << ": the click at the end of the last line left the caret at " << program.eval(kCaretAt).get<std::string>() << "\n"
                    << program.eval("return window.__trail.join('\\n');").get<std::string>();
      // Clicked again, so the rest of the run is still tried.
      for (int tries = 0; tries < 5 && !writer.wait_for(at_end, std::chrono::seconds(2)); ++tries) {
        writer.click_end_of_last(".paneroot .play-editor > [data-pl]");
        writer.press(XK_End);
      }
    }
    writer.chord({XK_Control_L}, XK_End);
    std::thread other([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(at_ms));
      const std::string p = sh_quote(script.string());
      if (append)
        run_outside("printf '\\n%s\\n' " + sh_quote(theirs) + " >> " + p);
      else
        run_outside("sed -i 's/^The tide line.*$/" + theirs + "/' " + p);
    });
    writer.press(XK_Return);
    for (size_t i = 0; i < typed.size(); ++i) {
      const char c = typed[i];
      writer.press(c == '\n' ? XK_Return : c == ' ' ? XK_space : KeySym(static_cast<unsigned char>(c)));
      std::this_thread::sleep_for(std::chrono::milliseconds(i == pause_at ? pause_ms : 100));
    }
    other.join();

    // The writer sees the last key land before looking up: on a loaded machine keys still on their
    // way to the page would go to the button a click focuses. A starved page takes the keys late.
    const bool shown = writer.wait_for("[...document.querySelectorAll('.paneroot .play-editor > [data-pl]')].some((b) => b.textContent === " + json(speech).dump() + ")", std::chrono::seconds(60));
    // The writer waits for the program to settle: saved, or asking which version to keep.
    const bool settled = writer.wait_for(kBanner + " || " + kSaved, std::chrono::seconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    if (!program.eval("return !!" + kBanner + ";").get<bool>()) ++taken_up;
    if (program.eval("return !!" + kBanner + ";").get<bool>()) {
      ++banners;
      if (banners == 1) writer.screenshot("typing-under-change-banner");
      writer.click_button("Keep this one");
    }
    const bool saved = writer.wait_for("!" + kBanner + " && " + kSaved, std::chrono::seconds(20));

    std::string fault;
    if (!shown) fault = "the typed words never all showed";
    else if (!settled || !saved) fault = "the script never settled";
    const std::string text = read_text(script);
    if (fault.empty()) fault = where_is(text, speech, previous);
    if (fault.empty() && text.find(theirs) == std::string::npos && !in_versions(theirs)) fault = "the other program's words are kept nowhere";
    if (!fault.empty()) {
      ++failures;
      writer.screenshot("typing-under-change-failed-" + std::to_string(run));
      ADD_FAILURE() << "run " << run << " (" << (append ? "append" : "rewrite above") << " at " << at_ms << " ms, a pause after key " << pause_at << "): " << fault << "\n--- on disk:\n"
                    << text << "\n--- the status bar: " << program.eval("return document.querySelector('.statusbar__save')?.textContent ?? null;").dump() << "\n--- in the editor:\n" << program.eval(kBlocks).get<std::string>() << "\n--- what the page heard:\n"
                    << program.eval("return window.__trail.join('\\n');").get<std::string>();
    }
    previous = speech;
  }
  std::printf("typing under outside changes%s: %d runs, %d failures; %d choices answered, %d changes taken up while typing; %d clicks left the caret elsewhere\n",
              compositing ? " (compositing off)" : "", runs, failures, banners, taken_up, clicks_missed);
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace vorlandine::testing_desktop
