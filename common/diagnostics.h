#pragma once

#include <string_view>

namespace vellomar {

// Writes one line, "[vellomar] " followed by `text`, to standard error. Any thread.
void log_line(std::string_view text);

// Writes `message` as one line to standard error and aborts. For broken invariants and wrong
// build-time constants only.
[[noreturn]] void fatal(std::string_view message);

}  // namespace vellomar
