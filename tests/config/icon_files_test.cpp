#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

std::uint32_t le(std::string_view bytes, std::size_t at, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = count; i > 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i - 1]);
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
    if (png.size() < 33 || png.substr(0, 8) != "\x89PNG\r\n\x1a\n" || png.substr(12, 4) != "IHDR") {
        return {};
    }
    return {be32(png, 16), be32(png, 20)};
}

TEST(IconFiles, PngsHaveTheirNamedSizes) {
    struct Case {
        std::string_view name;
        std::uint32_t pixels;
    };

    const Case cases[] = {{"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = icon_file(c.name);
        EXPECT_EQ(png_size(png), (PngSize{c.pixels, c.pixels}));
        ASSERT_GE(png.size(), 26U);
        EXPECT_EQ(png[25], 6) << "not RGBA";
    }
}

TEST(IconFiles, IcnsHoldsPngEntriesOf128To512Pixels) {
    const std::string icns = icon_file("icon.icns");
    ASSERT_GE(icns.size(), 8U);
    EXPECT_EQ(icns.substr(0, 4), "icns");
    EXPECT_EQ(be32(icns, 4), icns.size());

    std::vector<std::pair<std::string, PngSize>> entries;
    std::size_t at = 8;
    while (at + 8 <= icns.size()) {
        const std::uint32_t length = be32(icns, at + 4);
        ASSERT_GE(length, 8U);
        ASSERT_LE(at + length, icns.size());
        entries.emplace_back(icns.substr(at, 4), png_size(std::string_view(icns).substr(at + 8)));
        at += length;
    }
    EXPECT_EQ(at, icns.size());
    const std::vector<std::pair<std::string, PngSize>> expected = {
        {"ic07", {128, 128}}, {"ic08", {256, 256}}, {"ic09", {512, 512}}};
    EXPECT_EQ(entries, expected);
}

TEST(IconFiles, IcoDirectoryPointsAtPngsOf16To256Pixels) {
    const std::string ico = icon_file("icon.ico");
    ASSERT_GE(ico.size(), 6U);
    EXPECT_EQ(le(ico, 0, 2), 0U);
    EXPECT_EQ(le(ico, 2, 2), 1U) << "resource type is not icon";
    const std::size_t count = le(ico, 4, 2);
    ASSERT_GE(ico.size(), 6 + count * 16);

    std::vector<std::uint32_t> sizes;
    std::size_t next_offset = 6 + count * 16;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + i * 16;
        // A stored dimension of 0 means 256.
        const std::uint32_t width = le(ico, entry, 1) == 0 ? 256 : le(ico, entry, 1);
        const std::uint32_t height = le(ico, entry + 1, 1) == 0 ? 256 : le(ico, entry + 1, 1);
        const std::uint32_t bytes = le(ico, entry + 8, 4);
        const std::uint32_t offset = le(ico, entry + 12, 4);
        EXPECT_EQ(le(ico, entry + 4, 2), 1U) << "planes";
        EXPECT_EQ(le(ico, entry + 6, 2), 32U) << "bits per pixel";
        EXPECT_EQ(offset, next_offset) << "images are not packed in order";
        ASSERT_LE(std::size_t{offset} + bytes, ico.size());
        EXPECT_EQ(png_size(std::string_view(ico).substr(offset, bytes)), (PngSize{width, height}));
        sizes.push_back(width);
        next_offset = offset + bytes;
    }
    EXPECT_EQ(next_offset, ico.size());
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{16, 32, 48, 256}));
}

}  // namespace
