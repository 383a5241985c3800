#include "app/service.h"

#include <utility>

#include "app/build_settings.h"
#include "common/diagnostics.h"
#include "config/app_config.h"

namespace vellomar::app {

url::Url parse_base_text(std::string_view base_text) {
    auto parsed = url::parse(base_text);
    if (!parsed) {
        fatal("VELLOMAR_URL must be an absolute URL: " + parsed.error().message);
    }
    return std::move(*parsed);
}

std::string_view base_text() {
    return configured_base_text;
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

url::Url base_url() {
    return parse_base_text(base_text());
}

url::Url service_url(std::string_view path) {
    return service_url(base_text(), path);
}

bool is_service_origin(const url::Url& url) {
    return is_service_origin(base_text(), url);
}

std::string bootstrap_script(std::string_view start_path) {
    return bootstrap_script(base_text(), start_path);
}

url::Url service_url(std::string_view base_text, std::string_view path) {
    url::Url base = parse_base_text(base_text);
    auto resolved = url::parse(path, &base);
    if (!resolved) {
        return base;
    }
    return std::move(*resolved);
}

bool is_service_origin(std::string_view base_text, const url::Url& url) {
    return url.origin() == parse_base_text(base_text).origin();
}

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

}  // namespace vellomar::app
