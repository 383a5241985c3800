#pragma once

#include "service/service.h"
#include "shell/shell.h"
#include "signin/pending_sign_in.h"

namespace vellomar::signin {

// Starts a sign-in in the user's browser: a fresh state value becomes the pending one, the
// service's handoff page opens in the browser with it, and a task switches the main window to
// the waiting view. `service` gives the handoff page, `pending` keeps the state value. Main
// thread, inside the navigation callback.
void start_browser_sign_in(const shell::AppHandle& app, const service::Service& service,
                           PendingSignIn& pending);

}  // namespace vellomar::signin
