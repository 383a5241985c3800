#pragma once

#include <string_view>

namespace vellomar {

// Marks a phase of start-up for the start-up benchmark: with VELLOMAR_TRACE_STARTUP set in the
// environment, writes "[vellomar] startup PHASE MS" (MS the wall-clock time in milliseconds, to a
// tenth, since the Unix epoch) to standard error; otherwise does nothing. Each phase is written
// once, the first time it is marked. Main thread.
void trace_startup(std::string_view phase);

// Whether start-up phases are being written.
bool startup_tracing();

}  // namespace vellomar
