/*
 * Turns the machine's memory, or a text given in its place, into a limit in whole MiB.
 */
#include "shell/memory_limit.h"

#include <algorithm>
#include <charconv>

namespace vellomar::shell {

namespace {

constexpr std::uint64_t mib = 1024 * 1024;
constexpr std::uint32_t smallest_mib = 1024;
constexpr std::uint32_t largest_mib = 4096;
constexpr std::uint32_t smallest_override_mib = 256;

}  // namespace

std::uint32_t web_memory_limit_mib(std::uint64_t physical_bytes,
                                   std::optional<std::string_view> override_text) {
    if (override_text) {
        std::uint32_t value = 0;
        const auto* end = override_text->data() + override_text->size();
        const auto [stop, error] = std::from_chars(override_text->data(), end, value);
        // `stop == end` refuses trailing characters: "512MB" falls through to the computed limit,
        // while "100" is accepted and raised to 256.
        if (error == std::errc{} && stop == end) {
            return std::max(value, smallest_override_mib);
        }
    }
    // 6 GiB gives 1536; 2 GiB gives 512, raised to 1024 below.
    const std::uint64_t quarter = physical_bytes / 4 / mib;
    return static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(quarter, smallest_mib, largest_mib));
}

}  // namespace vellomar::shell
