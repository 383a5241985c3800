#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "shell/shell.h"

namespace vellomar::app {

// Assembles the shell on `backend`, builds it and runs the event loop; returns the exit
// status. A failed build writes "error while building Vellomar" and its error, and returns 1.
// Main thread.
int run(std::unique_ptr<shell::Backend> backend);

// The set-up hook: creates the main window, installs the deep-link handler and registers the
// Quick Compose shortcut. Main thread, once, when the event loop is ready.
Result<void> setup_application(const shell::AppHandle& app);

// A second launch handed over its arguments: brings the main window to the front.
void on_second_instance(const shell::AppHandle& app, const std::vector<std::string>& args,
                        const std::string& cwd);

// The reopen event shows the main window; every other event is the shell's.
void on_run_event(const shell::AppHandle& app, shell::RunEvent event);

}  // namespace vellomar::app
