#include "shell/fatal_errors.h"

#include <string>

#include <gtest/gtest.h>

namespace vellomar::shell {
namespace {

TEST(FatalErrorLine, SaysWhenTheEngineEndsTheProgramForAWebProcessThatCouldNotStart) {
    struct Case {
        const char* name;
        const char* domain;
        std::string message;
        std::string line;
    };

    const std::string web = "a web process could not start, and the engine ends the program: ";
    const std::string other = "the program ends on a library's fatal error: ";
    const Case cases[] = {
        {"the PID socket read short, the advice left out", "",
         "readPIDFromPeer: Unexpected short read from PID socket. (This usually means the "
         "auxiliary process crashed immediately. Investigate that instead!)",
         web + "readPIDFromPeer: Unexpected short read from PID socket"},
        {"no pid", "", "readPIDFromPeer: No pid returned on PID socket",
         web + "readPIDFromPeer: No pid returned on PID socket"},
        {"the spawn failed", "",
         "Unable to spawn a new child process: Failed to execute child process",
         web + "Unable to spawn a new child process: Failed to execute child process"},
        {"another library's, with its domain", "GLib-GIO",
         "No GSettings schemas are installed on the system",
         other + "GLib-GIO: No GSettings schemas are installed on the system"},
        {"only the first line", "Gdk", "The program received an X error.\nThis probably...",
         other + "Gdk: The program received an X error."},
        {"a long one is cut", "", std::string(300, 'x'), other + std::string(200, 'x') + "..."},
        {"an empty one", "", "", other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fatal_error_line(c.domain, c.message), c.line);
    }
}

}  // namespace
}  // namespace vellomar::shell
