// The real window under a private X server, on the 200-page play: keystroke to painted frame with
// real X key events in the program's own play editor, beside the editing framework alone holding
// the same text in the same web view in the same run; the first keys after the play is opened and
// Go to Scene jumps to its middle, beside the framework's first keys; and the resident memory of
// the program's processes with each.
#include <map>
#include <random>

#include "window_bench_home.hpp"

using namespace vorlandine::bench;

namespace {

constexpr int kKeys = 240;
constexpr int kWarmup = 20;
// The two editors take turns (ABAB), so a load that drifts during the run weighs on both alike.
constexpr int kRounds = 2;
const char* kTitle = "The Harbour Clock";

struct Typing {
  std::vector<double> to_frame;   // X event sent to the frame on screen
  std::vector<double> to_page;    // X event sent to the page's keydown
  std::vector<double> handling;   // the page's keydown to the start of the frame that shows it
  std::vector<double> rendering;  // the frame's start to its being on screen
  std::vector<std::pair<double, double>> spans;  // each timed key: X event sent to its frame on screen
  json work = json::array();                     // the page's named work and stalls while it was typed into

  void add(const Typing& more) {
    for (auto [to, from] : {std::pair{&to_frame, &more.to_frame}, {&to_page, &more.to_page}, {&handling, &more.handling}, {&rendering, &more.rendering}})
      to->insert(to->end(), from->begin(), from->end());
    spans.insert(spans.end(), more.spans.begin(), more.spans.end());
    for (const auto& w : more.work) work.push_back(w);
  }
};

// Types with a writer's uneven pauses, each key only once the last one's frame is on screen, so a
// loaded machine cannot leave the page behind the keys. The page stamps each key, the bench each X event.
std::optional<Typing> type_and_time(RunningProgram& p, XTypist& typist, int count, std::mt19937& rng, int warmup = kWarmup) {
  p.eval(std::string("window.__bareEditor.armKeyTimer(); window.__bareEditor.watchStalls(") + (std::getenv("VORLANDINE_BENCH_STALLS") ? "true" : "false") + "); return true;");
  const std::string words = "the tide turns and she does not wait for him at the end of the pier ";
  std::vector<double> sent;
  for (int i = 0; i < count + warmup; ++i) {
    const char c = words[std::size_t(i) % words.size()];
    sent.push_back(epoch_ms());
    typist.press(c == ' ' ? XK_space : KeySym(static_cast<unsigned char>(c)));
    if (!p.eval("return await window.__bareEditor.painted(" + std::to_string(i + 1) + ", 10000);").get<bool>()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(35 + rng() % 140));
    if ((i + 1) % 60 == 0) step("  " + std::to_string(i + 1) + " keys");
  }
  json keys = p.eval("return window.__bareEditor.keys.filter((k) => k.painted > 0);");
  if (!keys.is_array() || keys.size() != sent.size()) {
    std::string seen;
    for (const auto& k : keys) seen += k.value("key", "?") == " " ? "_" : k.value("key", "?");
    std::fprintf(stderr, "the page painted %zu keys of %zu: %s\n", keys.is_array() ? keys.size() : 0, sent.size(), seen.c_str());
    return std::nullopt;
  }
  Typing t;
  for (std::size_t i = std::size_t(warmup); i < sent.size(); ++i) {
    t.to_frame.push_back(keys[i].value("painted", 0.0) - sent[i]);
    t.to_page.push_back(keys[i].value("seen", 0.0) - sent[i]);
    t.handling.push_back(keys[i].value("frame", 0.0) - keys[i].value("seen", 0.0));
    t.rendering.push_back(keys[i].value("painted", 0.0) - keys[i].value("frame", 0.0));
    t.spans.emplace_back(sent[i], keys[i].value("painted", 0.0));
  }
  const std::string since = std::to_string(t.spans.front().first);
  t.work = p.eval("return performance.getEntriesByType('measure').filter((e) => e.name.startsWith('work:'))"
                  ".map((e) => ({ name: e.name.slice(5), start: performance.timeOrigin + e.startTime, end: performance.timeOrigin + e.startTime + e.duration }))"
                  ".filter((e) => e.end >= " + since + ").concat("
                  "(window.__bareEditor.stalls ?? []).filter((s) => s.end >= " + since + ").map((s) => ({ name: 'stall', start: s.start, end: s.end })));");
  if (!t.work.is_array()) t.work = json::array();
  return t;
}

// A long action line near the middle of the script.
const char* kMiddleLine =
    "(() => { const blocks = [...document.querySelectorAll('.paneroot .play-editor .pl-action')];"
    " let i = Math.floor(blocks.length / 2); while (i < blocks.length - 1 && blocks[i].textContent.length < 30) i++;"
    " return blocks[i]; })()";

// The first keys after a jump: Go to Scene on the keyboard as soon as the play's first page is
// there, its middle scene clicked in the list, and the keys typed where the caret lands.
constexpr int kJumpKeys = 60;
const std::string kSceneRows = "[...document.querySelectorAll('.menu__list [role=option]')]";

bool jump_to_middle_scene(RunningProgram& p, XTypist& typist, WriterAtWindow& writer) {
  if (!typist.focus_program_window()) return false;
  typist.chord({XK_Control_L, XK_Shift_L}, XK_j);
  if (!writer.wait_for(kSceneRows + ".length > 2", std::chrono::seconds(20))) {
    std::fprintf(stderr, "real window: Go to Scene listed no scenes\n");
    return false;
  }
  const std::string middle = "(() => { const rows = " + kSceneRows + "; return rows[Math.floor(rows.length / 2)]; })()";
  const std::string heading = p.eval("return " + middle + ".textContent;").get<std::string>();
  if (!writer.click_on(middle)) return false;
  // The caret is in the script once the list has gone and the editor has the keys.
  if (!writer.wait_for("!document.querySelector('.menu__list') && document.activeElement?.classList.contains('play-editor')", std::chrono::seconds(20))) {
    std::fprintf(stderr, "real window: the jump to %s left the keys elsewhere\n", heading.c_str());
    return false;
  }
  step("  jumped to " + heading);
  return true;
}

void print_typing(const char* who, const Typing& t) {
  std::printf("    %-28s median %6.1f ms  p95 %6.1f ms  (X to the page's keydown: median %.1f ms, p95 %.1f ms)\n", who,
              quantile(t.to_frame, 0.5), quantile(t.to_frame, 0.95), quantile(t.to_page, 0.5), quantile(t.to_page, 0.95));
  // Where a key's time goes: the page's script and the browser's typing before the frame, then the frame's drawing.
  std::printf("    %-28s keydown to the frame's start: median %.1f ms, p95 %.1f ms; the frame to the screen: median %.1f ms, p95 %.1f ms\n", "",
              quantile(t.handling, 0.5), quantile(t.handling, 0.95), quantile(t.rendering, 0.5), quantile(t.rendering, 0.95));
}

// What the page was doing while its slowest keys waited: the spans of named work its own log
// kept, and the stalls of its main thread, each laid over the keys in the slowest tenth.
void print_waits(const Typing& t) {
  if (t.spans.empty()) return;
  const json& work = t.work;
  if (const char* dump = std::getenv("VORLANDINE_BENCH_STALLS")) {
    json keys = json::array();
    for (const auto& [a, b] : t.spans) keys.push_back({a, b});
    std::ofstream(dump) << json{{"work", work}, {"keys", keys}}.dump();
  }
  std::map<std::string, std::vector<double>> all;
  for (const auto& w : work) all[w.value("name", "?")].push_back(w.value("end", 0.0) - w.value("start", 0.0));
  std::printf("    the page's work while the play editor was typed into (count, median, p95, longest):\n");
  for (auto& [name, d] : all)
    std::printf("      %-14s %4zu  %6.1f ms  %6.1f ms  %6.1f ms\n", name.c_str(), d.size(), quantile(d, 0.5), quantile(d, 0.95), *std::max_element(d.begin(), d.end()));
  std::vector<double> took;
  for (const auto& [a, b] : t.spans) took.push_back(b - a);
  const double slow = quantile(took, 0.9);
  std::map<std::string, std::pair<int, double>> behind;
  int slow_keys = 0;
  for (const auto& [a, b] : t.spans) {
    if (b - a < slow) continue;
    ++slow_keys;
    std::map<std::string, double> here;
    for (const auto& w : work) {
      const double o = std::min(b, w.value("end", 0.0)) - std::max(a, w.value("start", 0.0));
      if (o > 0) here[w.value("name", "?")] += o;
    }
    for (const auto& [name, ms] : here) behind[name].first++, behind[name].second += ms;
  }
  std::printf("    the %d slowest keys (%.0f ms and over) overlapped:", slow_keys, slow);
  for (const auto& [name, v] : behind) std::printf(" %s %d keys %.0f ms;", name.c_str(), v.first, v.second / v.first);
  std::printf("\n");
}

}  // namespace

int main() {
  const std::string play = read_text(std::getenv("VORLANDINE_BENCH_PLAY") ? std::getenv("VORLANDINE_BENCH_PLAY") : "");
  const std::string bare = read_text(std::getenv("VORLANDINE_BENCH_BARE_EDITOR") ? std::getenv("VORLANDINE_BENCH_BARE_EDITOR") : "");
  if (play.empty() || bare.empty()) {
    std::printf("real window: the 200-page play or the bare editor's bundle is missing (run through make bench): skipped\n");
    return 0;
  }
  Xvfb x;
  const fs::path home = make_temp_dir("bench-window");
  int code = 1;
  if (make_play_home(x, home, kTitle, play)) {
    RunningProgram::Options o;
    o.exe = program_exe();
    RunningProgram p(x, home, o);
    XTypist typist(x.display());
    WriterAtWindow writer(p, x);
    std::optional<Typing> framework, editor, jumped;
    if (!p.connect() || !p.wait_painted() || !writer.wait_for(kPlaysScreen, std::chrono::seconds(60))) {
      std::fprintf(stderr, "real window: no Plays screen: %s\n", p.stderr_text().c_str());
    } else {
      std::printf("real window, gen-play 200, load average %s\n", load_average().c_str());
      print_memory("on the Plays screen", p.pid());

      // The framework alone holding the play on a layer over the Plays screen, for its memory.
      const std::string mount_bare = "return window.__bareEditor.mount(" + json(play).dump() + ");";
      json blocks = p.eval(bare + "\nwindow.__bareEditor = VorlandineBareEditor;\n" + mount_bare);
      // Its first keys, straight after it took the play, for the jump's floor.
      step("the bare framework editor: its first keys");
      std::mt19937 jump_rng(7);
      typist.focus_program_window();
      std::optional<Typing> bare_first = type_and_time(p, typist, kJumpKeys, jump_rng, 0);
      std::this_thread::sleep_for(std::chrono::seconds(1));
      print_memory("with the bare framework editor holding the play", p.pid());
      p.eval("window.__bareEditor.unmount(); return true;");

      step("opening the play");
      const auto asked = Clock::now();
      if (!writer.click_button(kTitle) || !writer.wait_for(kFirstPage, std::chrono::seconds(120))) {
        std::fprintf(stderr, "real window: the play did not open\n");
      } else {
        const double open_ms = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
        // At once, as a writer who opens the play to work on its middle: Go to Scene, then keys.
        step("the play editor: Go to Scene, then its first keys");
        jump_rng.seed(7);
        if (jump_to_middle_scene(p, typist, writer)) jumped = type_and_time(p, typist, kJumpKeys, jump_rng, 0);
        // Opening adds the script's speakers to the cast: that first save lands before the typing.
        writer.wait_for(kSaved, std::chrono::seconds(30));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // A long play's first sheets are drawn first and the rest goes in at idle moments: the
        // middle of the play is there once the count of blocks stands still.
        for (int same = 0, last = -1, i = 0; same < 4 && i < 120; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(500));
          const int n = p.eval("return document.querySelectorAll('.paneroot .play-editor > .pl').length;").get<int>();
          same = n == last ? same + 1 : 0;
          last = n;
        }
        // Both editors in the same web view with the play open: the framework on a layer over it,
        // made again for each of its turns and taken away before the play editor's.
        framework = Typing{};
        editor = Typing{};
        for (int round = 1; round <= kRounds && framework && editor; ++round) {
          step("the bare framework editor: typing, turn " + std::to_string(round));
          // Each turn's pauses the same for both.
          std::mt19937 rng(10 + round);
          // The play beneath is kept but not drawn: the framework's frames are its own.
          blocks = p.eval("document.getElementById('root').style.visibility = 'hidden';\n" + mount_bare);
          std::this_thread::sleep_for(std::chrono::seconds(1));
          typist.focus_program_window();
          if (auto t = type_and_time(p, typist, kKeys / kRounds, rng)) framework->add(*t);
          else framework.reset();
          p.eval("window.__bareEditor.unmount(); document.getElementById('root').style.visibility = ''; return true;");
          if (!framework) break;
          step("the play editor: typing, turn " + std::to_string(round));
          rng.seed(10 + round);
          std::optional<Typing> t;
          if (!click_end_of(p, typist, kMiddleLine)) std::fprintf(stderr, "real window: the caret did not land in the play editor\n");
          else t = type_and_time(p, typist, kKeys / kRounds, rng);
          if (t) editor->add(*t);
          else editor.reset();
          // The last save of the turn lands before the framework's.
          writer.wait_for(kSaved, std::chrono::seconds(30));
          std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        print_memory("with the play open in the play editor", p.pid());
        std::printf("  the play opened from the Plays screen in %.0f ms (polled)\n", open_ms);
        writer.screenshot("bench-window-play-editor");
      }
      if (framework && editor) {
        std::printf("  keystroke to painted frame, X key event to screen: %d real key presses each in %d turns taken in\n"
                    "  alternation, the next key sent once the last one's frame was on screen, then a pause of 35-175 ms\n",
                    kKeys, kRounds);
        print_typing(("bare framework editor (" + std::to_string(blocks.get<int>()) + " paragraphs)").c_str(), *framework);
        print_typing("play editor, 200-page play", *editor);
        print_waits(*editor);
        std::printf("    ratio p95 %.2f, median %.2f (goal: p95 under 16.7 ms, ratio at most 1.50)\n",
                    quantile(editor->to_frame, 0.95) / quantile(framework->to_frame, 0.95),
                    quantile(editor->to_frame, 0.5) / quantile(framework->to_frame, 0.5));
        code = 0;
      }
      if (bare_first && jumped) {
        std::printf("  the first %d keys, none left out: the play editor's straight after the play opened and Go to Scene\n"
                    "  jumped to its middle scene, the bare framework editor's straight after it took the play\n", kJumpKeys);
        print_typing("bare framework editor", *bare_first);
        print_typing("play editor, after the jump", *jumped);
        print_waits(*jumped);
        const double worst = *std::max_element(jumped->to_frame.begin(), jumped->to_frame.end());
        std::printf("    ratio p95 %.2f, median %.2f; the slowest key %.1f ms (goal: ratio at most 1.50)\n",
                    quantile(jumped->to_frame, 0.95) / quantile(bare_first->to_frame, 0.95),
                    quantile(jumped->to_frame, 0.5) / quantile(bare_first->to_frame, 0.5), worst);
        // The framework's own first keys wait on its first layout of the whole play: beside its typing once settled too.
        if (framework)
          std::printf("    beside the bare framework editor's settled typing above: ratio p95 %.2f, median %.2f\n",
                      quantile(jumped->to_frame, 0.95) / quantile(framework->to_frame, 0.95),
                      quantile(jumped->to_frame, 0.5) / quantile(framework->to_frame, 0.5));
      } else {
        std::fprintf(stderr, "real window: the first keys after the jump were not timed\n");
        code = 1;
      }
    }
  }
  std::error_code ec;
  fs::remove_all(home, ec);
  return code;
}
