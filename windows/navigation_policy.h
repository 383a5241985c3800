#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "service/service.h"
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

// The application's own scheme: sign-in links come back to the program through it.
inline constexpr std::string_view app_link_scheme = "vellomar";

// The only schemes the last rule lets load inside a window.
inline constexpr std::array<std::string_view, 6> in_app_schemes = {
    "http", "https", "about", "data", "blob", "javascript",
};

// What a window does with one navigation. Every kind but Allow cancels the navigation, and
// the page stays as it was.
struct NavigationDecision {
    enum class Kind {
        Allow,
        // The address goes to the system's default handler.
        OpenInBrowser,
        // The browser sign-in handoff starts; the address itself is dropped.
        StartBrowserSignIn,
        // The service's sign-in settings page opens in the browser.
        OpenSignInSettings,
    };

    Kind kind = Kind::Allow;
    // The address for OpenInBrowser; none for the other kinds.
    std::optional<url::Url> url;

    static NavigationDecision allow() { return {}; }

    static NavigationDecision open_in_browser(url::Url url) {
        return {Kind::OpenInBrowser, std::move(url)};
    }

    static NavigationDecision start_browser_sign_in() { return {Kind::StartBrowserSignIn, {}}; }

    static NavigationDecision open_sign_in_settings() { return {Kind::OpenSignInSettings, {}}; }

    friend bool operator==(const NavigationDecision&, const NavigationDecision&) = default;
};

// Whether a sign-in request's "redirect_to" value (already decoded) asks to link an identity:
// the address it names has a query pair with the name "link". Only the query counts, not the
// path or the fragment, and only a pair's whole name.
bool redirect_asks_to_link(std::string_view redirect);

// The path of the service page that a linking request opens in the browser.
inline constexpr std::string_view sign_in_settings_path = "/app/settings/sign-in";

// Decides one navigation to `url` against the service at `service`: the local pages, the
// service and ordinary web pages load; a provider sign-in request starts the handoff, a
// linking request opens the service's sign-in settings, and other schemes or the provider's
// sign-in hosts go to the system. A pure function; the window factory carries the decision
// out.
NavigationDecision decide_navigation(const service::Service& service, const url::Url& url);

// Answers a page's request for a new window: its address goes to the system; no window opens,
// whatever window features the page asked for.
shell::NewWindowResponse refuse_new_window(const shell::AppHandle& app, const url::Url& url);

// Hands the address to the system's default handler; a failure is logged, never returned,
// with the address redacted (url::redacted).
void open_in_browser(const shell::AppHandle& app, const url::Url& url);

// True for a click the system should open instead of the page: a primary click without
// Super or Alt on a link whose target is "_blank", or a Ctrl- or Shift-click on any link,
// to an http, https, mailto or tel address.
bool is_external_link_click(const shell::NavigationAction& action);

// The local pages (the loader and its cards) are the program's own: only the program itself,
// or a local page, may take a window there. A page of any web origin may not.
bool may_open_local_page(const shell::NavigationAction& action);

// A redirect may take a load only to an http or https address; any other scheme (data, file,
// the local scheme, the application's own scheme...) is refused, and nothing goes to the
// system for it.
bool is_refused_redirect(const shell::NavigationAction& action);

}  // namespace vellomar::windows
