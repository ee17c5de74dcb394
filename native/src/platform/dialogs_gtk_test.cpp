/*
 * Shows the real GTK file dialogs and answers them, with the GTK part in a child process. The
 * parent test starts an X server if no display is set, then runs its own executable again,
 * filtered to the child test and with an environment built for it. In the child a worker thread
 * asks for two dialogs in turn while the main loop runs, and a timer on that loop plays the
 * writer. What the timer sees gathers in one Seen, judged once the loop has ended and the worker
 * is joined. The verdict travels back as the exit code.
 */
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "folder_access/test_support.hpp"
#include "platform/dialogs.hpp"

extern char** environ;

namespace vorlandine::dialogs {
namespace {

// In a process of its own: GTK owns that process's main thread and display.
struct Seen {
  std::string choose;  // the folder the writer selects in the first dialog
  // True from the first request for the folder until the dialog is accepted; meanwhile the timer
  // does nothing but wait for the selection to hold.
  bool selecting = false;
  // Polls that found the selection not yet in place. At 50 ms a poll, every tenth repeats the
  // request, so about twice a second.
  int ticks = 0;
  // Titles, names and modality are recorded when a dialog is first seen, its folder once known.
  // One title more than folders therefore means a recorded dialog that is still loading.
  std::vector<std::string> titles;
  std::vector<std::string> folders;
  std::vector<std::string> names;
  GtkWindow* parent = nullptr;
  std::vector<bool> modal_for_parent;
};

// Runs on the main loop's thread and deals with at most one visible chooser a tick. It asks to be
// called again each time, since the second dialog appears only after the first is answered.
gboolean answer_open_dialog(gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) {
    // The program's own window is among the toplevels too and is passed over here.
    if (!GTK_IS_FILE_CHOOSER_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data))) continue;
    GtkWindow* window = GTK_WINDOW(w->data);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(window);
    if (seen->selecting) {
      // The chooser loads its folder in the background; answer once the selection holds.
      gchar* selected = gtk_file_chooser_get_filename(chooser);
      const bool ready = selected && seen->choose == selected;
      g_free(selected);
      if (ready) {
        // Cleared before the response, so the next chooser the timer meets is recorded as a new
        // dialog.
        seen->selecting = false;
        gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_ACCEPT);
      } else if (++seen->ticks % 10 == 0) {
        // A selection made while the folder was still loading can be lost.
        gtk_file_chooser_select_filename(chooser, seen->choose.c_str());
      }
      break;
    }
    // Equal counts mean a dialog not yet recorded: 0 and 0 for the first, 1 and 1 for the second.
    // At 1 and 0 the first is waiting for its folder and is not recorded twice.
    if (seen->titles.size() == seen->folders.size()) {
      seen->modal_for_parent.push_back(gtk_window_get_modal(window) && gtk_window_get_transient_for(window) == seen->parent);
      const char* title = gtk_window_get_title(window);
      seen->titles.push_back(title ? title : "");
      gchar* name = gtk_file_chooser_get_current_name(chooser);
      seen->names.push_back(name ? name : "");
      g_free(name);
    }
    gchar* folder = gtk_file_chooser_get_current_folder(chooser);
    if (!folder) break;  // still loading
    seen->folders.push_back(folder);
    g_free(folder);
    // In the first dialog the writer selects a folder, the second is cancelled.
    if (seen->titles.size() == 1) {
      gtk_file_chooser_select_filename(chooser, seen->choose.c_str());
      seen->selecting = true;
    } else {
      gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
    }
    break;
  }
  // Frees the list alone, the windows belong to GTK; the loop leaves by break so that this line is
  // reached.
  g_list_free(windows);
  return G_SOURCE_CONTINUE;
}

TEST(GtkDialogsChild, Run) {
  // In an ordinary run of the suite the variable is unset and this half is passed over.
  if (!std::getenv("VORL_GTK_CHILD")) GTEST_SKIP() << "runs only in the process of the GTK dialog test";
  const std::string start = std::getenv("VORL_GTK_START");
  ::alarm(30);  // a dialog nobody answers must not hold the suite
  if (!gtk_init_check(nullptr, nullptr)) std::_Exit(20);
  Seen seen;
  seen.choose = start + "/Hamlet";
  // The program's own window, which each dialog must hold still while it is open.
  seen.parent = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_widget_show(GTK_WIDGET(seen.parent));
  // The timer keeps a pointer to this local; it stays valid because the process ends in this very
  // function.
  g_timeout_add(50, answer_open_dialog, &seen);
  // Starts with a value, so a cancelled save dialog has to replace it with none; left as it is, it
  // gives code 22.
  std::optional<std::string> picked, saved = std::string("unset");
  std::thread waiting([&] {
    // A blocking task: it waits while the main loop shows the dialog.
    GtkDialogs provider;
    provider.set_parent([&] { return seen.parent; });
    picked = provider.show(pick_folder_request(start, std::string("Choose the Plays folder")));
    saved = provider.show(save_request("Export PDF", "Plays/Hamlet.pdf", "Script.pdf", "PDF", "pdf", start + "/Hamlet"));
    // The loop must be ended from its own thread: the worker queues the call, and the loop runs it
    // when idle.
    g_idle_add([](gpointer) -> gboolean {
      gtk_main_quit();
      return G_SOURCE_REMOVE;
    }, nullptr);
  });
  gtk_main();
  // The worker writes picked and saved; joining it first makes those writes visible to the checks
  // below.
  waiting.join();
  int code = 0;
  // The first mismatch sets the code. Titles are compared before front() and back() are used: a
  // second title is recorded only after the first folder, so folders then has an entry.
  if (picked != seen.choose) {
    std::fprintf(stderr, "picked: %s\n", picked ? picked->c_str() : "(none)");
    code = 21;
  }
  else if (saved) code = 22;
  else if (seen.titles != std::vector<std::string>{"Choose the Plays folder", "Export PDF"}) code = 23;
  else if (seen.folders.front() != start) {
    std::fprintf(stderr, "start folder: %s\n", seen.folders.front().c_str());
    code = 24;
  }
  else if (seen.names.back() != "Hamlet.pdf") code = 25;
  else if (seen.folders.back() != start + "/Hamlet") {
    std::fprintf(stderr, "save dialog's folder: %s\n", seen.folders.back().c_str());
    code = 26;
  }
  else if (seen.modal_for_parent != std::vector<bool>{true, true}) code = 27;
  // _Exit does not flush the stdio buffers, so the messages above would be lost without this.
  std::fflush(nullptr);
  std::_Exit(code);
}

TEST(GtkDialogs, TheDialogRunsOnTheMainLoopAndAnswersTheWaitingThread) {
  if (::access("/usr/bin/Xvfb", X_OK) != 0 && !std::getenv("DISPLAY")) GTEST_SKIP() << "no X server to show a dialog";
  testing_support::TempDir t;
  t.mkdir("Hamlet");
  pid_t xvfb = 0;
  std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  if (display.empty()) {
    // Xvfb picks a free display itself and names it once it accepts clients.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::string exe = "/usr/bin/Xvfb", displayfd = "-displayfd", fd = "3", screen = "-screen", geometry = "0",
                size = "1024x768x24", nolisten = "-nolisten", tcp = "tcp";
    char* argv[] = {exe.data(),      displayfd.data(), fd.data(),  screen.data(), geometry.data(),
                    size.data(),     nolisten.data(),  tcp.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's descriptor 3 becomes the pipe's write end, matching the "3" given after
    // -displayfd.
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(posix_spawn(&xvfb, exe.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    std::string number;
    char c;
    while (::read(ready[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    ::close(ready[0]);
    // The read also ends when the server exits without naming a display, which leaves the number
    // empty.
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display = ":" + number;
  }
  // The child gets these variables and nothing of the parent's environment; home and runtime
  // folder are the temporary one.
  std::vector<std::string> env = {"VORL_GTK_CHILD=1", "VORL_GTK_START=" + t.path, "DISPLAY=" + display,
                                  "GTK_USE_PORTAL=0", "HOME=" + t.path, "XDG_RUNTIME_DIR=" + t.path,
                                  "NO_AT_BRIDGE=1"};
  std::vector<char*> envp;
  // The pointers reach into env's strings, so env must stay unchanged until the spawn.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Names the running test executable wherever it was built.
  std::string exe = "/proc/self/exe", filter = "--gtest_filter=GtkDialogsChild.Run";
  char* argv[] = {exe.data(), filter.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Nonzero only for a server started here. It is stopped before the child's status is checked,
  // because a failed ASSERT returns at once.
  if (xvfb) {
    ::kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
  }
  // A child ended by its alarm dies of a signal and fails here rather than giving a code.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "21 picked, 22 saved, 23 titles, 24 start folder, 25 proposed name, 26 save folder, 27 not modal for the window";
}

}  // namespace
}  // namespace vorlandine::dialogs
