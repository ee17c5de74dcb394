// What the window keeps when the ground moves under the writer: a web process that dies comes
// back with the unsaved words offered, and the export's save dialog holds the keys typed for it.
// Real keys through the X server.
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <dirent.h>

#include <cerrno>
#include <map>
#include <sstream>

#include "../../tests/writer_at_window.hpp"

namespace vorlandine::testing_desktop {
namespace {

const std::string kAction = ".paneroot .play-editor .pl-action";
const std::string kCaretInAction =
    "document.activeElement?.classList.contains('play-editor') && !!getSelection().anchorNode?.parentElement?.closest('.pl-action')";
const std::string kEditorText = "return document.querySelector('.paneroot .play-editor')?.textContent ?? '';";

std::string button_shown(const std::string& text) {
  return "[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === " + json(text).dump() + ")";
}

// The web processes the program started, found by walking the process tree down from it.
std::vector<pid_t> web_processes_of(pid_t program) {
  std::map<pid_t, pid_t> parent;
  std::map<pid_t, std::string> name;
  if (DIR* proc = ::opendir("/proc")) {
    while (dirent* e = ::readdir(proc)) {
      const pid_t pid = std::atoi(e->d_name);
      if (pid <= 0) continue;
      std::ifstream in("/proc/" + std::string(e->d_name) + "/stat");
      std::string line;
      if (!std::getline(in, line)) continue;
      // pid (comm) state ppid ...: the name may hold spaces and brackets.
      const auto open = line.find('('), close = line.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 2));
      char state;
      pid_t ppid = 0;
      rest >> state >> ppid;
      parent[pid] = ppid;
      name[pid] = line.substr(open + 1, close - open - 1);
    }
    ::closedir(proc);
  }
  std::vector<pid_t> found;
  for (const auto& [pid, comm] : name) {
    if (comm.rfind("WebKitWebProces", 0) != 0) continue;
    for (pid_t up = parent[pid]; up > 1; up = parent.count(up) ? parent[up] : 0)
      if (up == program) {
        found.push_back(pid);
        break;
      }
  }
  return found;
}

// A mapped top-level window of the X server with this title; given the keyboard when `focus`.
bool window_titled(const std::string& display, const std::string& title, bool focus = false) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return false;
  Window root = DefaultRootWindow(dpy), parent = 0, *children = nullptr;
  unsigned count = 0;
  bool found = false;
  if (XQueryTree(dpy, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes a{};
      if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) continue;
      char* name = nullptr;
      if (XFetchName(dpy, children[i], &name) && name) {
        found = title == name;
        XFree(name);
      }
      if (found && focus) {
        XSetInputFocus(dpy, children[i], RevertToPointerRoot, CurrentTime);
        XSync(dpy, False);
      }
    }
    if (children) XFree(children);
  }
  XCloseDisplay(dpy);
  return found;
}

bool soon(const std::function<bool()>& what, std::chrono::seconds limit = std::chrono::seconds(30)) {
  for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(200)))
    if (what()) return true;
  return false;
}

struct WindowKeeps : FreshHome {
  WindowKeeps() : FreshHome("window-keeps") {}
  fs::path play = home / "Documents/Plays/Low Tide";
  fs::path script = play / "Low Tide.fountain";
  fs::path app_data = home / "data/org.kestry.vorlandine";

  bool kept_in_recovery(const std::string& words) const {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(app_data, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file() && it->path().string().find("/recovery/") != std::string::npos &&
          read_text(it->path()).find(words) != std::string::npos)
        return true;
    return false;
  }
};

void type_slowly(WriterAtWindow& writer, const std::string& text) { ASSERT_TRUE(writer.type_paced(text)) << "the page never had a key of " << text; }

TEST_F(WindowKeeps, AWebProcessThatDiesComesBackSaysSoAndOffersTheUnsavedWords) {
  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect()) << program.stderr_text();
  ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
  WriterAtWindow writer(program, x);
  ASSERT_EQ(writer.make_play("Low Tide"), "");

  // Words that cannot be saved: only the recovery copy holds them when the web process goes.
  ASSERT_TRUE(program.call("refuse-writes", {{"under", json::array({play.string()})}, {"code", EACCES}}).value("ok", false));
  ASSERT_TRUE(writer.wait_still(kAction));
  ASSERT_TRUE(writer.click_end_of_last(kAction));
  ASSERT_TRUE(writer.wait_for(kCaretInAction, std::chrono::seconds(5))) << "no caret in the script";
  writer.press(XK_End);
  type_slowly(writer, "\nThe water rises.");
  ASSERT_TRUE(soon([&] { return kept_in_recovery("The water rises."); })) << "no recovery copy of the unsaved words";

  const auto web = web_processes_of(program.pid());
  ASSERT_FALSE(web.empty()) << "no web process under the program";
  for (pid_t pid : web) ::kill(pid, SIGKILL);

  // The page comes back by itself and says in one sentence what happened. While it is gone a
  // script of the test finds no page to run in.
  ASSERT_TRUE(soon(
      [&] {
        try {
          return program.eval("return !!document.body?.textContent.includes('The window stopped unexpectedly and was started again');")
              .get<bool>();
        } catch (const std::exception&) {
          return false;
        }
      },
      std::chrono::seconds(60)))
      << "no word of the reload; stderr:\n" << program.stderr_text();
  writer.screenshot("window-keeps-1-reloaded");
  EXPECT_TRUE(web_processes_of(program.pid()) != web) << "the same web process";

  // The writer opens the play again (the launch may walk into it): the words are offered back.
  ASSERT_TRUE(program.call("refuse-writes", {{"under", json::array()}}).value("ok", false));
  if (!writer.wait_for("document.querySelector('" + kAction + "')", std::chrono::seconds(10))) {
    ASSERT_TRUE(writer.wait_for("document.querySelector('[data-testid=\"plays-summary\"]')")) << "neither the play nor the Plays screen";
    ASSERT_TRUE(writer.click_button("Low Tide"));
  }
  ASSERT_TRUE(writer.wait_for("document.querySelector('" + kAction + "')", std::chrono::seconds(30))) << "the play did not reopen";
  ASSERT_TRUE(writer.wait_for(button_shown("Review…"), std::chrono::seconds(20))) << "no recovery offer";
  writer.screenshot("window-keeps-2-offered");
  ASSERT_TRUE(writer.click_button("Review…"));
  ASSERT_TRUE(writer.wait_for(button_shown("Recover These Changes")));
  ASSERT_TRUE(writer.click_button("Recover These Changes"));
  EXPECT_TRUE(file_holds(script, "The water rises.")) << read_text(script);
}

TEST_F(WindowKeeps, TheExportSaveDialogOpensBesideThePlayAndTheScriptBehindItTakesNoKey) {
  RunningProgram program(x, home, {});
  ASSERT_TRUE(program.connect()) << program.stderr_text();
  ASSERT_TRUE(program.wait_painted()) << program.stderr_text();
  WriterAtWindow writer(program, x);
  ASSERT_EQ(writer.make_play("Low Tide"), "");
  ASSERT_TRUE(writer.wait_still(kAction));
  ASSERT_TRUE(writer.click_end_of_last(kAction));
  ASSERT_TRUE(writer.wait_for(kCaretInAction, std::chrono::seconds(5))) << "no caret in the script";
  writer.press(XK_End);
  type_slowly(writer, "\nThe boats come in.");
  ASSERT_TRUE(file_holds(script, "The boats come in.")) << read_text(script);
  const std::string before = program.eval(kEditorText).get<std::string>();

  // The system's own dialog, not a scripted one: Ctrl+E, then the export button.
  writer.chord({XK_Control_L}, XK_E);
  if (!writer.wait_for(button_shown("Export PDF…"))) {
    writer.screenshot("window-keeps-no-export-dialog");
    FAIL() << "no export dialog: " << program.eval("return [...document.querySelectorAll('button')].map((b) => b.textContent.trim()).join(' | ');");
  }
  ASSERT_TRUE(writer.click_button("Export PDF…"));
  ASSERT_TRUE(soon([&] { return window_titled(x.display(), "Export PDF"); })) << "no save dialog";

  // The writer clicks back on the script's words and selects all and types, as if in the name field.
  json at = program.eval("const r = [...document.querySelectorAll('" + kAction + "')].pop().getBoundingClientRect(); return [r.left + 4, r.top + r.height / 2];");
  ASSERT_TRUE(at.is_array()) << at;
  json origin = program.call("page-origin");
  {
    XTypist keys(x.display());
    ASSERT_TRUE(keys.focus_program_window());
    keys.click(origin.value("x", 0) + int(at[0].get<double>()), origin.value("y", 0) + int(at[1].get<double>()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    keys.chord_ctrl(XK_a);
    keys.type("overwritten by the file name");
    // Then back in the dialog, Escape (again, when the first only closed the name's search): nothing is saved.
    for (int i = 0; i < 3 && window_titled(x.display(), "Export PDF", true); ++i) {
      keys.press(XK_Escape);
      soon([&] { return !window_titled(x.display(), "Export PDF"); }, std::chrono::seconds(3));
    }
  }
  // The dialog took them; the script behind it holds what it held.
  ASSERT_TRUE(soon([&] { return !window_titled(x.display(), "Export PDF"); }, std::chrono::seconds(20)))
      << "the dialog is still open after Escape";
  ASSERT_TRUE(writer.wait_for("!document.querySelector('.statusbar__save')?.textContent.startsWith('Saving')"));
  EXPECT_EQ(program.eval(kEditorText).get<std::string>(), before);
  EXPECT_EQ(read_text(script).find("overwritten"), std::string::npos) << read_text(script);
  EXPECT_NE(read_text(script).find("The boats come in."), std::string::npos) << read_text(script);

  // With a scripted dialog the request it was shown starts in the play's folder.
  ASSERT_TRUE(program.call("script-dialogs", {{"answers", json::array({nullptr})}})["ok"].get<bool>());
  if (!writer.wait_for(button_shown("Export PDF…"), std::chrono::seconds(3))) writer.chord({XK_Control_L}, XK_E);
  ASSERT_TRUE(writer.wait_for(button_shown("Export PDF…"))) << "no export dialog";
  ASSERT_TRUE(writer.click_button("Export PDF…"));
  if (!soon([&] { return !program.call("dialogs-shown")["shown"].empty(); })) {
    writer.screenshot("window-keeps-no-second-dialog");
    FAIL() << "no dialog asked for: " << program.eval("return [...document.querySelectorAll('button')].map((b) => b.textContent.trim() + (b.disabled ? ' (off)' : '')).join(' | ');");
  }
  json shown = program.call("dialogs-shown")["shown"];
  EXPECT_EQ(shown[0]["title"], "Export PDF");
  EXPECT_EQ(shown[0]["start"], fs::canonical(play).string()) << shown;
  EXPECT_EQ(shown[0]["proposedName"], "Low Tide.pdf") << shown;
}

}  // namespace
}  // namespace vorlandine::testing_desktop
