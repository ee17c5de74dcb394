#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlandine::window_color {

struct Rgba {
  std::uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

inline constexpr Rgba kDarkBackground{25, 23, 20, 255};     // #191714
inline constexpr Rgba kLightBackground{220, 210, 192, 255};  // #DCD2C0

enum class Theme { none, light, dark };

// `appearance` is compared exactly: "Dark" follows the system like any other text.
Rgba window_background(std::string_view appearance, bool system_dark);
Theme window_theme(std::string_view appearance);

// What the desktop says about its colours; fields are empty when it says nothing.
struct SystemAppearance {
  // The appearance portal's color-scheme: 0 no preference, 1 prefer dark, 2 prefer light.
  std::optional<std::uint32_t> portal_color_scheme;
  // GTK's own dark-theme setting and theme name.
  bool gtk_prefers_dark = false;
  std::string gtk_theme_name;
  // The portal's accent colour, each channel in 0..1.
  std::optional<std::array<double, 3>> portal_accent;
};

bool system_prefers_dark(const SystemAppearance& system);

// "#rrggbb" in lower case; none when the desktop gives no accent or one out of range.
std::optional<std::string> accent_colour(const SystemAppearance& system);

std::string to_hex(Rgba c);

}  // namespace vorlandine::window_color
