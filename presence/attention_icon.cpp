/*
 * Paints a filled disc over the upper right corner of a copy of an RGBA image. Pixels near that
 * corner are sampled on a small grid, and the share of samples inside the disc becomes its opacity
 * there, which softens the rim. The disc is then blended over the pixel, transparent pixels
 * included.
 */
#include "presence/attention_icon.h"

#include <algorithm>
#include <cmath>

namespace vellomar::presence {

namespace {

constexpr std::uint8_t dot[3] = {0xd9, 0x30, 0x25};
// Samples per pixel edge for the dot's soft rim.
constexpr int samples = 4;

}  // namespace

shell::Pixmap attention_icon(std::span<const std::uint8_t> rgba, int width, int height) {
    shell::Pixmap out;
    // The product is taken in size_t, so large dimensions do not overflow int before the
    // comparison.
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        return out;
    }
    out.width = width;
    out.height = height;
    out.rgba.assign(rgba.begin(), rgba.end());
    // For a 32 by 32 image the radius is 7.04 and the centre (24.46, 7.54), so only columns 16 to
    // 31 and rows 0 to 15 are visited.
    const double radius = std::min(width, height) * 0.22;
    const double cx = width - radius - 0.5;
    const double cy = radius + 0.5;
    const int left = std::max(0, static_cast<int>(cx - radius) - 1);
    const int bottom = std::min(height, static_cast<int>(cy + radius) + 2);
    for (int y = 0; y < bottom; ++y) {
        for (int x = left; x < width; ++x) {
            int inside = 0;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    const double px = x + (sx + 0.5) / samples - cx;
                    const double py = y + (sy + 0.5) / samples - cy;
                    inside += px * px + py * py <= radius * radius ? 1 : 0;
                }
            }
            if (inside == 0) {
                continue;
            }
            const double cover = static_cast<double>(inside) / (samples * samples);
            auto* pixel = &out.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            const double below = pixel[3] / 255.0;
            // The channels hold colour not multiplied by alpha, so each is weighted by its opacity
            // and divided by the combined one. At least one sample is inside here, which keeps
            // alpha above zero.
            const double alpha = cover + below * (1 - cover);
            for (int c = 0; c < 3; ++c) {
                const double mixed = dot[c] * cover + pixel[c] * below * (1 - cover);
                pixel[c] = static_cast<std::uint8_t>(std::lround(mixed / alpha));
            }
            pixel[3] = static_cast<std::uint8_t>(std::lround(alpha * 255));
        }
    }
    return out;
}

}  // namespace vellomar::presence
