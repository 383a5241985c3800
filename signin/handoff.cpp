#include "signin/handoff.h"

#include <string>

#include "common/diagnostics.h"
#include "common/random.h"
#include "windows/navigation_policy.h"
#include "windows/window_factory.h"

namespace vellomar::signin {

namespace {

constexpr std::string_view handoff_path = "/desktop/handoff";
constexpr std::string_view state_key = "state";

}  // namespace

void start_browser_sign_in(const shell::AppHandle& app, const service::Service& service,
                           PendingSignIn& pending) {
    auto state = random_uuid_v4();
    if (!state) {
        log_line("could not start sign-in: no random state value available");
        return;
    }
    pending.replace(*state);

    const url::Url handoff = service.service_url(handoff_path, state_key, *state);
    // The failure line hides the state value: anyone who read it could complete a sign-in
    // into an account of their choosing.
    windows::open_in_browser(app, handoff);

    app->spawn([app] {
        if (auto window = app->get_window(windows::main_label)) {
            windows::navigate_window(window, windows::loader_url("waiting"));
        }
    });
}

}  // namespace vellomar::signin
