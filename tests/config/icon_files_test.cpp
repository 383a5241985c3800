/*
 * Checks that the icon PNGs on disk have the pixel sizes their names promise and are stored as
 * RGBA, reading only header bytes and decoding no image.
 */
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support.h"

namespace {

std::string icon_file(std::string_view name) {
    const std::string path = std::string(VELLOMAR_ICONS_DIR) + "/" + std::string(name);
    auto content = vellomar::tools::read_file(path);
    EXPECT_TRUE(content.has_value()) << "cannot read " << path;
    return content.value_or("");
}

std::uint32_t be32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

struct PngSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PngSize&) const = default;
};

// The size from a PNG's header chunk; zero when `png` is no PNG.
PngSize png_size(std::string_view png) {
    // The length is tested first because the reads further on need those bytes. An unreadable file
    // arrives here as an empty string and gets size zero, which no case expects.
    if (png.size() < 33 || png.substr(0, 8) != "\x89PNG\r\n\x1a\n" || png.substr(12, 4) != "IHDR") {
        return {};
    }
    return {be32(png, 16), be32(png, 20)};
}

TEST(IconFiles, PngsHaveTheirNamedSizes) {
    struct Case {
        std::string_view name;
        // One number serves for width and height, as the icons are square. The @2x file has twice
        // its named 128, so 256.
        std::uint32_t pixels;
    };

    // The icon list's PNGs, and the renderings the package installs into the icon theme.
    const Case cases[] = {{"32x32.png", 32},    {"128x128.png", 128}, {"128x128@2x.png", 256},
                          {"sizes/16.png", 16}, {"sizes/22.png", 22}, {"sizes/24.png", 24},
                          {"sizes/48.png", 48}, {"sizes/64.png", 64}, {"sizes/512.png", 512}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = icon_file(c.name);
        EXPECT_EQ(png_size(png), (PngSize{c.pixels, c.pixels}));
        // A wrong size above does not end the test, so the length must be checked before byte 25,
        // the colour type, is read.
        ASSERT_GE(png.size(), 26U);
        EXPECT_EQ(png[25], 6) << "not RGBA";
    }
}

}  // namespace
