/*
 * Moves a path to the desktop Trash through GIO, behind an atomic pointer that can put another
 * facility in its place; trash_facility reads that pointer on each call and falls back to
 * gio_trash while it is null.
 */
#include "platform/trash.hpp"

#include <gio/gio.h>

#include <atomic>

namespace vorlandine {
namespace {
TrashFacility gio_trash;
std::atomic<TrashFacility*> current{nullptr};
}  // namespace

Result<std::monostate> TrashFacility::trash(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  gboolean ok = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (ok) return std::monostate{};
  std::string text = error && error->message ? error->message : "the trash is unavailable";
  if (error) g_error_free(error);
  return own_error(ErrorKind::Other, text);
}

TrashFacility& trash_facility() {
  TrashFacility* t = current.load();
  return t ? *t : gio_trash;
}

// Answers the facility set before, or null for GIO's, so a caller can put it back; nothing here
// frees either one.
TrashFacility* set_trash_facility(TrashFacility* t) { return current.exchange(t); }

}  // namespace vorlandine
