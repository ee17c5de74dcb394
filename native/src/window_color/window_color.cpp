/*
 * Chooses the window's background and theme from the appearance setting, and works out the
 * desktop's dark preference and accent colour. An explicit "light" or "dark" wins; for any other
 * string window_background follows system_dark, while window_theme answers Theme::none.
 */
#include "window_color/window_color.hpp"

#include <cmath>
#include <cstdio>

namespace vorlandine::window_color {

Rgba window_background(std::string_view appearance, bool system_dark) {
  if (appearance == "dark") return kDarkBackground;
  if (appearance == "light") return kLightBackground;
  return system_dark ? kDarkBackground : kLightBackground;
}

Theme window_theme(std::string_view appearance) {
  if (appearance == "light") return Theme::light;
  if (appearance == "dark") return Theme::dark;
  return Theme::none;
}

// Ignores case in the name, so "Adwaita-Dark" matches too.
static bool ends_with_dark(std::string_view name) {
  constexpr std::string_view suffix = "-dark";
  if (name.size() < suffix.size()) return false;
  auto tail = name.substr(name.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(tail[i])) != suffix[i]) return false;
  return true;
}

bool system_prefers_dark(const SystemAppearance& system) {
  // The portal speaks for the desktop when it has a preference; otherwise GTK's own setting.
  if (system.portal_color_scheme == 1u) return true;
  // Any other value, or none, falls through to the GTK checks.
  if (system.portal_color_scheme == 2u) return false;
  return system.gtk_prefers_dark || ends_with_dark(system.gtk_theme_name) ||
         system.gtk_theme_name.find(":dark") != std::string::npos;
}

std::optional<std::string> accent_colour(const SystemAppearance& system) {
  if (!system.portal_accent) return std::nullopt;
  Rgba c{0, 0, 0, 255};
  std::uint8_t* out[] = {&c.r, &c.g, &c.b};
  for (int i = 0; i < 3; ++i) {
    // Written so that NaN fails the range check as well. In range, 0.5 gives 127.5, rounded to
    // 128, or "80" in hex.
    double v = (*system.portal_accent)[i];
    // The portal answers out-of-range values when no accent is set.
    if (!(v >= 0.0 && v <= 1.0)) return std::nullopt;
    *out[i] = static_cast<std::uint8_t>(std::lround(v * 255.0));
  }
  return to_hex(c);
}

std::string to_hex(Rgba c) {
  // Exactly "#rrggbb" and the closing zero.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

}  // namespace vorlandine::window_color
