#include "windows/loader_policy.h"

namespace vellomar::windows {

namespace {

// The origin as a source expression: scheme, host and the port when it is not the default.
std::string origin_source(const url::Origin& origin) {
    if (origin.opaque) {
        return "'none'";
    }
    std::string source = origin.scheme + "://" + origin.host;
    if (origin.port) {
        // Two appends, not ":" + text, which GCC 12 misreports at -O3 (GCC bug 105329).
        source += ':';
        source += std::to_string(*origin.port);
    }
    return source;
}

}  // namespace

std::string loader_content_security_policy(const service::Service& service) {
    // Appended, not "text" + text, which GCC 12 misreports at -O3 (GCC bug 105329).
    std::string policy =
        "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
        "font-src 'self'; connect-src ";
    policy += origin_source(service.base_url().origin());
    return policy;
}

std::optional<std::string> loader_link_header(const service::Service& service) {
    const url::Origin origin = service.base_url().origin();
    if (origin.opaque) {
        return std::nullopt;
    }
    std::string link = "<";
    link += origin_source(origin);
    link += ">; rel=preconnect";
    return link;
}

}  // namespace vellomar::windows
