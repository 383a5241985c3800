#pragma once

#include "shell/shell.h"

namespace vellomar::signin {

// Starts a sign-in in the user's browser: a fresh state value becomes the pending one, the
// service's handoff page opens in the browser with it, and a task switches the main window to
// the waiting view. Main thread, inside the navigation callback.
void start_browser_sign_in(const shell::AppHandle& app);

}  // namespace vellomar::signin
