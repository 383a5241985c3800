#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// How much memory one web content process may use before the engine ends it.

namespace vellomar::shell {

// The limit in MiB for a machine with `physical_bytes` of memory: a quarter of it, at least
// 1 GiB and at most 4 GiB. A quarter leaves the rest of the desktop room when a page runs
// away; 1 GiB keeps a large web application working on a small machine, and 4 GiB is more
// than the service's pages need on any machine. `override_text`, from the environment, names
// a limit of its own in MiB (at least 256); one that does not read as a number is ignored.
std::uint32_t web_memory_limit_mib(std::uint64_t physical_bytes,
                                   std::optional<std::string_view> override_text = std::nullopt);

// The engine's thresholds, as fractions of the limit: it starts freeing caches at the
// conservative one, frees all it can at the strict one, and ends the process at the kill one.
inline constexpr double web_memory_conservative = 0.5;
inline constexpr double web_memory_strict = 0.75;
inline constexpr double web_memory_kill = 1.0;
// How often the engine looks at the process's memory, in seconds: a page that runs away
// grows by gigabytes between looks at the engine's own pace of 30 s.
inline constexpr double web_memory_poll_seconds = 0.5;

}  // namespace vellomar::shell
