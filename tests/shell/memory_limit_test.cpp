/*
 * Checks the memory limit for web content, given in MiB and worked out from the physical memory in
 * bytes or from an override text.
 */
#include "shell/memory_limit.h"

#include <gtest/gtest.h>

namespace vellomar::shell {
namespace {

constexpr std::uint64_t gib = 1024ULL * 1024 * 1024;

TEST(WebMemoryLimit, AQuarterOfTheMachineBetweenOneAndFourGiB) {
    // For 15 GiB and 7 bytes the quarter is 3840 MiB, the odd bytes dropped; 23 GiB would give
    // 5888 and is held at 4096.
    const std::pair<std::uint64_t, std::uint32_t> cases[] = {
        {0, 1024},        {2 * gib, 1024},  {4 * gib, 1024},
        {6 * gib, 1536},  {8 * gib, 2048},  {15 * gib + 7, 3840},
        {16 * gib, 4096}, {23 * gib, 4096}, {1024 * gib, 4096},
    };
    for (const auto& [physical, limit] : cases) {
        EXPECT_EQ(web_memory_limit_mib(physical), limit) << physical;
    }
}

TEST(WebMemoryLimit, AnOverrideIsTakenWhenItIsANumber) {
    EXPECT_EQ(web_memory_limit_mib(8 * gib, "1024"), 1024u);
    // The ceiling of 4096 does not bind an override.
    EXPECT_EQ(web_memory_limit_mib(8 * gib, "9000"), 9000u);
    // Too small to show a page at all.
    EXPECT_EQ(web_memory_limit_mib(8 * gib, "16"), 256u);
    // Each of these falls back to the quarter of 8 GiB, 2048; the last is too large for 32 bits.
    for (const char* bad : {"", "1g", "-5", " 512", "512 ", "99999999999"}) {
        EXPECT_EQ(web_memory_limit_mib(8 * gib, bad), 2048u) << bad;
    }
}

}  // namespace
}  // namespace vellomar::shell
