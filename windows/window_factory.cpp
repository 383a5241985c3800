/*
 * Builds the windows and decides what becomes of the navigations their pages attempt. build_window
 * fills a config whose callbacks carry a copy of the factory, has the shell create the window,
 * then attaches the close listener and the page recovery. From then on handle_navigation and
 * handle_new_window receive what the pages try, and either let it proceed or refuse it, in some
 * cases handing the address to the browser or starting a sign-in instead. Copies of the factory
 * share the settings and the sign-in pace through pointers, so a sign-in started from one window
 * counts in the other.
 */
#include "windows/window_factory.h"

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "common/diagnostics.h"
#include "common/main_thread.h"
#include "common/translate.h"
#include "windows/navigation_policy.h"
#include "windows/page_recovery.h"
#include "windows/zoom.h"

namespace vellomar::windows {

namespace {

constexpr shell::Size main_size{1280, 840};
constexpr shell::Size main_min_size{820, 600};
constexpr shell::Size compose_size{480, 680};
constexpr shell::Size compose_min_size{380, 480};

// Hands an address to the system only for a navigation the user started; pages and their
// frames may not start other applications or open browser tabs on their own.
void open_if_user_started(const shell::AppHandle& app, const shell::NavigationAction& action,
                          const url::Url& url) {
    if (!action.user_gesture) {
        // Logs the scheme alone, which keeps the rest of the address, such as its query, out of
        // the log.
        log_line("refused to open " + std::string(url.scheme()) + ": not started by the user");
        return;
    }
    open_in_browser(app, url);
}

// The address is a constant of the program, so a parse failure is a programming error and ends in
// fatal. The return reads the value unchecked and relies on fatal not coming back.
url::Url local_root_url() {
    auto root = url::parse(shell::local_root);
    if (!root) {
        fatal("local origin is valid: " + root.error().message);
    }
    return std::move(*root);
}

}  // namespace

url::Url loader_page() {
    const url::Url root = local_root_url();
    auto index = url::parse("index.html", &root);
    if (!index) {
        fatal("index path is valid: " + index.error().message);
    }
    return std::move(*index);
}

url::Url loader_url(std::string_view view) {
    return service::with_query_pair(loader_page(), "view", view);
}

// When the last sign-in started. Any page allowed in a window (a foreign site, a frame in a
// service page) may start one from a script; without the pause it could open the browser in
// a loop and replace the pending state each time.
struct WindowFactory::SignInPace {
    FactoryClock now;
    std::mutex mutex;
    // Empty until the first sign-in, which therefore passes even without a gesture.
    std::optional<std::chrono::steady_clock::time_point> last_start;

    // Records a start now, unless it came without a gesture within the pause of the last.
    bool may_start(bool user_gesture) {
        // Read before the lock is taken, so a clock supplied by the caller never runs while the
        // mutex is held.
        const auto at = now();
        std::scoped_lock lock(mutex);
        // After a start at 0 s, an attempt without a gesture at 4 s is refused and one at 10 s
        // passes, since the comparison is strict. A refusal leaves last_start alone, so repeated
        // attempts do not lengthen the wait.
        if (!user_gesture && last_start && at - *last_start < unprompted_sign_in_pause) {
            return false;
        }
        // Starts with a gesture are recorded too: a script that tries 3 s after the user's own
        // sign-in is refused.
        last_start = at;
        return true;
    }
};

// `settings` must not be null: build_window and settings() dereference it without a check.
WindowFactory::WindowFactory(service::Service service, BrowserSignInStarter start_browser_sign_in,
                             PagePermissions permissions, FactoryClock now,
                             std::shared_ptr<store::Settings> settings)
    : m_service(std::move(service))
    , m_start_browser_sign_in(std::move(start_browser_sign_in))
    , m_permissions(std::move(permissions))
    , m_settings(std::move(settings))
    , m_sign_in_pace(std::make_shared<SignInPace>()) {
    m_sign_in_pace->now = std::move(now);
}

Result<shell::WindowHandle> WindowFactory::build_window(const shell::AppHandle& app,
                                                        std::string_view label,
                                                        std::string_view start_path,
                                                        shell::InitialState initial) const {
    assert_main_thread();
    shell::WindowConfig config;
    config.label = std::string(label);
    config.initial_state = initial;
    config.url = loader_page();
    config.title = "Vellomar";
    config.init_scripts.push_back(m_service.bootstrap_script(start_path));
    // The callbacks hold copies, not `this`, because they run long after this call and may outlive
    // the factory object it was made on.
    config.on_new_window = [app, factory = *this](const shell::NavigationAction& action) {
        return factory.handle_new_window(app, action);
    };
    config.on_navigation = [app, factory = *this](const shell::NavigationAction& action) {
        return factory.handle_navigation(app, action);
    };
    // Wrapped only when a hook exists: the lambda would look like a handler to the shell, and
    // calling an empty std::function throws. The label is copied into a string because the view
    // may not outlive this call.
    if (m_permissions.on_request) {
        config.on_permission = [app, hook = m_permissions.on_request, label = std::string(label)](
                                   const shell::PermissionRequest& request,
                                   shell::PermissionReply reply) {
            hook(app, label, request, std::move(reply));
        };
    }
    config.on_permission_state = m_permissions.on_query;
    if (label == compose_label) {
        config.title = tr("New post");
        config.size = compose_size;
        config.min_size = compose_min_size;
        config.always_on_top = true;
        // Asked for from a key or a second launch while the program runs: the window comes
        // up at once, and its page follows.
        config.show_before_loading = true;
    } else {
        config.size = main_size;
        config.min_size = main_min_size;
    }
    config.centered = true;
    config.zoom = initial_zoom(*m_settings, label);
    config.caret_browsing = m_settings->caret_browsing();

    // The config is moved away here, so everything that belongs in it must be set above this line.
    auto window = app->create_window(std::move(config));
    if (!window) {
        return Unexpected{window.error()};
    }
    // The listener holds its own handle; windows live until the program ends.
    (*window)->on_window_event(
        [handle = *window](shell::WindowEvent& event) { hide_on_close(handle, event); });
    // The probe holds the application weakly, so it does not keep it alive; once the application
    // is gone the answer is Unknown.
    watch_page(*window, m_service, start_path, [weak = std::weak_ptr<shell::Application>(app)] {
        const auto held = weak.lock();
        return held ? held->connectivity() : shell::Connectivity::Unknown;
    });
    return window;
}

void hide_on_close(const shell::WindowHandle& window, shell::WindowEvent& event) {
    if (event.kind() != shell::WindowEventKind::CloseRequested) {
        return;
    }
    // Cancelled before hiding, whose failure is ignored: a window that could not be hidden stays
    // open rather than closing.
    event.prevent_close();
    (void)window->hide();
}

void toggle_window(const shell::WindowHandle& window) {
    const auto visible = window->is_visible();
    if (!visible || !*visible) {
        bring_to_front(window);
        return;
    }
    // Visible but without focus usually means behind another window, so the toggle raises it; only
    // a second toggle, with the focus there, hides it.
    const auto focused = window->is_focused();
    if (!focused || !*focused) {
        bring_to_front(window);
        return;
    }
    (void)window->hide();
}

void bring_to_front(const shell::WindowHandle& window) {
    (void)window->unminimize();
    (void)window->show();
    (void)window->set_focus();
}

void show_main_window(const shell::AppHandle& app) {
    if (auto window = app->get_window(main_label)) {
        bring_to_front(window);
    }
}

void navigate_window(const shell::WindowHandle& window, const url::Url& url) {
    if (auto result = window->navigate(url); !result) {
        log_line("navigation failed: " + result.error().message);
    }
    // Runs after a failed navigation as well, so the user's request still brings up the window
    // with whatever it shows.
    bring_to_front(window);
}

void WindowFactory::navigate_main_window(const shell::AppHandle& app, std::string_view path) const {
    if (auto window = app->get_window(main_label)) {
        navigate_window(window, m_service.service_url(path));
    }
}

void WindowFactory::toggle_compose_window(const shell::AppHandle& app) const {
    assert_main_thread();
    // Closing only hides the window, so after the first call it is normally found here and keeps
    // its page; building is for the first use, or after a failed attempt.
    if (auto window = app->get_window(compose_label)) {
        toggle_window(window);
        return;
    }
    auto created = build_window(app, compose_label, compose_start_path);
    if (!created) {
        log_line("could not open quick compose: " + created.error().message);
        return;
    }
    bring_to_front(*created);
}

bool WindowFactory::handle_navigation(const shell::AppHandle& app,
                                      const shell::NavigationAction& action) const {
    // The window's recovery says so and shows the card for the address that redirected.
    if (is_refused_redirect(action)) {
        return false;
    }
    if (!may_open_local_page(action)) {
        log_line("refused to open " + std::string(shell::local_scheme) +
                 ": not asked for by the program");
        return false;
    }
    // A link click for the system is settled before the service's policy is asked. It shares the
    // OpenInBrowser case below, so it needs a user gesture like the others.
    const NavigationDecision decision = is_external_link_click(action)
                                            ? NavigationDecision::open_in_browser(action.url)
                                            : decide_navigation(m_service, action.url);
    switch (decision.kind) {
        case NavigationDecision::Kind::Allow:
            return true;
        case NavigationDecision::Kind::OpenInBrowser:
            open_if_user_started(app, action, *decision.url);
            return false;
        case NavigationDecision::Kind::StartBrowserSignIn:
            // Checked before the starter is called, so a refused attempt leaves a sign-in already
            // under way untouched.
            if (!m_sign_in_pace->may_start(action.user_gesture)) {
                log_line(
                    "refused to start a sign-in: not started by the user, and one started "
                    "less than 10 s ago");
                return false;
            }
            m_start_browser_sign_in(app);
            return false;
        case NavigationDecision::Kind::OpenSignInSettings:
            open_in_browser(app, m_service.service_url(sign_in_settings_path));
            return false;
    }
    // Reached only when no case matched; the navigation is then refused.
    return false;
}

shell::NewWindowResponse WindowFactory::handle_new_window(
    const shell::AppHandle& app, const shell::NavigationAction& action) const {
    if (is_external_link_click(action)) {
        // Denied even when the browser takes the address: the page gets no window of its own in
        // either case.
        open_if_user_started(app, action, action.url);
        return shell::NewWindowResponse::Deny;
    }
    return refuse_new_window(app, action.url);
}

}  // namespace vellomar::windows
