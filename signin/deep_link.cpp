/*
 * Turns links opened through the application's scheme into steps of the main window. The installed
 * handler passes each URL to complete_sign_in, which filters by scheme, window and host before it
 * looks at the state. PendingSignIn then settles the outcome: a match loads the verify page, a
 * repeat only raises the window, and the rest end in the expired view with a logged reason.
 */
#include "signin/deep_link.h"

#include "common/diagnostics.h"
#include "windows/navigation_policy.h"
#include "windows/window_factory.h"

namespace vellomar::signin {

namespace {

constexpr std::string_view link_host = "auth";
constexpr std::string_view verify_path = "/desktop/verify";

// The link's values (its state and token) stay out of the line: the reason says enough.
void log_ignored(std::string_view why) {
    std::string line = "ignored ";
    line.append(windows::app_link_scheme);
    line.append(": link: ");
    line.append(why);
    log_line(line);
}

}  // namespace

void complete_sign_in(const shell::AppHandle& app, const url::Url& url,
                      const service::Service& service, PendingSignIn& pending) {
    if (url.scheme() != windows::app_link_scheme) {
        return;
    }
    // Looked up before the state is compared, so a link that arrives without a main window leaves
    // the pending state in place and can be opened again.
    const auto window = app->get_window(windows::main_label);
    if (!window) {
        log_ignored("the main window is not open");
        return;
    }
    if (!url.has_host() || url.hostname() != link_host) {
        windows::bring_to_front(window);
        return;
    }
    // A link without token_hash is never given to take(), so it cannot use up the pending state
    // even when its state matches.
    const auto token_hash = query_value(url, "token_hash");
    const auto state = query_value(url, "state");
    if (!state) {
        log_ignored("it has no state");
        windows::navigate_window(window, windows::loader_url("expired"));
        return;
    }
    // The link that completed a moment ago, opened again: the verify page it started must
    // run to its end, so the window only comes forward.
    const auto match = token_hash
                           ? pending.take(*state)
                           : (pending.just_completed(*state) ? PendingSignIn::Match::JustCompleted
                                                             : PendingSignIn::Match::None);
    switch (match) {
        case PendingSignIn::Match::Taken:
            // Taken comes only from take(), which runs only when token_hash has a value, so the
            // dereference holds.
            windows::navigate_window(window,
                                     service.service_url(verify_path, "token_hash", *token_hash));
            return;
        case PendingSignIn::Match::JustCompleted:
            windows::bring_to_front(window);
            return;
        case PendingSignIn::Match::None:
            break;
    }
    // These branches choose only the log line. is_pending() locks anew after take(), so a handoff
    // started in between can change the reason but not the outcome.
    if (!token_hash) {
        log_ignored("it has no token_hash");
    } else if (pending.is_pending()) {
        log_ignored("its state is not the pending sign-in's");
    } else {
        log_ignored("no sign-in is pending");
    }
    windows::navigate_window(window, windows::loader_url("expired"));
}

void install_deep_link_handler(const shell::AppHandle& app, service::Service service,
                               std::shared_ptr<PendingSignIn> pending) {
    // The handler outlives this call, so it keeps its own service and a share of the pending state
    // instead of references.
    app->deep_links().on_open_url([app, service = std::move(service), pending = std::move(pending)](
                                      const std::vector<url::Url>& urls) {
        for (const auto& url : urls) {
            complete_sign_in(app, url, service, *pending);
        }
    });
}

}  // namespace vellomar::signin
