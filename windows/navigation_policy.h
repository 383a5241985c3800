#pragma once

#include <array>
#include <functional>
#include <string_view>

#include "shell/shell.h"
#include "url/url.h"

// What every web view may load, and what goes to the system instead. The callbacks run on the
// main thread, before the engine loads anything.

namespace vellomar::windows {

// The outside identity provider's account sign-in hosts; they never load inside a window.
inline constexpr std::array<std::string_view, 2> provider_sign_in_hosts = {
    "accounts.google.com",
    "accounts.youtube.com",
};

// The only schemes the last rule lets load inside a window.
inline constexpr std::array<std::string_view, 6> in_app_schemes = {
    "http", "https", "about", "data", "blob", "javascript",
};

// Hooks the policy calls into other parts of the program, registered as shared state before
// the build. `start_sign_in` starts the browser sign-in handoff.
struct NavigationHooks {
    std::function<void(const shell::AppHandle&)> start_sign_in;
};

// Decides one navigation: true lets it proceed. Sends provider sign-in requests to the
// handoff, linking requests to the service's sign-in settings in the browser, and other
// schemes or the provider's sign-in hosts to the system, but only when the user started the
// navigation.
bool decide_navigation(const shell::AppHandle& app, const shell::NavigationAction& action);

// Answers a page's request for a new window: its address goes to the system; no window opens.
shell::NewWindowResponse refuse_new_window(const shell::AppHandle& app, const url::Url& url,
                                           const shell::WindowFeatures& features);

// Hands the address to the system's default handler; a failure is logged, never returned.
void open_in_browser(const shell::AppHandle& app, const url::Url& url);

// The same, naming the address as `shown_as` in the failure line (for addresses that carry a
// secret).
void open_in_browser(const shell::AppHandle& app, const url::Url& url, std::string_view shown_as);

// True for a click the system should open instead of the page: a primary click without
// Super or Alt on a link whose target is "_blank", or a Ctrl- or Shift-click on any link,
// to an http, https, mailto or tel address.
bool is_external_link_click(const shell::NavigationAction& action);

// The navigation callback every window gets: link clicks for the system first, then the
// policy.
bool handle_navigation(const shell::AppHandle& app, const shell::NavigationAction& action);

// The new-window callback every window gets.
shell::NewWindowResponse handle_new_window(const shell::AppHandle& app,
                                           const shell::NavigationAction& action,
                                           const shell::WindowFeatures& features);

}  // namespace vellomar::windows
