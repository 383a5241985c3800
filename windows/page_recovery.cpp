#include "windows/page_recovery.h"

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "common/diagnostics.h"
#include "windows/navigation_policy.h"
#include "windows/retry_backoff.h"
#include "windows/window_factory.h"

namespace vellomar::windows {

namespace {

using Clock = std::chrono::steady_clock;

// Three deaths of a window's web content within this time are a crash loop.
constexpr auto crash_loop_span = std::chrono::seconds(60);
constexpr std::size_t crash_loop_count = 3;

constexpr std::string_view view_key = "view";
constexpr std::string_view return_key = "return";
constexpr std::string_view wait_key = "wait";
constexpr std::string_view host_key = "host";
// The service path the loader fetches to learn whether the service is there.
constexpr std::string_view probe_path = "/robots.txt";

constexpr std::string_view tell_online = "window.dispatchEvent(new Event(\"online\"))";

// What the network monitor says, for the loader's cards: with full connectivity a service
// that does not answer is "unreachable", not "offline".
std::string tell_network(shell::Connectivity connectivity) {
    const bool full = connectivity == shell::Connectivity::Full;
    return std::string("window.__VELLOMAR_NETWORK__ = \"") + (full ? "full" : "other") +
           "\"; window.dispatchEvent(new Event(\"vellomarnetwork\"))";
}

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
    ConnectivityProbe connectivity;
    PageClock now;
    std::string committed;
    std::optional<url::Url> last_service_page;
    std::deque<Clock::time_point> stops;
    RetryBackoff backoff;
    // The loader's probe was answered with an error; its move to the service is held.
    bool probe_refused = false;
    // The refused certificate last named on stderr: the automatic retries of one episode say
    // it once, until a page of the service loads or the reason changes.
    std::string insecure_said;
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

std::string failure_view(const PageWatch& watch) {
    return watch.connectivity && watch.connectivity() == shell::Connectivity::Full ? "unreachable"
                                                                                   : "offline";
}

// The address failed: a card for it that tries again after the window's next pause. A loader
// still showing is replaced in place, so no card stays behind in the back history.
void show_failure(PageWatch& watch, const shell::WindowHandle& window, const url::Url& failed,
                  std::string_view view, std::string_view host = {}) {
    const auto wait = watch.backoff.failed(failed.href());
    std::optional<url::Url> back;
    if (watch.service.is_service_origin(failed)) {
        back = failed;
    }
    const url::Url card = loader_url(view, back, wait, host);
    if (is_probing_loader(watch.committed)) {
        (void)window->eval("location.replace(" + service::string_literal(card.href()) + ")");
        return;
    }
    (void)window->navigate(card);
}

void load_failed(PageWatch& watch, const shell::WindowHandle& window, shell::WindowEvent& event) {
    const auto failed = url::parse(event.address());
    // The loader's own pages come from memory; should one fail, the engine's page says so.
    if (!failed || failed->scheme() == shell::local_scheme) {
        return;
    }
    event.handle();
    if (const auto& certificate = event.certificate()) {
        const std::string host(failed->hostname());
        std::string said = "refused an insecure connection to " + host + ": " +
                           certificate_problems_in_words(*certificate);
        if (said != watch.insecure_said) {
            log_line(said);
            watch.insecure_said = std::move(said);
        }
        // A loader's probe refused: the card is for the page the loader is on its way to.
        url::Url address = *failed;
        if (is_probing_loader(watch.committed)) {
            if (const auto loader = url::parse(watch.committed)) {
                if (auto target = url::parse(loader_target(watch, *loader))) {
                    address = std::move(*target);
                }
            }
        }
        show_failure(watch, window, address, "insecure", host);
        return;
    }
    show_failure(watch, window, *failed, failure_view(watch));
}

// The service's front end answered for an application that is down: a card that retries,
// rather than the front end's error page.
void response_received(PageWatch& watch, const shell::WindowHandle& window,
                       shell::WindowEvent& event) {
    const auto answered = url::parse(event.address());
    if (!answered || !watch.service.is_service_origin(*answered)) {
        return;
    }
    // Only a page or redirect of the service proves it is there: a loader whose probe got an
    // error stays, and its card waits for the window's pause.
    if (is_probing_loader(watch.committed) && answered->pathname() == probe_path) {
        if (!is_answer_of_a_working_service(event.status())) {
            event.handle();
            watch.probe_refused = true;
        }
        return;
    }
    if (!is_unavailable_status(event.status())) {
        return;
    }
    event.handle();
    show_failure(watch, window, *answered, "unreachable");
}

// A load redirected to a scheme no window shows fails for the address that redirected. The
// loader moving on to a page that may not load (the first page itself) shows the offline
// card too, rather than its bare background. A refusal that started the browser sign-in (or
// opened its settings) is the sign-in's to show: a card that probed again would start it again.
void refused(PageWatch& watch, const shell::WindowHandle& window, const shell::WindowEvent& event) {
    if (const auto address = url::parse(event.address())) {
        const auto kind = decide_navigation(watch.service, *address).kind;
        if (kind == NavigationDecision::Kind::StartBrowserSignIn ||
            kind == NavigationDecision::Kind::OpenSignInSettings) {
            return;
        }
    }
    if (const auto origin = url::parse(event.redirected_from());
        origin && origin->scheme() != shell::local_scheme) {
        if (const auto target = url::parse(event.address());
            target && target->scheme() != "http" && target->scheme() != "https") {
            log_line("refused a redirect to a " + std::string(target->scheme()) + ": address");
        }
        show_failure(watch, window, *origin, "offline");
        return;
    }
    if (!is_probing_loader(watch.committed)) {
        return;
    }
    if (const auto loader = url::parse(watch.committed)) {
        if (const auto target = url::parse(loader_target(watch, *loader))) {
            show_failure(watch, window, *target,
                         std::exchange(watch.probe_refused, false) ? "unreachable" : "offline");
        }
    }
}

void committed(PageWatch& watch, const shell::WindowHandle& window, std::string_view address) {
    watch.committed = std::string(address);
    watch.probe_refused = false;
    auto parsed = url::parse(address);
    if (parsed && watch.service.is_service_origin(*parsed)) {
        watch.last_service_page = std::move(*parsed);
    } else if (is_probing_loader(address) && watch.connectivity) {
        if (const auto connectivity = watch.connectivity();
            connectivity != shell::Connectivity::Unknown) {
            (void)window->eval(tell_network(connectivity));
        }
    }
}

void page_loaded(PageWatch& watch, std::string_view address) {
    if (const auto parsed = url::parse(address);
        parsed && watch.service.is_service_origin(*parsed)) {
        watch.backoff.succeeded();
        watch.insecure_said.clear();
    }
}

// The loader's view and the page to return to, each only when there is one.
std::vector<url::QueryPair> view_pairs(std::string_view view,
                                       const std::optional<url::Url>& return_to) {
    std::vector<url::QueryPair> pairs;
    if (!view.empty()) {
        pairs.push_back({std::string(view_key), std::string(view)});
    }
    if (return_to) {
        pairs.push_back({std::string(return_key), return_to->href()});
    }
    return pairs;
}

}  // namespace

url::Url loader_url(std::string_view view, const std::optional<url::Url>& return_to) {
    url::Url page = loader_page();
    const auto pairs = view_pairs(view, return_to);
    if (pairs.empty()) {
        return page;
    }
    return url::with_query(page, pairs);
}

url::Url loader_url(std::string_view view, const std::optional<url::Url>& return_to,
                    std::chrono::milliseconds wait, std::string_view host) {
    url::Url page = loader_page();
    auto pairs = view_pairs(view, return_to);
    pairs.push_back({std::string(wait_key), std::to_string(wait.count())});
    if (!host.empty()) {
        pairs.push_back({std::string(host_key), std::string(host)});
    }
    return url::with_query(page, pairs);
}

void watch_page(const shell::WindowHandle& window, const service::Service& service,
                std::string_view start_path, ConnectivityProbe connectivity, PageClock now) {
    auto watch = std::make_shared<PageWatch>(PageWatch{service,
                                                       window->label(),
                                                       service.service_url(start_path),
                                                       std::move(connectivity),
                                                       std::move(now),
                                                       {},
                                                       std::nullopt,
                                                       {},
                                                       {},
                                                       false,
                                                       {}});
    // The listener holds the window; windows live until the program ends.
    window->on_window_event([watch, window](shell::WindowEvent& event) {
        switch (event.kind()) {
            case shell::WindowEventKind::PageCommitted:
                committed(*watch, window, event.address());
                break;
            case shell::WindowEventKind::PageLoaded:
                page_loaded(*watch, event.address());
                break;
            case shell::WindowEventKind::ContentStopped:
                content_stopped(*watch, window);
                break;
            case shell::WindowEventKind::LoadFailed:
                load_failed(*watch, window, event);
                break;
            case shell::WindowEventKind::ResponseReceived:
                response_received(*watch, window, event);
                break;
            case shell::WindowEventKind::NavigationRefused:
                refused(*watch, window, event);
                break;
            default:
                break;
        }
    });
}

void tell_network_to_cards(const shell::AppHandle& app) {
    const auto connectivity = app->connectivity();
    if (connectivity == shell::Connectivity::Unknown) {
        return;
    }
    const std::string tell = tell_network(connectivity);
    for (const auto& window : app->windows()) {
        const auto address = window->current_url();
        if (address && is_probing_loader(*address)) {
            (void)window->eval(tell);
        }
    }
}

void retry_offline_pages(const shell::AppHandle& app) {
    const auto connectivity = app->connectivity();
    const std::string tell = connectivity == shell::Connectivity::Unknown
                                 ? std::string(tell_online)
                                 : tell_network(connectivity) + "; " + std::string(tell_online);
    for (const auto& window : app->windows()) {
        const auto address = window->current_url();
        if (address && is_probing_loader(*address)) {
            (void)window->eval(tell);
        }
    }
}

}  // namespace vellomar::windows
