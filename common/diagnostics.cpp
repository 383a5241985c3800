#include "common/diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vellomar {

void log_line(std::string_view text) {
    std::string line = "[vellomar] ";
    line.append(text);
    line.push_back('\n');
    // One write per line keeps lines from different threads whole.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void fatal(std::string_view message) {
    std::string line(message);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace vellomar
