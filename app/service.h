#pragma once

#include <string>
#include <string_view>

#include "url/url.h"

// The service address the program was built for, and the script that hands it to pages.
// All functions are pure and may be called from any thread.

namespace vellomar::app {

// The configured base text exactly as built in.
std::string_view base_text();

// The lower-case name of the operating system the program was built for.
std::string_view platform_name();

// The service base URL. A configured text that is not an absolute URL ends the program with
// "VELLOMAR_URL must be an absolute URL" and the parser's reason.
url::Url base_url();

// Resolves a service path (as a rule "/…", possibly with a query) against the base URL, as a
// relative link in a page at the base URL would be; the base URL itself when that fails.
url::Url service_url(std::string_view path);

// True when `url` has the service's origin (same scheme, host and port).
bool is_service_origin(const url::Url& url);

// The document-start script that defines window.__VELLOMAR_DESKTOP__ for a window whose first
// screen is `start_path`.
std::string bootstrap_script(std::string_view start_path);

// The same operations against an explicit base text; the ones above use the built-in text.
url::Url parse_base_text(std::string_view base_text);
url::Url service_url(std::string_view base_text, std::string_view path);
bool is_service_origin(std::string_view base_text, const url::Url& url);
std::string bootstrap_script(std::string_view base_text, std::string_view start_path);

// `text` as a double-quoted script string literal.
std::string string_literal(std::string_view text);

}  // namespace vellomar::app
