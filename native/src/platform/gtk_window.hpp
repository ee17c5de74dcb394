#pragma once
#include <functional>
#include <string>
#include <utility>

#include "base/app_config.hpp"
#include "window_color/window_color.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkApplication GtkApplication;
typedef struct _GtkCssProvider GtkCssProvider;

namespace vorlandine::platform {

// The desktop shell: the GTK application and its event loop.
namespace shell {
// Runs the event loop; `on_ready` runs once on the main thread when it is ready. Returns the
// exit code asked for through request_exit.
int run(const std::string& app_id, std::function<void()> on_ready);
// Ends the event loop with `code`; callable from any thread.
void request_exit(int code);
// Runs `task` on the main thread; callable from any thread.
void post(std::function<void()> task);
GtkApplication* application();
}  // namespace shell

class MainWindow {
 public:
  // `on_close_request` runs instead of closing when the window's close button is used.
  MainWindow(const WindowConfig& config, window_color::Rgba background, window_color::Theme theme,
             GtkWidget* content, std::function<void()> on_close_request);
  GtkWindow* gtk() const { return window_; }
  void show();
  // The desk colour behind everything; the writer's appearance changes it while the window stands.
  void set_background(window_color::Rgba background);
  // The colour GTK paints the window with now, as its style reads it.
  window_color::Rgba background() const;
  // Leaves the minimised state and takes the focus.
  void bring_forward();
  // As if the close button were pressed.
  void close();
  // Asks for a size; the answer is the size the window then has (main loop runs meanwhile).
  std::pair<int, int> resize(int width, int height);
  // Writes what the screen shows of the window as PNG; with `with_popups`, read from the
  // screen, so an open menu shows too.
  bool screenshot(const std::string& path, std::string* error, bool with_popups = false) const;
  // Takes the keyboard focus as the desktop gives it to a window the writer clicked (tests).
  void take_focus(GtkWidget* focus);
  // Sends one key press and release to the window as the keyboard would, with `focus` holding
  // the keyboard (tests).
  bool send_key(const std::string& key_name, bool ctrl, bool shift, bool alt, GtkWidget* focus = nullptr);
  // Where `child`'s top-left corner is on the screen, in the screen's pixels (tests point there).
  std::pair<int, int> screen_origin_of(GtkWidget* child) const;

 private:
  GtkWindow* window_ = nullptr;
  GtkCssProvider* background_ = nullptr;
  std::function<void()> on_close_request_;
};

// The native question: Yes or No, No the default, modal to `owner`.
bool ask_yes_no(GtkWindow* owner, const std::string& title, const std::string& text);

}  // namespace vorlandine::platform
