#pragma once

#include <optional>
#include <string>

#include "service/service.h"

namespace vellomar::windows {

// The Content-Security-Policy under which the shell serves the loader page and its files.
// The page needs its own stylesheet, script, logo and font, and one request, the probe, to
// the service's origin; nothing else loads, and no inline script or style runs. A service
// whose origin is opaque gets no request at all. Any thread.
std::string loader_content_security_policy(const service::Service& service);

// The Link header under which the shell serves the loader page: a preconnect to the service's
// origin, which the page's probe goes to. None for a service whose origin is opaque. Any
// thread.
std::optional<std::string> loader_link_header(const service::Service& service);

}  // namespace vellomar::windows
