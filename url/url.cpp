#include "url/url.h"

namespace vellomar::url {

std::string_view Url::scheme() const {
    return std::string_view(m_href).substr(0, m_protocol_end - 1);
}

// https://url.spec.whatwg.org/#dom-url-protocol
std::string_view Url::protocol() const {
    return std::string_view(m_href).substr(0, m_protocol_end);
}

// https://url.spec.whatwg.org/#dom-url-username
std::string_view Url::username() const {
    if (!m_has_host) {
        return {};
    }
    const std::uint32_t start = m_protocol_end + 2;
    return std::string_view(m_href).substr(start, m_username_end - start);
}

// https://url.spec.whatwg.org/#dom-url-password
std::string_view Url::password() const {
    if (m_username_end >= m_host_start || m_href[m_username_end] != ':') {
        return {};
    }
    // The password runs from after the ':' to the '@' before the host.
    return std::string_view(m_href).substr(m_username_end + 1, m_host_start - m_username_end - 2);
}

// https://url.spec.whatwg.org/#dom-url-host
std::string_view Url::host() const {
    if (!m_has_host) {
        return {};
    }
    const std::uint32_t end = m_port ? m_pathname_start : m_host_end;
    return std::string_view(m_href).substr(m_host_start, end - m_host_start);
}

// https://url.spec.whatwg.org/#dom-url-hostname
std::string_view Url::hostname() const {
    if (!m_has_host) {
        return {};
    }
    return std::string_view(m_href).substr(m_host_start, m_host_end - m_host_start);
}

// https://url.spec.whatwg.org/#dom-url-port
std::string_view Url::port() const {
    if (!m_port) {
        return {};
    }
    return std::string_view(m_href).substr(m_port_start + 1, m_pathname_start - m_port_start - 1);
}

// https://url.spec.whatwg.org/#dom-url-pathname
std::string_view Url::pathname() const {
    return std::string_view(m_href).substr(m_pathname_start, m_search_start - m_pathname_start);
}

// https://url.spec.whatwg.org/#dom-url-search
std::string_view Url::search() const {
    // 1. If this's URL's query is either null or the empty string, then return the empty
    // string.
    if (!m_has_query || m_hash_start - m_search_start == 1) {
        return {};
    }
    // 2. Return U+003F (?), followed by this's URL's query.
    return std::string_view(m_href).substr(m_search_start, m_hash_start - m_search_start);
}

// https://url.spec.whatwg.org/#dom-url-hash
std::string_view Url::hash() const {
    // 1. If this's URL's fragment is either null or the empty string, then return the empty
    // string.
    if (!m_has_fragment || m_href.size() - m_hash_start == 1) {
        return {};
    }
    // 2. Return U+0023 (#), followed by this's URL's fragment.
    return std::string_view(m_href).substr(m_hash_start);
}

bool Url::has_host() const {
    return m_has_host;
}

std::optional<std::uint16_t> Url::port_number() const {
    return m_port;
}

std::optional<std::string_view> Url::query() const {
    if (!m_has_query) {
        return std::nullopt;
    }
    return std::string_view(m_href).substr(m_search_start + 1, m_hash_start - m_search_start - 1);
}

std::optional<std::string_view> Url::fragment() const {
    if (!m_has_fragment) {
        return std::nullopt;
    }
    return std::string_view(m_href).substr(m_hash_start + 1);
}

bool Url::has_opaque_path() const {
    return m_has_opaque_path;
}

bool Url::is_special() const {
    return m_special;
}

// https://url.spec.whatwg.org/#concept-url-origin
Origin Url::origin() const {
    const std::string_view scheme_name = scheme();
    // "blob":
    if (scheme_name == "blob") {
        // 1. If url's blob URL entry is non-null, then return url's blob URL entry's
        // environment's origin.
        // NOTE: There are no blob URL entries here.
        // 2. Let pathURL be the result of parsing the result of URL path serializing url.
        const auto path_url = parse(pathname());
        // 3. If pathURL is failure, then return a new opaque origin.
        // 4. If pathURL's scheme is "http", "https", or "file", then return pathURL's origin.
        if (path_url) {
            const std::string_view path_scheme = path_url->scheme();
            if (path_scheme == "http" || path_scheme == "https" || path_scheme == "file") {
                return path_url->origin();
            }
        }
        // 5. Return a new opaque origin.
        return Origin{};
    }
    // "ftp", "http", "https", "ws", "wss": return the tuple origin (url's scheme, url's host,
    // url's port, null).
    if (scheme_name == "ftp" || scheme_name == "http" || scheme_name == "https" ||
        scheme_name == "ws" || scheme_name == "wss") {
        Origin origin;
        origin.opaque = false;
        origin.scheme = std::string(scheme_name);
        origin.host = std::string(hostname());
        origin.port = m_port;
        return origin;
    }
    // "file": unfortunate as it is, this is left as an exercise to the reader. When in doubt,
    // return a new opaque origin.
    // NOTE: Every file URL gets an opaque origin, so no two files are same origin.
    // Otherwise: return a new opaque origin.
    return Origin{};
}

}  // namespace vellomar::url
