#pragma once

#include <string>
#include <string_view>

#include "url/url.h"

// The service address the program was built for, and the script that hands it to pages.
// Subsystems never read the built-in address themselves: the program's wiring makes one
// Service and hands it to each of them. All functions are pure and may be called from any
// thread.

namespace vellomar::service {

// The configured base text exactly as built in (the VELLOMAR_URL setting).
std::string_view configured_base_text();

// The lower-case name of the operating system the program was built for.
std::string_view platform_name();

// One service base URL and the operations on it.
class Service {
public:
    // A base text that is not an absolute URL ends the program with "VELLOMAR_URL must be an
    // absolute URL" and the parser's reason.
    explicit Service(std::string_view base_text);

    // The service the program was built for.
    static Service configured();

    const std::string& base_text() const { return m_base_text; }

    // The base text parsed as an absolute URL.
    const url::Url& base_url() const { return m_base_url; }

    // Resolves a service path (as a rule "/…", possibly with a query) against the base URL, as
    // a relative link in a page at the base URL would be; the base URL itself when that fails.
    url::Url service_url(std::string_view path) const;

    // The same with one query pair appended, form-encoded.
    url::Url service_url(std::string_view path, std::string_view key, std::string_view value) const;

    // True when `url` has the service's origin (same scheme, host and port).
    bool is_service_origin(const url::Url& url) const;

    // The document-start script that defines window.__VELLOMAR_DESKTOP__ for a window whose
    // first screen is `start_path`.
    std::string bootstrap_script(std::string_view start_path) const;

private:
    std::string m_base_text;
    url::Url m_base_url;
};

// `url` with a query of one pair, serialised as application/x-www-form-urlencoded, in place of
// any query and fragment it had; `url` unchanged when the result does not parse.
url::Url with_query_pair(const url::Url& url, std::string_view key, std::string_view value);

// The same operations against an explicit base text.
url::Url parse_base_text(std::string_view base_text);
url::Url service_url(std::string_view base_text, std::string_view path);
bool is_service_origin(std::string_view base_text, const url::Url& url);
std::string bootstrap_script(std::string_view base_text, std::string_view start_path);

// `text` as a double-quoted script string literal.
std::string string_literal(std::string_view text);

}  // namespace vellomar::service
