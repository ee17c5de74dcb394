/*
 * Shows a file by asking the session's file manager to select it, and opens the parent folder when
 * that request fails. Both attempts go through the current `RevealFacility`: the one set by
 * `set_reveal_facility`, or the built-in one while none is set.
 */
#include "platform/reveal.hpp"

#include <gio/gio.h>

#include <atomic>

namespace vorlandine {
namespace {
RevealFacility desktop_reveal;
std::atomic<RevealFacility*> current{nullptr};

// `/a/b.txt` gives `/a` and `/b.txt` gives `/`, where plain cutting would leave an empty string. A
// path without a slash comes back unchanged.
std::string parent_dir(const std::string& p) {
  auto k = p.find_last_of('/');
  if (k == std::string::npos) return p;
  if (k == 0) return "/";
  return p.substr(0, k);
}
}  // namespace

std::string file_uri(const std::string& absolute_path) {
  gchar* uri = g_filename_to_uri(absolute_path.c_str(), nullptr, nullptr);
  std::string s = uri ? uri : "";
  g_free(uri);
  return s;
}

bool RevealFacility::show_items(const std::string& uri) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    if (error) g_error_free(error);
    return false;
  }
  // The `^as` format reads strings up to a null pointer, so the array needs its closing nullptr.
  const gchar* uris[] = {uri.c_str(), nullptr};
  // This blocks the caller for at most 3000 ms; a timeout answers false like any other error,
  // which leads `reveal_path` to the folder.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    if (error) g_error_free(error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

Result<std::monostate> RevealFacility::open_folder(const std::string& folder_uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(folder_uri.c_str(), nullptr, &error)) return std::monostate{};
  // The writer reads this: the same sentence the opener gives, never GIO's own words.
  const bool gone = error && error->domain == G_IO_ERROR && error->code == G_IO_ERROR_NOT_FOUND;
  if (error) g_error_free(error);
  return own_error(ErrorKind::Other, gone ? "The desktop could not open it (it isn't there)"
                                          : "The desktop could not open it (no app is set up to open it)");
}

RevealFacility& reveal_facility() {
  RevealFacility* r = current.load();
  return r ? *r : desktop_reveal;
}

// Returns the previous pointer so that a caller can put it back; null selects the built-in
// facility. Ownership is not taken, so `r` must live for as long as it is set.
RevealFacility* set_reveal_facility(RevealFacility* r) { return current.exchange(r); }

Result<std::monostate> reveal_path(const std::string& absolute_path) {
  RevealFacility& r = reveal_facility();
  std::string uri = file_uri(absolute_path);
  if (uri.empty()) return own_error(ErrorKind::InvalidInput, "the path cannot be shown");
  if (r.show_items(uri)) return std::monostate{};
  return r.open_folder(file_uri(parent_dir(absolute_path)));
}

}  // namespace vorlandine
