/*
 * Connects the end of the desktop session to the callbacks given to `connect`: SIGTERM runs
 * `on_terminate_`, and the application's `query-end` signal runs `query`. Separately, `block` and
 * `release` place and remove GTK's logout inhibitor.
 */
#include "platform/session_end.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

#include "platform/gtk_window.hpp"

namespace vorlandine::platform {

void SessionEnd::connect(GtkWindow* window, std::function<bool()> on_query, std::function<void()> on_terminate) {
  window_ = window;
  on_query_ = std::move(on_query);
  on_terminate_ = std::move(on_terminate);
  // Both registrations keep a bare `this`, so the object must outlive them.
  g_unix_signal_add(SIGTERM, +[](gpointer data) -> gboolean {
    auto* self = static_cast<SessionEnd*>(data);
    if (self->on_terminate_) self->on_terminate_();
    return G_SOURCE_CONTINUE;
  }, this);
  g_signal_connect(shell::application(), "query-end", G_CALLBACK(+[](GtkApplication*, gpointer data) {
                     static_cast<SessionEnd*>(data)->query();
                   }),
                   this);
}

bool SessionEnd::query() { return on_query_ ? on_query_() : true; }

void SessionEnd::block(const std::string& reason) {
  if (blocked_) return;
  blocked_ = true;
  cookie_ = gtk_application_inhibit(shell::application(), window_, GTK_APPLICATION_INHIBIT_LOGOUT, reason.c_str());
}

void SessionEnd::release() {
  // Cleared before the cookie is looked at, so a block that received no cookie ends too.
  blocked_ = false;
  if (cookie_ == 0) return;
  gtk_application_uninhibit(shell::application(), cookie_);
  cookie_ = 0;
}

}  // namespace vorlandine::platform
