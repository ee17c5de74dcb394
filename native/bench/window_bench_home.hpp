#pragma once
// What the real-window benches share: a writer's home whose Plays folder holds one play made
// through the window as a writer makes it, the page's own stamps of painted frames, and the load.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "../tests/writer_at_window.hpp"

namespace vorlandine::bench {

using namespace testing_desktop;

inline double epoch_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

inline bool write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return bool(out.flush());
}

inline std::string load_average() {
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  char line[64];
  std::snprintf(line, sizeof line, "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return line;
}

// Where a long bench has got to, on stderr, with the seconds since it began.
inline void step(const std::string& what) {
  static const auto begun = Clock::now();
  std::fprintf(stderr, "[%6.1f s] %s\n", std::chrono::duration<double>(Clock::now() - begun).count(), what.c_str());
}

inline std::string program_exe() { return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "vorlandine").string(); }

inline const std::string kSaved = "document.querySelector('.statusbar__save')?.textContent.startsWith('Saved')";
inline const std::string kPlaysScreen = "document.querySelector('[data-testid=\"plays-summary\"]')";
inline const std::string kEditorOpen = "document.querySelector('.paneroot .play-editor .pl')";
// The script's words with the page view's sheets laid out around them: the editor stands in the
// pane before the script is put in, its one empty line already on a sheet.
inline const std::string kFirstPage = "[...document.querySelectorAll('.paneroot .play-editor .pl')].some((e) => e.textContent.trim() !== '') && document.querySelector('.paneroot .play-editor .pgchrome, .paneroot .play-editor .pgchrome__firstheader')";

// The benches start on the Plays screen, as after a session that left the play: no walk back in.
// Every run that opens the play leaves it as the last one, so each run forgets it again.
inline void forget_last_play(const fs::path& home) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(home, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().filename() != "settings.json") continue;
    json settings = json::parse(read_text(it->path()), nullptr, false);
    if (settings.is_object() && settings.erase("lastPlay") > 0) write_text(it->path(), settings.dump(2));
  }
}

// Welcome, Documents › Plays, a new play named on the keyboard, saved, the window closed; then
// the script's text replaced as another program would while this one is not running.
inline std::optional<fs::path> make_play_home(const Xvfb& x, const fs::path& home, const std::string& title, const std::string& text) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  step("making the bench's play through the window");
  fs::create_directories(home / "Documents");
  RunningProgram::Options o;
  o.exe = program_exe();
  RunningProgram p(x, home, o);
  auto fail = [&](const char* what) {
    std::fprintf(stderr, "making the bench's play: %s\n%s\n", what, p.stderr_text().c_str());
    return std::nullopt;
  };
  if (!p.connect() || !p.wait_painted()) return fail("the program did not paint");
  WriterAtWindow w(p, x);
  if (const std::string failed = w.make_play(title); !failed.empty()) return fail(failed.c_str());
  p.call("close");
  if (!p.wait_exit_code(std::chrono::seconds(20))) return fail("the window did not close");
  forget_last_play(home);
  const fs::path script = home / "Documents/Plays" / title / (title + ".fountain");
  if (!fs::exists(script)) return fail("no script on disk");
  if (!text.empty() && !write_text(script, text)) return fail("the script could not be written");
  return script;
}

struct Painted {
  double at;     // ms since the epoch, when the frame showing it was on screen
  bool already;  // it was there when the page was first asked: `at` is only an upper bound
};

// Waits in the page, a frame at a time, for `expression`; the time the frame that shows it was on screen.
inline std::optional<Painted> painted_when(RunningProgram& p, const std::string& expression, std::chrono::milliseconds limit) {
  const std::string script = "const until = Date.now() + " + std::to_string(limit.count()) +
                             ";\nconst stamp = () => performance.timeOrigin + performance.now();\n"
                             "const onScreen = () => new Promise((r) => { const ch = new MessageChannel(); ch.port1.onmessage = () => r(stamp()); ch.port2.postMessage(0); });\n"
                             "const already = !!(" + expression + ");\n"
                             "for (;;) {\n"
                             "  const at = await new Promise((r) => requestAnimationFrame(() => r((" + expression + ") ? onScreen() : null)));\n"
                             "  if (at !== null) return { at, already };\n"
                             "  if (Date.now() > until) return null;\n"
                             "}";
  json r = p.call("eval", {{"script", script}}, limit + std::chrono::seconds(5));
  if (!r.value("ok", false) || !r["value"].is_object()) return std::nullopt;
  return Painted{r["value"].value("at", 0.0), r["value"].value("already", false)};
}

// Starts watching in the page, a frame at a time, for `expression` before the step that brings it
// about: the page itself stamps the first frame that shows it, so a page kept busy after that
// frame, which holds back any later ask, does not move the stamp. The stamp is the first task
// after that frame's drawing (a timer or a message, whichever the engine runs first: it runs
// timers queued meanwhile before messages). Read it with `watched_painted`. Whether it was already
// there when the watch began (its stamp then only an upper bound); none when the page refused.
inline std::optional<bool> watch_painted(RunningProgram& p, const std::string& name, const std::string& expression, std::chrono::milliseconds limit) {
  const std::string script = "const until = Date.now() + " + std::to_string(limit.count()) + ";\n"
                             "const w = (window.__benchPainted = window.__benchPainted || {}); w[" + json(name).dump() + "] = null;\n"
                             "const tick = () => {\n"
                             "  if (" + expression + ") { const seen = () => { if (w[" + json(name).dump() + "] === null) w[" + json(name).dump() + "] = performance.timeOrigin + performance.now(); };\n"
                             "    setTimeout(seen, 0); const ch = new MessageChannel(); ch.port1.onmessage = seen; ch.port2.postMessage(0); }\n"
                             "  else if (Date.now() > until) w[" + json(name).dump() + "] = -1;\n"
                             "  else requestAnimationFrame(tick);\n"
                             "};\n"
                             "const already = !!(" + expression + ");\n"
                             "requestAnimationFrame(tick);\n"
                             "return already;";
  json r = p.eval(script);
  if (!r.is_boolean()) return std::nullopt;
  return r.get<bool>();
}

// The stamp `watch_painted` took (ms since the epoch), once there is one.
inline std::optional<double> watched_painted(RunningProgram& p, const std::string& name, std::chrono::milliseconds limit) {
  const std::string ask = "return window.__benchPainted?.[" + json(name).dump() + "] ?? null;";
  for (auto end = Clock::now() + limit + std::chrono::seconds(5); Clock::now() < end;) {
    json at = p.eval(ask);
    if (at.is_number()) {
      if (at.get<double>() < 0) return std::nullopt;
      return at.get<double>();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

// Clicks just inside the end of the last line of the element `find` (a page expression) gives, then End.
inline bool click_end_of(RunningProgram& p, XTypist& typist, const std::string& find) {
  // The page view moves the script while it lays out after an open: the click waits for the line
  // to stand still, and is tried again when the caret did not land in it.
  const std::string rect = "const e = " + find + "; if (!e) return null; const r = [...e.getClientRects()].pop();"
                           " return [r.right - 2, r.top + r.height / 2];";
  const std::string inside = "const e = " + find + "; const a = document.getSelection()?.anchorNode;"
                             " return !!(e && a && e.contains(a));";
  const std::string focused = "document.activeElement?.classList.contains('play-editor') ?? false";
  for (int attempt = 0; attempt < 4; ++attempt) {
    p.eval("const e = " + find + "; if (e) e.scrollIntoView({ block: 'center' }); return true;");
    json at, last;
    for (int same = 0, i = 0; same < 3 && i < 60; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      at = p.eval(rect);
      same = !at.is_null() && at == last ? same + 1 : 0;
      last = at;
    }
    if (!at.is_array()) return false;
    json origin = p.call("page-origin");
    if (!typist.focus_program_window()) return false;
    typist.click(origin.value("x", 0) + int(at[0].get<double>()), origin.value("y", 0) + int(at[1].get<double>()));
    for (auto end = Clock::now() + std::chrono::seconds(20); !p.eval("return " + focused + ";").get<bool>();) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    typist.press(XK_End);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (p.eval(inside).get<bool>()) return true;
  }
  return false;
}

struct Proc {
  pid_t pid;
  pid_t parent;
  std::string name;
  long rss_kib;
};

// Every process under `root`, itself included, with its resident set.
inline std::vector<Proc> tree_of(pid_t root) {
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

// The resident memory of a program's processes: its own (the UI), its web processes, the rest.
struct Resident {
  long ui_kib = 0, web_kib = 0, other_kib = 0;
  double mib() const { return double(ui_kib + web_kib) / 1024.0; }
};

inline Resident resident_of(pid_t root) {
  Resident r;
  for (const auto& p : tree_of(root)) {
    if (p.pid == root) r.ui_kib += p.rss_kib;
    else if (p.name.find("WebProces") != std::string::npos) r.web_kib += p.rss_kib;
    else r.other_kib += p.rss_kib;
  }
  return r;
}

inline void print_memory(const char* when, pid_t root) {
  const Resident r = resident_of(root);
  std::printf("  resident memory %s: UI %.1f MiB + web %.1f MiB = %.1f MiB (other helpers %.1f MiB)\n", when, r.ui_kib / 1024.0,
              r.web_kib / 1024.0, r.mib(), r.other_kib / 1024.0);
}

inline double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace vorlandine::bench
