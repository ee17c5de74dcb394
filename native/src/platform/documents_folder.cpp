/*
 * Asks xdg-user-dir for the folder and falls back to Documents below HOME when the program cannot
 * be run, fails, or gives no usable answer.
 */
#include "platform/documents_folder.hpp"

#include <glib.h>

#include <cstdlib>

namespace vorlandine {

std::optional<std::string> documents_folder() {
  const char* home = std::getenv("HOME");
  const std::string home_text = home ? home : "";
  gchar* out = nullptr;
  gint status = 0;
  const gchar* argv[] = {"xdg-user-dir", "DOCUMENTS", nullptr};
  // An argument vector, never a shell line.
  if (g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                   static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr, &out,
                   nullptr, &status, nullptr)) {
    std::string named = out ? out : "";
    g_free(out);
    while (!named.empty() && (named.back() == '\n' || named.back() == '\r')) named.pop_back();
    // xdg-user-dir answers the home folder itself when no Documents folder is set.
    bool usable = g_spawn_check_wait_status(status, nullptr) && !named.empty() && named.front() == '/';
    // HOME may end in a slash: /home/ann/ and the answer /home/ann are the same folder, which the
    // second comparison catches.
    if (usable && named != home_text && named + "/" != home_text) return named;
  }
  // With HOME unset or empty there is nothing to build the fallback on.
  if (home_text.empty()) return std::nullopt;
  return home_text + (home_text.back() == '/' ? "" : "/") + "Documents";
}

}  // namespace vorlandine
