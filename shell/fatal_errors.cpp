#include "shell/fatal_errors.h"

#include <array>

namespace vellomar::shell {

namespace {

// How the engine's process launcher says that a process it was starting died.
constexpr std::array<std::string_view, 3> launch_failures = {
    "readPIDFromPeer:",
    "Unable to spawn a new child process",
    "Spawned process died immediately",
};

constexpr std::size_t detail_limit = 200;

// The message's first sentence (the launcher adds advice for the engine's developers),
// within detail_limit characters.
std::string detail(std::string_view message) {
    std::string_view first = message.substr(0, message.find('\n'));
    if (const auto stop = first.find(". "); stop != std::string_view::npos) {
        first = first.substr(0, stop);
    }
    if (first.size() > detail_limit) {
        return std::string(first.substr(0, detail_limit)) + "...";
    }
    return std::string(first);
}

}  // namespace

std::string fatal_error_line(std::string_view domain, std::string_view message) {
    for (const auto failure : launch_failures) {
        if (message.starts_with(failure)) {
            return "a web process could not start, and the engine ends the program: " +
                   detail(message);
        }
    }
    std::string what = detail(message);
    if (!domain.empty()) {
        what = std::string(domain) + ": " + what;
    }
    return "the program ends on a library's fatal error: " + what;
}

}  // namespace vellomar::shell
