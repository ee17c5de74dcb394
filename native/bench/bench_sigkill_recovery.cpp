// Reliability of a writer's words through kills: in the real window under a private X server,
// words are typed into a script with real key events, the program is killed with SIGKILL at a
// random moment, and started again. Each typed word must be on disk or in the recovery offer when
// the script opens, except those typed in the last 5 seconds before the kill.
#include <cctype>
#include <random>

#include "window_bench_home.hpp"

using namespace vorlandine::bench;

namespace {

constexpr int kRuns = 21;
constexpr double kAllowedMs = 5000;
const char* kTitle = "Low Water";
const std::string kOffer = "[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Review…')";
const char* kLastLine = "[...document.querySelectorAll('.paneroot .play-editor .pl')].pop()";

struct Word {
  std::string text;
  double typed;  // ms since the epoch, when its last key was sent
};

struct Run {
  std::vector<Word> typed;
  double killed = 0;
  double after_ms = 0;  // from the first key to the kill
};

struct Tally {
  std::size_t typed = 0, on_disk = 0, offered = 0, lost = 0, lost_too_old = 0;
  double oldest_lost_ms = 0;
  bool offer_shown = false;
  bool recovered_landed = true;
};

std::set<std::string> words_of(const std::string& text) {
  std::set<std::string> out;
  std::string w;
  for (char c : text + " ") {
    if (std::isalnum(static_cast<unsigned char>(c))) w += c;
    else if (!w.empty()) out.insert(w), w.clear();
  }
  return out;
}

bool holds_all(const fs::path& script, const std::set<std::string>& words, std::chrono::seconds limit) {
  for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(200))) {
    const auto disk = words_of(read_text(script));
    if (std::all_of(words.begin(), words.end(), [&](const std::string& w) { return disk.count(w); })) return true;
  }
  return false;
}

// The script open in the editor, from wherever the start lands.
bool open_play(RunningProgram& p, WriterAtWindow& w) {
  if (!p.connect() || !p.wait_painted()) return false;
  if (!w.wait_for(kEditorOpen, std::chrono::seconds(5))) {
    if (!w.wait_for(kPlaysScreen, std::chrono::seconds(60)) || !w.click_button(kTitle)) return false;
  }
  return w.wait_for(kEditorOpen, std::chrono::seconds(60));
}

// What the last run left: the words on disk, then what the recovery offer gives back, recovered.
Tally judge(RunningProgram& p, WriterAtWindow& w, const fs::path& script, const Run& last, int run) {
  Tally t;
  t.typed = last.typed.size();
  const auto disk = words_of(read_text(script));
  std::set<std::string> missing;
  for (const auto& word : last.typed)
    if (!disk.count(word.text)) missing.insert(word.text);
  std::set<std::string> offered;
  // An offer is looked for whenever words are missing; one that shows anyway is taken too.
  if (w.wait_for(kOffer, std::chrono::seconds(missing.empty() ? 3 : 15))) {
    t.offer_shown = true;
    if (w.click_button("Review…") &&
        w.wait_for("document.querySelector('.recovery-panel__counts')", std::chrono::seconds(10))) {
      json added = p.eval("return [...document.querySelectorAll('.recovery-panel__line--added')].map((e) => e.textContent).join('\\n');");
      offered = words_of(added.is_string() ? added.get<std::string>() : "");
      if (run == 1) w.screenshot("bench-sigkill-recovery-panel");
      w.click_button("Recover These Changes");
      std::set<std::string> back;
      for (const auto& m : missing)
        if (offered.count(m)) back.insert(m);
      t.recovered_landed = holds_all(script, back, std::chrono::seconds(20));
      w.wait_for(kSaved, std::chrono::seconds(20));
    }
  }
  for (const auto& word : last.typed) {
    if (disk.count(word.text)) ++t.on_disk;
    else if (offered.count(word.text)) ++t.offered;
    else {
      ++t.lost;
      const double age = last.killed - word.typed;
      t.oldest_lost_ms = std::max(t.oldest_lost_ms, age);
      if (age > kAllowedMs) ++t.lost_too_old;
    }
  }
  return t;
}

// Types fresh words a writer's way at the script's end until the moment comes, then kills.
Run type_until_killed(RunningProgram& p, XTypist& typist, int run, double kill_after_ms, std::mt19937& rng) {
  Run r;
  r.after_ms = kill_after_ms;
  typist.press(XK_Return);
  const double start = epoch_ms();
  for (int n = 1;; ++n) {
    const std::string word = "r" + std::to_string(run) + "w" + std::to_string(n);
    for (char c : word + " ") {
      if (epoch_ms() - start >= kill_after_ms) {
        ::kill(p.pid(), SIGKILL);
        r.killed = epoch_ms();
        p.wait_exit_code(std::chrono::seconds(10));
        return r;
      }
      typist.press(c == ' ' ? XK_space : KeySym(static_cast<unsigned char>(c)));
      std::this_thread::sleep_for(std::chrono::milliseconds(50 + rng() % 90));
    }
    r.typed.push_back({word, epoch_ms()});
    // A new line now and then, as paragraphs are typed.
    if (n % 9 == 0) typist.press(XK_Return);
  }
}

}  // namespace

int main() {
  Xvfb x;
  const fs::path home = make_temp_dir("bench-sigkill");
  std::mt19937 rng(std::random_device{}());
  std::uniform_real_distribution<double> moment(1000, 15000);
  auto script = make_play_home(x, home, kTitle, "");
  if (!script) return 1;
  std::printf("SIGKILL at random moments while typing, real window under Xvfb, load average %s\n", load_average().c_str());
  std::printf("  %3s %8s %6s %8s %6s %5s %12s %6s\n", "run", "kill at", "typed", "on disk", "offer", "lost", "oldest lost", "banner");
  Run last;
  Tally total;
  int runs = 0, bad = 0, failed = 0;
  for (int run = 0; run <= kRuns; ++run) {
    RunningProgram::Options o;
    o.exe = program_exe();
    RunningProgram p(x, home, o);
    XTypist typist(x.display());
    WriterAtWindow w(p, x);
    if (!open_play(p, w)) {
      std::fprintf(stderr, "run %d: the play did not open: %s\n", run, p.stderr_text().c_str());
      ++failed;
      break;
    }
    if (run > 0) {
      Tally t = judge(p, w, *script, last, run);
      ++runs;
      std::printf("  %3d %6.1f s %6zu %8zu %6zu %5zu %10.1f s %6s%s\n", run, last.after_ms / 1000,
                  t.typed, t.on_disk, t.offered, t.lost, t.oldest_lost_ms / 1000, t.offer_shown ? "shown" : "none",
                  t.recovered_landed ? "" : "  (recovered words did not reach the disk)");
      total.typed += t.typed, total.on_disk += t.on_disk, total.offered += t.offered, total.lost += t.lost;
      total.lost_too_old += t.lost_too_old;
      total.oldest_lost_ms = std::max(total.oldest_lost_ms, t.oldest_lost_ms);
      if (t.lost_too_old > 0 || !t.recovered_landed) ++bad;
    }
    if (run == kRuns) break;
    if (!click_end_of(p, typist, kLastLine)) {
      std::fprintf(stderr, "run %d: the caret did not land in the script\n", run);
      ++failed;
      break;
    }
    last = type_until_killed(p, typist, run + 1, moment(rng), rng);
  }
  std::printf("  %d runs: %zu words typed, %zu on disk, %zu in the recovery offer, %zu lost (%zu typed more than 5 s before\n"
              "  the kill); the oldest word lost was typed %.1f s before its kill\n",
              runs, total.typed, total.on_disk, total.offered, total.lost, total.lost_too_old, total.oldest_lost_ms / 1000);
  std::error_code ec;
  fs::remove_all(home, ec);
  if (failed || bad) std::fprintf(stderr, "SIGKILL loop: %d runs lost words older than 5 s or did not land them, %d did not run\n", bad, failed);
  return failed || bad ? 1 : 0;
}
