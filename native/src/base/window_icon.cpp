#include "base/window_icon.hpp"

#include <algorithm>
#include <cmath>

namespace vorlandine {

namespace {

// Coverage of a thick line segment at a pixel centre, softened over one pixel.
double stroke(double px, double py, double ax, double ay, double bx, double by, double half_width) {
  double vx = bx - ax, vy = by - ay;
  double t = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
  double dx = px - (ax + t * vx), dy = py - (ay + t * vy);
  return std::clamp(half_width + 0.5 - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
}

}  // namespace

// Drawn, not loaded: a gilt V on the dark desk colour in a rounded square.
const std::array<std::uint8_t, kWindowIconSize * kWindowIconSize * 4>& window_icon_rgba() {
  static const auto icon = [] {
    std::array<std::uint8_t, kWindowIconSize * kWindowIconSize * 4> px{};
    const double n = kWindowIconSize, radius = 7;
    for (int y = 0; y < kWindowIconSize; ++y)
      for (int x = 0; x < kWindowIconSize; ++x) {
        double cx = x + 0.5, cy = y + 0.5;
        double qx = std::max({radius - cx, cx - (n - radius), 0.0});
        double qy = std::max({radius - cy, cy - (n - radius), 0.0});
        double inside = std::clamp(radius + 0.5 - std::sqrt(qx * qx + qy * qy), 0.0, 1.0);
        double v = std::max(stroke(cx, cy, 9, 8, 16, 25, 2.2), stroke(cx, cy, 23, 8, 16, 25, 2.2));
        auto mix = [&](double dark, double gilt) { return std::uint8_t(std::lround(dark + (gilt - dark) * v)); };
        auto* p = &px[(y * kWindowIconSize + x) * 4];
        p[0] = mix(25, 201);
        p[1] = mix(23, 164);
        p[2] = mix(20, 92);
        p[3] = std::uint8_t(std::lround(255 * inside));
      }
    return px;
  }();
  return icon;
}

}  // namespace vorlandine
