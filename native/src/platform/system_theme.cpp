/*
 * Collects the desktop's colour scheme, accent and theme name from the settings portal and from
 * GTK, keeping the two sources in separate fields. A source that is absent or answers with an
 * unexpected type leaves its fields at their defaults. `mirror_portal_scheme` then writes the
 * portal's choice into GTK's settings, so a later read reports it as GTK's preference too.
 */
#include "platform/system_theme.hpp"

#include <gtk/gtk.h>

namespace vorlandine::platform {

namespace {

// One value of the portal's settings, unwrapped from the variants Read adds.
GVariant* portal_read(GDBusConnection* bus, const char* key) {
  GError* error = nullptr;
  // The wait is capped at 300 ms for each key, so reading two keys can hold the main thread for
  // about 600 ms. A portal that is not running is not started for this.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
      "Read", g_variant_new("(ss)", "org.freedesktop.appearance", key), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 300, nullptr, &error);
  if (!reply) {
    g_clear_error(&error);
    return nullptr;
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  // Each turn takes a reference to the inner value before dropping the outer one. The value
  // returned belongs to the caller, who must unref it.
  while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  return value;
}

}  // namespace

window_color::SystemAppearance read_system_appearance() {
  window_color::SystemAppearance s;
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS")) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus) {
      if (GVariant* v = portal_read(bus, "color-scheme")) {
        // The getter requires exactly this type, so it is checked before the value is read.
        if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) s.portal_color_scheme = g_variant_get_uint32(v);
        g_variant_unref(v);
      }
      if (GVariant* v = portal_read(bus, "accent-color")) {
        if (g_variant_is_of_type(v, G_VARIANT_TYPE("(ddd)"))) {
          std::array<double, 3> c{};
          g_variant_get(v, "(ddd)", &c[0], &c[1], &c[2]);
          s.portal_accent = c;
        }
        g_variant_unref(v);
      }
      g_object_unref(bus);
    }
  }
  if (GtkSettings* settings = gtk_settings_get_default()) {
    gboolean dark = FALSE;
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme, nullptr);
    s.gtk_prefers_dark = dark;
    if (theme) s.gtk_theme_name = theme;
    g_free(theme);
  }
  // GTK_THEME overrides the theme by name, "Adwaita:dark" included.
  if (const char* forced = g_getenv("GTK_THEME")) s.gtk_theme_name = forced;
  return s;
}

bool system_steady_caret() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean blink = TRUE;
  g_object_get(settings, "gtk-cursor-blink", &blink, nullptr);
  return !blink;
}

void mirror_portal_scheme(const window_color::SystemAppearance& system) {
  // The portal's 0 means no preference, so GTK's own setting stays. A value of 1 turns dark on;
  // other values, such as 2 for light, turn it off.
  if (!system.portal_color_scheme || *system.portal_color_scheme == 0) return;
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_set(settings, "gtk-application-prefer-dark-theme", *system.portal_color_scheme == 1 ? TRUE : FALSE,
                 nullptr);
}

}  // namespace vorlandine::platform
