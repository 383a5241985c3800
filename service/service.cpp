/*
 * Holds the service's base address as text and as a parsed URL, and derives from it page
 * addresses, origin checks and the start script for pages. The text is parsed once, on
 * construction, and a bad one ends the program there, so the member functions can rely on a valid
 * base. The free functions with an explicit base text build a temporary Service and follow the
 * same path.
 */
#include "service/service.h"

#include <utility>

#include "common/diagnostics.h"
#include "config/app_config.h"
#include "service/build_settings.h"

namespace vellomar::service {

url::Url parse_base_text(std::string_view base_text) {
    auto parsed = url::parse(base_text);
    if (!parsed) {
        fatal("VELLOMAR_URL must be an absolute URL: " + parsed.error().message);
    }
    return std::move(*parsed);
}

std::string_view configured_base_text() {
    return built_in_base_text;
}

std::string_view platform_name() {
#if defined(__APPLE__)
    return "macos";
#elif defined(_WIN32)
    return "windows";
#else
    return "linux";
#endif
}

Service::Service(std::string_view base_text)
    : m_base_text(base_text), m_base_url(parse_base_text(base_text)) {}

Service Service::configured() {
    return Service(configured_base_text());
}

// Passing the base to the parser makes it resolve relative paths. An absolute URL given as the
// path need not stay on the service's origin.
url::Url Service::service_url(std::string_view path) const {
    auto resolved = url::parse(path, &m_base_url);
    if (!resolved) {
        return m_base_url;
    }
    return std::move(*resolved);
}

url::Url Service::service_url(std::string_view path, std::string_view key,
                              std::string_view value) const {
    return with_query_pair(service_url(path), key, value);
}

bool Service::is_service_origin(const url::Url& url) const {
    return url.origin() == m_base_url.origin();
}

// The qualification is needed: unqualified, the name would find this member and hide the free
// function with two parameters.
std::string Service::bootstrap_script(std::string_view start_path) const {
    return service::bootstrap_script(m_base_text, start_path);
}

url::Url with_query_pair(const url::Url& url, std::string_view key, std::string_view value) {
    return url::with_query(url, {{std::string(key), std::string(value)}});
}

// The base is parsed on each call, and one that does not parse ends the program as in the
// constructor.
url::Url service_url(std::string_view base_text, std::string_view path) {
    return Service(base_text).service_url(path);
}

bool is_service_origin(std::string_view base_text, const url::Url& url) {
    return Service(base_text).is_service_origin(url);
}

// Quotes, backslashes and control characters are escaped, so the text cannot end the literal
// early. Bytes from 0x80 up pass through unchanged, which keeps UTF-8 sequences whole.
std::string string_literal(std::string_view text) {
    constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (byte < 0x20 || byte == 0x7f) {
                    out += "\\u00";
                    out.push_back(hex[byte >> 4]);
                    out.push_back(hex[byte & 0x0f]);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
    return out;
}

// Every value goes through string_literal(), which also adds the quotes, so the fixed pieces here
// contain none. The object is frozen, so page scripts cannot change its fields.
std::string bootstrap_script(std::string_view base_text, std::string_view start_path) {
    std::string script = "window.__VELLOMAR_DESKTOP__ = Object.freeze({ base: ";
    script += string_literal(base_text);
    script += ", start: ";
    script += string_literal(start_path);
    script += ", version: ";
    script += string_literal(config::app_config().version);
    script += ", platform: ";
    script += string_literal(platform_name());
    script += " });";
    return script;
}

}  // namespace vellomar::service
