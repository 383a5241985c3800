#pragma once

#include <filesystem>
#include <string>

namespace vellomar::shell::launcher {

// Hands the launch (`argv`, the program first) to the running instance of the application
// `identifier` over the session bus and returns that instance's status. When no instance owns
// the name, or there is no session bus, or it stays silent for the bounded wait, replaces this
// process with `program`, with the same arguments and environment (after a silent bus, with
// the bus address set to one no connection is made to). Returns a status only when it does not
// replace the process: 1 when the hand-over fails, 126 or 127 when `program` cannot be run.
// Main thread, before any other thread exists.
int hand_over_or_start(char** argv, const std::string& identifier,
                       const std::filesystem::path& program);

}  // namespace vellomar::shell::launcher
