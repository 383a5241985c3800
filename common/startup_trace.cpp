#include "common/startup_trace.h"

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>

#include "common/diagnostics.h"

namespace vellomar {

bool startup_tracing() {
    static const bool enabled = std::getenv("VELLOMAR_TRACE_STARTUP") != nullptr;
    return enabled;
}

void trace_startup(std::string_view phase) {
    if (!startup_tracing()) {
        return;
    }
    static std::set<std::string, std::less<>> marked;
    if (marked.contains(phase)) {
        return;
    }
    marked.emplace(phase);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // A tenth of a millisecond: the phases of a page's hop lie a few milliseconds apart.
    const auto tenths = std::chrono::duration_cast<std::chrono::microseconds>(now).count() / 100;
    log_line("startup " + std::string(phase) + " " + std::to_string(tenths / 10) + "." +
             std::to_string(tenths % 10));
}

}  // namespace vellomar
