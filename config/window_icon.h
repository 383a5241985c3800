#pragma once

#include <cstdint>

namespace vellomar::config {

// The default window icon, decoded at build time from icons/32x32.png: straight (not
// premultiplied) RGBA, rows top to bottom, no padding.
inline constexpr int window_icon_width = 32;
inline constexpr int window_icon_height = 32;
extern const std::uint8_t window_icon_rgba[window_icon_width * window_icon_height * 4];

}  // namespace vellomar::config
