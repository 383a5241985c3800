#include "presence/attention_icon.h"

#include <vector>

#include <gtest/gtest.h>

namespace vellomar::presence {
namespace {

TEST(AttentionIcon, ADotInTheUpperRightCornerOverTheIcon) {
    constexpr int size = 32;
    // An opaque blue square with a transparent left half.
    std::vector<std::uint8_t> icon(size * size * 4, 0);
    for (int y = 0; y < size; ++y) {
        for (int x = size / 2; x < size; ++x) {
            auto* p = &icon[(y * size + x) * 4];
            p[2] = 0xff;
            p[3] = 0xff;
        }
    }
    const auto out = attention_icon(icon, size, size);
    ASSERT_EQ(out.width, size);
    ASSERT_EQ(out.height, size);
    ASSERT_EQ(out.rgba.size(), icon.size());
    const auto pixel = [&out](int x, int y) {
        const auto* p = &out.rgba[(y * size + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    // The dot's centre is red and opaque; the opposite corners are as they were.
    EXPECT_EQ(pixel(size - 8, 7), (std::vector<int>{0xd9, 0x30, 0x25, 0xff}));
    EXPECT_EQ(pixel(size - 1, size - 1), (std::vector<int>{0, 0, 0xff, 0xff}));
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(pixel(0, size - 1), (std::vector<int>{0, 0, 0, 0}));
}

TEST(AttentionIcon, AnImageWhoseSizeDoesNotMatchItsPixelsGivesNone) {
    const std::vector<std::uint8_t> icon(16, 0xff);
    EXPECT_EQ(attention_icon(icon, 2, 2).rgba.size(), icon.size());
    EXPECT_TRUE(attention_icon(icon, 3, 4).rgba.empty());
    EXPECT_TRUE(attention_icon(icon, 0, 0).rgba.empty());
    EXPECT_TRUE(attention_icon(icon, -2, -2).rgba.empty());
}

}  // namespace
}  // namespace vellomar::presence
