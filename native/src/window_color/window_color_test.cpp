/*
 * Runs tables of cases through the colour functions and compares the results with expected values.
 * The first test covers background, theme and hex text, the second the order in which portal and
 * GTK hints decide darkness, and the third the accent's conversion to text. The inputs are plain
 * values built in the test, so no display, portal or GTK setup is needed.
 */
#include "window_color/window_color.hpp"

#include <gtest/gtest.h>

namespace vorlandine::window_color {
namespace {

TEST(WindowColour, BackgroundAndThemeFollowAppearanceThenSystem) {
  struct Case {
    const char* appearance;
    bool system_dark;
    Rgba background;
    Theme theme;
  };
  for (const Case& c : {
           // Only the exact words "light" and "dark" override the system. Other text, empty
           // included, gives Theme::none and lets system_dark pick the background.
           Case{"system", true, kDarkBackground, Theme::none},
           Case{"system", false, kLightBackground, Theme::none},
           Case{"Dark", false, kLightBackground, Theme::none},  // compared exactly
           Case{"", true, kDarkBackground, Theme::none},
           Case{"light", true, kLightBackground, Theme::light},
           Case{"dark", false, kDarkBackground, Theme::dark},
       }) {
    SCOPED_TRACE(c.appearance);
    EXPECT_EQ(window_background(c.appearance, c.system_dark), c.background);
    EXPECT_EQ(window_theme(c.appearance), c.theme);
  }
  EXPECT_EQ(to_hex(kDarkBackground), "#191714");
  EXPECT_EQ(to_hex(kLightBackground), "#dcd2c0");
}

TEST(WindowColour, SystemDarknessPrefersThePortal) {
  struct Case {
    const char* what;
    SystemAppearance system;
    bool dark;
  };
  auto with = [](std::optional<std::uint32_t> portal, bool gtk_dark, std::string theme) {
    SystemAppearance s;
    s.portal_color_scheme = portal;
    s.gtk_prefers_dark = gtk_dark;
    s.gtk_theme_name = std::move(theme);
    return s;
  };
  for (const Case& c : {
           // Portal values 1 and 2 settle the matter before GTK is asked. With 0 or no value, the
           // GTK setting or a dark theme name decides.
           Case{"nothing known is light", with(std::nullopt, false, ""), false},
           Case{"portal prefers dark", with(1u, false, "Adwaita"), true},
           Case{"portal prefers light over GTK", with(2u, true, "Adwaita-dark"), false},
           Case{"no portal preference, GTK dark setting", with(0u, true, "Adwaita"), true},
           Case{"dark theme by name", with(std::nullopt, false, "Adwaita-dark"), true},
           Case{"GTK_THEME variant", with(std::nullopt, false, "Adwaita:dark"), true},
           Case{"unknown portal value", with(7u, false, "Adwaita"), false},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(system_prefers_dark(c.system), c.dark);
  }
}

TEST(WindowColour, AccentFromThePortal) {
  struct Case {
    std::optional<std::array<double, 3>> accent;
    std::optional<std::string> text;
  };
  for (const Case& c : {
           // Channels are scaled by 255 and written as two hex digits: 140/255 becomes 140, which
           // is 8c.
           Case{std::array<double, 3>{140 / 255.0, 91 / 255.0, 42 / 255.0}, "#8c5b2a"},
           Case{std::array<double, 3>{0, 0, 0}, "#000000"},
           Case{std::array<double, 3>{1, 1, 1}, "#ffffff"},
           Case{std::array<double, 3>{-1, -1, -1}, std::nullopt},  // the portal's "no accent"
           Case{std::nullopt, std::nullopt},
       }) {
    SystemAppearance s;
    s.portal_accent = c.accent;
    EXPECT_EQ(accent_colour(s), c.text);
  }
}

}  // namespace
}  // namespace vorlandine::window_color
