#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "service/service.h"
#include "shell/shell.h"
#include "url/url.h"

// Keeps a window from ending on nothing: when its web content dies the window goes back
// through the loader page to what it showed, and a crash loop ends on the loader's "stopped"
// view. A top-level load that failed shows one of the loader's cards, which returns to the
// address that failed after the window's pause: "offline" for the network, "unreachable" when
// the network works but the service does not answer or answers that it is unavailable,
// "insecure" for a refused certificate. A loader whose next page was refused, and a load
// redirected to a scheme a window may not show, end on the offline card too. Main thread,
// like the events it handles.

namespace vellomar::windows {

// The loader page with a view ("" for none) and an address to return to as its second query
// pair (the loader only takes a service address).
url::Url loader_url(std::string_view view, const std::optional<url::Url>& return_to);

// The same with the pause before the loader's first automatic try, and the host a card names.
url::Url loader_url(std::string_view view, const std::optional<url::Url>& return_to,
                    std::chrono::milliseconds wait, std::string_view host = {});

using PageClock = std::function<std::chrono::steady_clock::time_point()>;
using ConnectivityProbe = std::function<shell::Connectivity()>;

// Installs the listener on a window of `service`; `start_path` is the window's first screen.
// `connectivity` tells what the system's network monitor says (a failure with full
// connectivity shows that the service, not the network, is down). `now` tells the time for
// the crash-loop count (tests give their own).
void watch_page(const shell::WindowHandle& window, const service::Service& service,
                std::string_view start_path, ConnectivityProbe connectivity,
                PageClock now = std::chrono::steady_clock::now);

// Tells every window whose loader page still probes that the network is back, so an offline
// card retries at once; service pages are left alone. Any thread.
void retry_offline_pages(const shell::AppHandle& app);

// Tells every window whose loader page still probes what the network monitor now says, so an
// "unreachable" card whose network went away says "offline"; nothing is tried again. Any
// thread.
void tell_network_to_cards(const shell::AppHandle& app);

}  // namespace vellomar::windows
