#include "windows/page_recovery.h"

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "windows/navigation_policy.h"
#include "windows/window_factory.h"

namespace vellomar::windows {

namespace {

using Clock = std::chrono::steady_clock;

// Three deaths of a window's web content within this time are a crash loop.
constexpr auto crash_loop_span = std::chrono::seconds(60);
constexpr std::size_t crash_loop_count = 3;

constexpr std::string_view view_key = "view";
constexpr std::string_view return_key = "return";

// Events the loader page listens for: the page it moved on to could not be shown, or the
// network came back.
constexpr std::string_view tell_offline = "window.dispatchEvent(new Event(\"offline\"))";
constexpr std::string_view tell_online = "window.dispatchEvent(new Event(\"online\"))";

// A loader page that probes or retries by itself: not one of the sign-in views, which wait
// for the user.
bool is_probing_loader(std::string_view address) {
    const auto parsed = url::parse(address);
    if (!parsed || parsed->scheme() != shell::local_scheme) {
        return false;
    }
    const auto view = url::query_value(*parsed, view_key);
    return !view || (*view != "waiting" && *view != "expired");
}

struct PageWatch {
    service::Service service;
    std::string label;
    url::Url start;
    std::string committed;
    std::optional<url::Url> last_service_page;
    std::deque<Clock::time_point> stops;
    PageClock now;
};

// Where a probing loader page goes once the service answers: its return address, or the
// window's first screen.
std::string loader_target(const PageWatch& watch, const url::Url& loader) {
    if (const auto back = url::query_value(loader, return_key)) {
        if (const auto parsed = url::parse(*back);
            parsed && watch.service.is_service_origin(*parsed)) {
            return parsed->href();
        }
    }
    return watch.start.href();
}

void content_stopped(PageWatch& watch, const shell::WindowHandle& window) {
    const auto now = watch.now();
    while (!watch.stops.empty() && now - watch.stops.front() >= crash_loop_span) {
        watch.stops.pop_front();
    }
    watch.stops.push_back(now);
    // The compose window's page holds only a draft, which its first screen starts afresh.
    const std::optional<url::Url> back =
        watch.label == compose_label ? std::nullopt : watch.last_service_page;
    const bool loop = watch.stops.size() >= crash_loop_count;
    (void)window->navigate(loader_url(loop ? "stopped" : "", back));
}

void load_failed(PageWatch& watch, const shell::WindowHandle& window, shell::WindowEvent& event) {
    const auto failed = url::parse(event.address());
    // The loader's own pages come from memory; should one fail, the engine's page says so.
    if (!failed || failed->scheme() == shell::local_scheme) {
        return;
    }
    event.handle();
    if (is_probing_loader(watch.committed)) {
        const auto loader = url::parse(watch.committed);
        if (loader && loader_target(watch, *loader) == failed->href()) {
            // The loader's own move failed: it shows its card and keeps its pauses.
            (void)window->eval(tell_offline);
            return;
        }
    }
    std::optional<url::Url> back;
    if (watch.service.is_service_origin(*failed)) {
        back = *failed;
    }
    (void)window->navigate(loader_url("offline", back));
}

// The loader moved on to a page that may not load (the first page itself, or a redirect of it):
// rather than its bare background, the offline card, which probes again after its pauses. A
// refusal that started the browser sign-in (or opened its settings) is the sign-in's to show:
// a card that probed again would start it again.
void refused(const PageWatch& watch, const shell::WindowHandle& window,
             const shell::WindowEvent& event) {
    if (!is_probing_loader(watch.committed)) {
        return;
    }
    if (const auto address = url::parse(event.address())) {
        const auto kind = decide_navigation(watch.service, *address).kind;
        if (kind == NavigationDecision::Kind::StartBrowserSignIn ||
            kind == NavigationDecision::Kind::OpenSignInSettings) {
            return;
        }
    }
    (void)window->eval(tell_offline);
}

}  // namespace

url::Url loader_url(std::string_view view, const std::optional<url::Url>& return_to) {
    url::Url page = loader_page();
    std::vector<url::QueryPair> pairs;
    if (!view.empty()) {
        pairs.push_back({std::string(view_key), std::string(view)});
    }
    if (return_to) {
        pairs.push_back({std::string(return_key), return_to->href()});
    }
    if (pairs.empty()) {
        return page;
    }
    return url::with_query(page, pairs);
}

void watch_page(const shell::WindowHandle& window, const service::Service& service,
                std::string_view start_path, PageClock now) {
    auto watch = std::make_shared<PageWatch>(PageWatch{service,
                                                       window->label(),
                                                       service.service_url(start_path),
                                                       {},
                                                       std::nullopt,
                                                       {},
                                                       std::move(now)});
    // The listener holds the window; windows live until the program ends.
    window->on_window_event([watch, window](shell::WindowEvent& event) {
        switch (event.kind()) {
            case shell::WindowEventKind::PageCommitted: {
                watch->committed = event.address();
                if (auto parsed = url::parse(event.address());
                    parsed && watch->service.is_service_origin(*parsed)) {
                    watch->last_service_page = std::move(*parsed);
                }
                break;
            }
            case shell::WindowEventKind::ContentStopped:
                content_stopped(*watch, window);
                break;
            case shell::WindowEventKind::LoadFailed:
                load_failed(*watch, window, event);
                break;
            case shell::WindowEventKind::NavigationRefused:
                refused(*watch, window, event);
                break;
            default:
                break;
        }
    });
}

void retry_offline_pages(const shell::AppHandle& app) {
    for (const auto& window : app->windows()) {
        const auto address = window->current_url();
        if (address && is_probing_loader(*address)) {
            (void)window->eval(tell_online);
        }
    }
}

}  // namespace vellomar::windows
