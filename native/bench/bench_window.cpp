// The real window under a private X server: keystroke to painted frame with real X key events,
// and the resident memory of the program's processes. The floor is the editing framework alone
// holding the 200-page play's text, loaded into the program's own web view in the same run.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "../tests/desktop_harness.hpp"
#include "../tests/x_typist.hpp"

using namespace vorlandine::testing_desktop;

namespace {

constexpr int kKeys = 240;
constexpr int kWarmup = 20;

std::string read_text(const char* path) {
  if (!path) return {};
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

double epoch_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
}

struct Proc {
  pid_t pid;
  pid_t parent;
  std::string name;
  long rss_kib;
};

// Every process under `root`, itself included, with its resident set.
std::vector<Proc> tree_of(pid_t root) {
  std::vector<Proc> all;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string n = e.path().filename().string();
    if (n.empty() || !std::all_of(n.begin(), n.end(), ::isdigit)) continue;
    std::ifstream status(e.path() / "status");
    Proc p{pid_t(std::stol(n)), 0, {}, 0};
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("Name:", 0) == 0) p.name = line.substr(line.find_first_not_of(" \t", 5));
      else if (line.rfind("PPid:", 0) == 0) p.parent = pid_t(std::stol(line.substr(5)));
      else if (line.rfind("VmRSS:", 0) == 0) p.rss_kib = std::stol(line.substr(6));
    }
    all.push_back(p);
  }
  std::vector<Proc> out;
  std::set<pid_t> in{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& p : all)
      if (!in.count(p.pid) && in.count(p.parent)) in.insert(p.pid), grew = true;
  }
  for (const auto& p : all)
    if (in.count(p.pid)) out.push_back(p);
  return out;
}

void print_memory(const char* when, pid_t root) {
  long ui = 0, web = 0, other = 0;
  for (const auto& p : tree_of(root)) {
    if (p.pid == root) ui += p.rss_kib;
    else if (p.name.find("WebProces") != std::string::npos) web += p.rss_kib;
    else other += p.rss_kib;
  }
  std::printf("  resident memory %s: UI %.1f MiB + web %.1f MiB = %.1f MiB (other helpers %.1f MiB)\n", when, ui / 1024.0,
              web / 1024.0, (ui + web) / 1024.0, other / 1024.0);
}

struct Typing {
  std::vector<double> to_frame;  // X event sent to the frame on screen
  std::vector<double> to_page;   // X event sent to the page's keydown
};

// Types words with a writer's uneven pauses; the page stamps each key, the bench each X event.
std::optional<Typing> type_and_time(RunningProgram& p, XTypist& typist) {
  p.eval("window.__bareEditor.armKeyTimer(); return true;");
  const std::string words = "the tide turns and she does not wait for him at the end of the pier ";
  std::mt19937 rng(11);
  std::vector<double> sent;
  for (int i = 0; i < kKeys + kWarmup; ++i) {
    const char c = words[std::size_t(i) % words.size()];
    sent.push_back(epoch_ms());
    typist.press(c == ' ' ? XK_space : KeySym(static_cast<unsigned char>(c)));
    std::this_thread::sleep_for(std::chrono::milliseconds(35 + rng() % 140));
  }
  // A loaded machine may leave the page behind the keys; every one is waited for.
  json keys;
  for (auto end = Clock::now() + std::chrono::seconds(60); Clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    keys = p.eval("return window.__bareEditor.keys.filter((k) => k.painted > 0);");
    if (keys.is_array() && keys.size() >= sent.size()) break;
  }
  if (!keys.is_array() || keys.size() != sent.size()) {
    std::string seen;
    for (const auto& k : keys) seen += k.value("key", "?") == " " ? "_" : k.value("key", "?");
    std::fprintf(stderr, "the page saw %zu keys of %zu: %s\n", keys.is_array() ? keys.size() : 0, sent.size(), seen.c_str());
    return std::nullopt;
  }
  Typing t;
  for (std::size_t i = kWarmup; i < sent.size(); ++i) {
    t.to_frame.push_back(keys[i].value("painted", 0.0) - sent[i]);
    t.to_page.push_back(keys[i].value("seen", 0.0) - sent[i]);
  }
  return t;
}

}  // namespace

int main() {
  const fs::path bench_dir = fs::read_symlink("/proc/self/exe").parent_path();
  const std::string play = read_text(std::getenv("VORLANDINE_BENCH_PLAY"));
  const std::string bare = read_text(std::getenv("VORLANDINE_BENCH_BARE_EDITOR"));
  if (play.empty() || bare.empty()) {
    std::printf("real window: the 200-page play or the bare editor's bundle is missing (run through make bench): skipped\n");
    return 0;
  }
  Xvfb x;
  const fs::path home = make_temp_dir("bench-window");
  RunningProgram::Options o;
  o.exe = (bench_dir.parent_path() / "vorlandine").string();
  int code = 1;
  {
    RunningProgram p(x, home, o);
    if (!p.connect() || !p.wait_painted()) {
      std::fprintf(stderr, "real window: the program did not paint: %s\n", p.stderr_text().c_str());
      return 1;
    }
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("real window, gen-play 200, load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    print_memory("with the page painted", p.pid());
    json blocks = p.eval(bare + "\nwindow.__bareEditor = VorlandineBareEditor;\nreturn window.__bareEditor.mount(" +
                         json(play).dump() + ");");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    XTypist typist(x.display());
    typist.focus_program_window();
    if (auto t = type_and_time(p, typist)) {
      std::printf("  keystroke to painted frame, X key event to screen (%d real key presses)\n", kKeys);
      std::printf("    bare framework editor, %d paragraphs   median %.1f ms  p95 %.1f ms  (X to the page's keydown: median %.1f ms)\n",
                  blocks.get<int>(), quantile(t->to_frame, 0.5), quantile(t->to_frame, 0.95), quantile(t->to_page, 0.5));
      std::printf("    play editor: waits for the shell to mount it in the window\n");
      code = 0;
    }
    print_memory("with the bare editor holding the play", p.pid());
    p.call("screenshot", {{"path", (bench_dir / "window-bare-editor.png").string()}});
  }
  std::error_code ec;
  fs::remove_all(home, ec);
  return code;
}
