#pragma once
#include <array>
#include <cstdint>

namespace vorlandine {

// The window's icon: 32 by 32 pixels, RGBA, row by row (4,096 bytes).
inline constexpr int kWindowIconSize = 32;
const std::array<std::uint8_t, kWindowIconSize * kWindowIconSize * 4>& window_icon_rgba();

}  // namespace vorlandine
