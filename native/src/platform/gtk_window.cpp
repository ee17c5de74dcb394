/*
 * Runs the program's GTK 3 main loop and wraps one top-level window around a content widget
 * supplied by the caller. `run` creates the application and blocks in the loop; the first
 * activation hands control to the ready callback, and from then on a `MainWindow` can be built,
 * since its constructor attaches to that application. `post` and `request_exit` queue work for the
 * loop from other threads, while the window methods call GTK directly and so belong on the loop's
 * thread. The window only reports a close request: the loop ends through `request_exit`, whose
 * code `run` returns.
 */
#include "platform/gtk_window.hpp"

#include <gtk/gtk.h>

#include <atomic>

#include "base/window_icon.hpp"

namespace vorlandine::platform {

namespace shell {

namespace {
GtkApplication* g_app = nullptr;
// Atomic because `request_exit` may store it from another thread while `run` loads it on the main
// one; stays 0 when no exit code was requested.
std::atomic<int> g_exit_code{0};
// Global because the activate handler captures nothing, as a plain C callback must. Null before
// `run` and again once the callback has been taken.
std::function<void()>* g_on_ready = nullptr;
}  // namespace

int run(const std::string& app_id, std::function<void()> on_ready) {
  // Single instance is the program's own (a lock file and a socket), never D-Bus's.
  g_app = gtk_application_new(app_id.c_str(), G_APPLICATION_NON_UNIQUE);
  g_object_set(g_app, "register-session", TRUE, nullptr);
  g_on_ready = new std::function<void()>(std::move(on_ready));
  g_signal_connect(g_app, "activate", G_CALLBACK(+[](GApplication* app, gpointer) {
                     if (!g_on_ready) return;
                     // No release matches this hold, so the loop outlives its windows until
                     // `g_application_quit` is called.
                     g_application_hold(app);  // the window, not GTK, decides when the program ends
                     // Moved out and the global cleared before the call, so a further activation,
                     // even one arriving while `ready` still runs, stops at the null check above.
                     auto ready = std::move(*g_on_ready);
                     delete g_on_ready;
                     g_on_ready = nullptr;
                     ready();
                   }),
                   nullptr);
  // GTK gets a fixed one-entry argument list, so it never parses the program's real command line.
  char arg0[] = "vorlandine";
  char* argv[] = {arg0, nullptr};
  g_application_run(G_APPLICATION(g_app), 1, argv);
  return g_exit_code.load();
}

void request_exit(int code) {
  // Stored before the quit is queued, so `run` finds the code once the loop ends. With several
  // calls, the last store before that load wins.
  g_exit_code.store(code);
  // GTK is not thread-safe: the loop is ended from the main thread.
  g_idle_add_full(G_PRIORITY_HIGH, +[](gpointer) -> gboolean {
    if (g_app) g_application_quit(G_APPLICATION(g_app));
    return G_SOURCE_REMOVE;
  }, nullptr, nullptr);
}

void post(std::function<void()> task) {
  // Inside the loop's own dispatch the task runs at once. Anywhere else it waits for the loop:
  // g_main_context_invoke would run it on a worker that caught the context free between two
  // iterations, and GTK and the web view then hear from the wrong thread.
  if (g_main_context_is_owner(g_main_context_default())) {
    // Runs before `post` returns, and so ahead of tasks still queued: callers on the loop must
    // allow for re-entry.
    task();
    return;
  }
  GSource* source = g_idle_source_new();
  // An idle source starts at the lower idle priority, where redraws and other events could hold it
  // back; this puts tasks level with ordinary events.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, +[](gpointer data) -> gboolean {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
  }, new std::function<void()>(std::move(task)), +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, g_main_context_default());
  // The context took its own reference on attach. When the callback answers G_SOURCE_REMOVE that
  // one goes too, and the destroy notifier deletes the task.
  g_source_unref(source);
}

GtkApplication* application() { return g_app; }

}  // namespace shell

// The theme is not applied: GTK 3 has no per-window theme, and the window manager draws the frame.
MainWindow::MainWindow(const WindowConfig& config, window_color::Rgba bg, window_color::Theme,
                       GtkWidget* content, std::function<void()> on_close_request)
    : on_close_request_(std::move(on_close_request)) {
  GtkWidget* w = gtk_application_window_new(shell::application());
  window_ = GTK_WINDOW(w);
  gtk_window_set_title(window_, config.title.c_str());
  gtk_window_set_default_size(window_, config.width, config.height);
  gtk_window_set_resizable(window_, config.resizable);
  gtk_window_set_decorated(window_, config.decorations);
  GdkGeometry hints{};
  // Only the minimum is passed on, as GDK_HINT_MIN_SIZE marks no other field of the struct as set.
  hints.min_width = config.min_width;
  hints.min_height = config.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  const auto& icon = window_icon_rgba();
  // The pixbuf borrows the icon's bytes instead of copying them, so they must outlive it. Each row
  // is four 8-bit channels per pixel, hence the stride of size times 4.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, kWindowIconSize,
                                               kWindowIconSize, kWindowIconSize * 4, nullptr, nullptr);
  gtk_window_set_icon(window_, pixbuf);
  g_object_unref(pixbuf);

  // The desk colour behind everything, so nothing white shows before the page paints.
  gtk_widget_set_name(w, "vorlandine-main");
  // Added to this widget's own style context, so the rule does not reach the content. The selector
  // in `set_background` matches the widget name given above; change both together.
  background_ = gtk_css_provider_new();
  gtk_style_context_add_provider(gtk_widget_get_style_context(w), GTK_STYLE_PROVIDER(background_),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  set_background(bg);

  gtk_container_add(GTK_CONTAINER(w), content);
  // The handler keeps a bare `this`, so the object must stay at its address for as long as the
  // window can emit the signal.
  g_signal_connect(w, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* self = static_cast<MainWindow*>(data);
                     if (self->on_close_request_) self->on_close_request_();
                     return TRUE;  // the quit protocol decides; the window stays
                   }),
                   this);
}

// Loading replaces the provider's former rule, so repeated calls don't pile up. Alpha is ignored:
// r 18, g 52, b 86 gives #123456.
void MainWindow::set_background(window_color::Rgba bg) {
  char css[128];
  g_snprintf(css, sizeof css, "#vorlandine-main { background-color: #%02x%02x%02x; }", bg.r, bg.g, bg.b);
  gtk_css_provider_load_from_data(background_, css, -1, nullptr);
}

// Reads the colour GTK resolved for the window's current state, not a remembered value; when the
// style yields none, the result is a value-initialised `Rgba`.
window_color::Rgba MainWindow::background() const {
  GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(window_));
  GdkRGBA* bg = nullptr;
  gtk_style_context_get(style, gtk_style_context_get_state(style), GTK_STYLE_PROPERTY_BACKGROUND_COLOR, &bg, nullptr);
  window_color::Rgba out{};
  if (bg) {
    // Adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, where plain truncation would give
    // 127.
    auto byte = [](double v) { return static_cast<std::uint8_t>(v * 255.0 + 0.5); };
    out = {byte(bg->red), byte(bg->green), byte(bg->blue), byte(bg->alpha)};
    gdk_rgba_free(bg);
  }
  return out;
}

void MainWindow::show() {
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

void MainWindow::bring_forward() {
  gtk_window_deiconify(window_);
  gtk_window_present_with_time(window_, GDK_CURRENT_TIME);
}

// Takes the same path as the user's close button: GTK queues a delete-event, the close callback
// runs later from the loop, and the window stays open.
void MainWindow::close() { gtk_window_close(window_); }

// Spins the main loop for half a second, so events and posted tasks can run inside this call. The
// size returned is the one GTK then reports, which may differ from the one asked for.
std::pair<int, int> MainWindow::resize(int width, int height) {
  gtk_window_resize(window_, width, height);
  // Let the request reach the X server and come back.
  gint64 end = g_get_monotonic_time() + 500 * 1000;
  while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
  int w = 0, h = 0;
  gtk_window_get_size(window_, &w, &h);
  return {w, h};
}

bool MainWindow::screenshot(const std::string& path, std::string* error, bool with_popups) const {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!gw) {
    if (error) *error = "the window is not on screen";
    return false;
  }
  int w = gdk_window_get_width(gw), h = gdk_window_get_height(gw);
  GdkPixbuf* pixbuf = nullptr;
  // Popups are windows of their own, so they show only in a grab of the root window. That grab
  // covers just this window's rectangle, and takes in whatever else overlaps it there.
  if (with_popups) {
    int x = 0, y = 0;
    gdk_window_get_origin(gw, &x, &y);
    pixbuf = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, w, h);
  } else {
    pixbuf = gdk_pixbuf_get_from_window(gw, 0, 0, w, h);
  }
  if (!pixbuf) {
    if (error) *error = "the window could not be read";
    return false;
  }
  GError* e = nullptr;
  bool ok = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &e, nullptr);
  if (!ok && error) *error = e ? e->message : "the picture could not be written";
  if (e) g_error_free(e);
  g_object_unref(pixbuf);
  return ok;
}

void MainWindow::take_focus(GtkWidget* focus) {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!gw) return;
  // The window as the desktop would have it: holding the focus, with `focus` focused in it.
  GdkEvent* in = gdk_event_new(GDK_FOCUS_CHANGE);
  // The event owns a reference to its window, which `gdk_event_free` drops, so one is added here.
  in->focus_change.window = GDK_WINDOW(g_object_ref(gw));
  in->focus_change.send_event = TRUE;
  in->focus_change.in = TRUE;
  gdk_event_set_device(in, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(gw))));
  gtk_main_do_event(in);
  gdk_event_free(in);
  if (focus) gtk_widget_grab_focus(focus);
}

// Adds the child's offset to the window's position: origin (100, 50) and offset (8, 30) give (108,
// 80). Without an on-screen window the origin counts as (0, 0); a failed translation leaves the
// window's origin alone.
std::pair<int, int> MainWindow::screen_origin_of(GtkWidget* child) const {
  int wx = 0, wy = 0, cx = 0, cy = 0;
  if (GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_))) gdk_window_get_origin(gw, &wx, &wy);
  if (child && !gtk_widget_translate_coordinates(child, GTK_WIDGET(window_), 0, 0, &cx, &cy)) cx = cy = 0;
  return {wx + cx, wy + cy};
}

// False means an unknown key name or a window not yet realized; true means press and release were
// dispatched, not that anything handled them.
bool MainWindow::send_key(const std::string& key_name, bool ctrl, bool shift, bool alt, GtkWidget* focus) {
  guint keyval = gdk_keyval_from_name(key_name.c_str());
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
  if (keyval == GDK_KEY_VoidSymbol || keyval == 0 || !gw) return false;
  GdkDisplay* display = gdk_window_get_display(gw);
  GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
  take_focus(focus);
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  guint16 code = 0;
  // The first keymap entry that yields the symbol is used; with none, the hardware code stays 0
  // and the symbol alone identifies the key.
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n) && n > 0)
    code = guint16(keys[0].keycode);
  g_free(keys);
  int mods = 0;
  if (ctrl) mods |= GDK_CONTROL_MASK;
  if (shift) mods |= GDK_SHIFT_MASK;
  if (alt) mods |= GDK_MOD1_MASK;
  // Through GTK's own handling of a key, as a real one takes: accelerators, mnemonics, then the focus.
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* e = gdk_event_new(type);
    e->key.window = GDK_WINDOW(g_object_ref(gw));
    e->key.send_event = FALSE;
    e->key.time = GDK_CURRENT_TIME;
    e->key.state = GdkModifierType(type == GDK_KEY_PRESS ? mods : mods);
    e->key.keyval = keyval;
    e->key.hardware_keycode = code;
    e->key.length = 0;
    // Must be a heap copy, because `gdk_event_free` frees it.
    e->key.string = g_strdup("");
    gdk_event_set_device(e, keyboard);
    gtk_main_do_event(e);
    gdk_event_free(e);
  }
  return true;
}

bool ask_yes_no(GtkWindow* owner, const std::string& title, const std::string& text) {
  // The text goes in through "%s", so a percent sign in it is shown rather than read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(owner, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             GTK_MESSAGE_WARNING, GTK_BUTTONS_YES_NO, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO);
  // Blocks in a nested main loop, so other events and posted tasks still run meanwhile. Dismissing
  // the dialog without a button gives another response, which counts as no.
  int answer = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return answer == GTK_RESPONSE_YES;
}

}  // namespace vorlandine::platform
