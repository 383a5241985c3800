#include "windows/navigation_policy.h"

#include <algorithm>
#include <string>

#include "common/diagnostics.h"
#include "url/redact.h"

namespace vellomar::windows {

namespace {

constexpr std::string_view authorize_path_suffix = "/auth/v1/authorize";
constexpr std::string_view provider_key = "provider";
constexpr std::string_view provider_value = "google";
constexpr std::string_view linking_path_marker = "/identities/";
constexpr std::string_view redirect_key = "redirect_to";
constexpr std::string_view linking_key = "link";

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& set, std::string_view value) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

std::vector<url::QueryPair> query_pairs(const url::Url& url) {
    const auto query = url.query();
    return query ? url::form_urlencoded_parse(*query) : std::vector<url::QueryPair>{};
}

bool is_provider_host(const url::Url& url) {
    if (!url.has_host()) {
        return false;
    }
    std::string_view host = url.hostname();
    // "accounts.google.com." names the same host in DNS, and the engine keeps the dot.
    if (host.size() > 1 && host.back() == '.') {
        host.remove_suffix(1);
    }
    return contains(provider_sign_in_hosts, host);
}

bool is_sign_in_request(const url::Url& url, const std::vector<url::QueryPair>& pairs) {
    const std::string_view path = url.pathname();
    if (path.size() < authorize_path_suffix.size() || !path.ends_with(authorize_path_suffix)) {
        return false;
    }
    return std::any_of(pairs.begin(), pairs.end(), [](const url::QueryPair& pair) {
        return pair.name == provider_key && pair.value == provider_value;
    });
}

bool is_linking_request(const url::Url& url, const std::vector<url::QueryPair>& pairs) {
    if (url.pathname().find(linking_path_marker) != std::string_view::npos) {
        return true;
    }
    return std::any_of(pairs.begin(), pairs.end(), [](const url::QueryPair& pair) {
        return pair.name == redirect_key && redirect_asks_to_link(pair.value);
    });
}

}  // namespace

bool redirect_asks_to_link(std::string_view redirect) {
    // The query runs from the first "?" to the fragment; a "?" in the fragment starts none.
    redirect = redirect.substr(0, redirect.find('#'));
    const std::size_t question = redirect.find('?');
    if (question == std::string_view::npos) {
        return false;
    }
    const auto pairs = url::form_urlencoded_parse(redirect.substr(question + 1));
    return std::any_of(pairs.begin(), pairs.end(),
                       [](const url::QueryPair& pair) { return pair.name == linking_key; });
}

NavigationDecision decide_navigation(const service::Service& service, const url::Url& url) {
    // 1. The local origin's scheme, whatever the host and path.
    if (url.scheme() == shell::local_scheme) {
        return NavigationDecision::allow();
    }
    // 2. The host the shell would serve the local pages under on an http origin.
    if (url.has_host() && url.hostname() == shell::local_http_host) {
        return NavigationDecision::allow();
    }
    // 3. The service itself, its authorize endpoint included.
    if (service.is_service_origin(url)) {
        return NavigationDecision::allow();
    }
    // 4. A provider sign-in request on another origin: linking goes to the service's sign-in
    // settings in the browser, everything else to the browser sign-in handoff.
    const auto pairs = query_pairs(url);
    if (is_sign_in_request(url, pairs)) {
        if (is_linking_request(url, pairs)) {
            return NavigationDecision::open_sign_in_settings();
        }
        return NavigationDecision::start_browser_sign_in();
    }
    // 5 and 6. Web and in-page schemes stay, except on the provider's sign-in hosts.
    if (contains(in_app_schemes, url.scheme()) && !is_provider_host(url)) {
        return NavigationDecision::allow();
    }
    // 7. Everything else belongs to the system.
    return NavigationDecision::open_in_browser(url);
}

shell::NewWindowResponse refuse_new_window(const shell::AppHandle& app, const url::Url& url) {
    open_in_browser(app, url);
    return shell::NewWindowResponse::Deny;
}

void open_in_browser(const shell::AppHandle& app, const url::Url& url) {
    if (auto result = app->opener().open_url(url.href()); !result) {
        log_line("could not open " + url::redacted(url) + ": " + result.error().message);
    }
}

bool is_external_link_click(const shell::NavigationAction& action) {
    if (action.type != shell::NavigationType::LinkClicked ||
        action.button != shell::MouseButton::Primary) {
        return false;
    }
    const std::string_view scheme = action.url.scheme();
    if (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "tel") {
        return false;
    }
    if (action.modifiers.ctrl || action.modifiers.shift) {
        return true;
    }
    return action.new_window && action.target_frame == "_blank" && !action.modifiers.meta &&
           !action.modifiers.alt;
}

bool may_open_local_page(const shell::NavigationAction& action) {
    if (action.url.scheme() != shell::local_scheme) {
        return true;
    }
    if (action.by_program && !action.redirect) {
        return true;
    }
    const auto source = url::parse(action.source);
    return source && source->scheme() == shell::local_scheme;
}

bool is_refused_redirect(const shell::NavigationAction& action) {
    const std::string_view scheme = action.url.scheme();
    return action.redirect && scheme != "http" && scheme != "https";
}

}  // namespace vellomar::windows
