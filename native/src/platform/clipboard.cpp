#include "platform/clipboard.hpp"

#include "platform/gtk_window.hpp"

#include <gtk/gtk.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace vorlandine::platform {

namespace {

constexpr const char* kRefused = "the clipboard would not take the diagnostics";

bool set_now(const std::string& text) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return false;
  GtkClipboard* board = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  if (!board) return false;
  gtk_clipboard_set_text(board, text.c_str(), static_cast<gint>(text.size()));
  // A clipboard manager, where one runs, keeps the text after the program is gone.
  gtk_clipboard_set_can_store(board, nullptr, 0);
  return true;
}

}  // namespace

std::optional<std::string> copy_to_clipboard(const std::string& text) {
  if (g_main_context_is_owner(g_main_context_default())) {
    if (set_now(text)) return std::nullopt;
    return std::string(kRefused);
  }
  struct Wait {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false, ok = false;
  };
  auto wait = std::make_shared<Wait>();
  shell::post([wait, text] {
    bool ok = set_now(text);
    std::lock_guard lock(wait->mu);
    wait->done = true;
    wait->ok = ok;
    wait->cv.notify_all();
  });
  std::unique_lock lock(wait->mu);
  // The main thread answers at once unless it is stuck; a writer waiting this long has given up.
  if (!wait->cv.wait_for(lock, std::chrono::seconds(5), [&] { return wait->done; }) || !wait->ok)
    return std::string(kRefused);
  return std::nullopt;
}

}  // namespace vorlandine::platform
