#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "service/service.h"
#include "shell/shell.h"
#include "url/url.h"

// Keeps a window from ending on nothing: when its web content dies the window goes back
// through the loader page to what it showed, a crash loop ends on the loader's "stopped"
// view, a top-level load that failed on the network shows the loader's offline card, which
// returns to the address that failed, and a loader whose next page was refused shows the
// offline card too. Main thread, like the events it handles.

namespace vellomar::windows {

// The loader page with a view ("" for none) and an address to return to as its second query
// pair (the loader only takes a service address).
url::Url loader_url(std::string_view view, const std::optional<url::Url>& return_to);

using PageClock = std::function<std::chrono::steady_clock::time_point()>;

// Installs the listener on a window of `service`; `start_path` is the window's first screen.
// `now` tells the time for the crash-loop count (tests give their own).
void watch_page(const shell::WindowHandle& window, const service::Service& service,
                std::string_view start_path, PageClock now = std::chrono::steady_clock::now);

// Tells every window whose loader page still probes that the network is back, so an offline
// card retries at once; service pages are left alone. Any thread.
void retry_offline_pages(const shell::AppHandle& app);

}  // namespace vellomar::windows
