#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "common/result.h"
#include "service/service.h"
#include "shell/shell.h"
#include "store/settings.h"
#include "url/url.h"

// The application's two windows and every operation the program performs on a window as a
// whole. Operations report nothing to their callers except build_window, and may be called from
// any thread (the shell carries the requests out on the main thread in order); build_window and
// toggle_compose_window run on the main thread.

namespace vellomar::windows {

inline constexpr std::string_view main_label = "main";
inline constexpr std::string_view compose_label = "compose";
inline constexpr std::string_view main_start_path = "/app/inbox";
inline constexpr std::string_view compose_start_path = "/app/compose";

// Starts the browser sign-in handoff; the sign-in part of the program provides it.
using BrowserSignInStarter = std::function<void(const shell::AppHandle&)>;

// Answers the permission requests of the pages in the window with the label; the permissions
// part of the program provides it. Without one every request is refused.
using PermissionHook = std::function<void(const shell::AppHandle&, std::string_view label,
                                          const shell::PermissionRequest&, shell::PermissionReply)>;

// What the permissions part of the program gives every window: the answer to a page's
// request, and what a page reads of a permission before it asks. Without them every request
// is refused and every query reads denied.
struct PagePermissions {
    PermissionHook on_request;
    shell::PermissionStateHandler on_query;
};

using FactoryClock = std::function<std::chrono::steady_clock::time_point()>;

// A sign-in that no user gesture started waits this long after the one before.
inline constexpr auto unprompted_sign_in_pause = std::chrono::seconds(10);

// Creates the windows and carries out what their navigation policy decides. It is made once
// when the program is wired, with the service the windows load and the handoff that a
// provider sign-in request starts, and copied into every callback that creates or navigates a
// window.
class WindowFactory {
public:
    // `permissions` answers the pages' permission requests and queries; `now` tells the time
    // for the pause between sign-ins without a gesture (tests give their own); `settings` keep
    // the main window's zoom (in memory only unless the wiring gives the settings file's).
    WindowFactory(service::Service service, BrowserSignInStarter start_browser_sign_in,
                  PagePermissions permissions = {},
                  FactoryClock now = std::chrono::steady_clock::now,
                  std::shared_ptr<store::Settings> settings = std::make_shared<store::Settings>());

    const service::Service& service() const { return m_service; }

    // The remembered choices, shared by every copy. Main thread.
    store::Settings& settings() const { return *m_settings; }

    // Creates one window whose web view starts on the loader page, with the bootstrap object
    // for `start_path`, the navigation policy and hide-on-close. Fails with the shell's error
    // (for example a label already in use). `initial` says whether it appears at once.
    Result<shell::WindowHandle> build_window(
        const shell::AppHandle& app, std::string_view label, std::string_view start_path,
        shell::InitialState initial = shell::InitialState::Shown) const;

    // Loads a service path in the main window, if it exists.
    void navigate_main_window(const shell::AppHandle& app, std::string_view path) const;

    // Opens the compose window, brings it forward, or hides it when it is visible and focused.
    void toggle_compose_window(const shell::AppHandle& app) const;

    // The navigation callback of every window: link clicks for the system first, then
    // decide_navigation; carries the decision out and answers true when the navigation may
    // proceed. Nothing goes to the system for a navigation the user did not start, and a
    // sign-in without a gesture starts only unprompted_sign_in_pause after the last one.
    bool handle_navigation(const shell::AppHandle& app,
                           const shell::NavigationAction& action) const;

    // The new-window callback of every window.
    shell::NewWindowResponse handle_new_window(const shell::AppHandle& app,
                                               const shell::NavigationAction& action) const;

private:
    struct SignInPace;

    service::Service m_service;
    BrowserSignInStarter m_start_browser_sign_in;
    PagePermissions m_permissions;
    std::shared_ptr<store::Settings> m_settings;
    // Shared by every copy: the callbacks of all windows count against the same pause.
    std::shared_ptr<SignInPace> m_sign_in_pace;
};

// The window-event listener of every window: a close request hides the window instead.
void hide_on_close(const shell::WindowHandle& window, shell::WindowEvent& event);

// Un-minimises, shows and focuses the window; each step is tried, failures are ignored.
void bring_to_front(const shell::WindowHandle& window);

// Brings the window to the front, or hides it when it is visible and focused; a question
// that fails counts as "no". Main thread.
void toggle_window(const shell::WindowHandle& window);

// Brings the main window to the front, if it exists; never creates it.
void show_main_window(const shell::AppHandle& app);

// Loads the address in the window (logging a failure), then brings the window to the front.
void navigate_window(const shell::WindowHandle& window, const url::Url& url);

// The loader page's address for a view ("waiting", "expired").
url::Url loader_url(std::string_view view);

// The loader page without a query: every window's initial address.
url::Url loader_page();

}  // namespace vellomar::windows
