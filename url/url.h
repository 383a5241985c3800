#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace vellomar::url {

// The origin of a URL: a tuple (scheme, host, port) or opaque.
// https://html.spec.whatwg.org/multipage/browsers.html#concept-origin
struct Origin {
    bool opaque = true;
    std::string scheme;
    std::string host;                   // serialized host
    std::optional<std::uint16_t> port;  // null when the URL's port is null (the default)

    // Same origin: two tuple origins with equal members. An opaque origin equals no other
    // origin, since every opaque origin made here is a fresh one.
    friend bool operator==(const Origin& a, const Origin& b) {
        return !a.opaque && !b.opaque && a.scheme == b.scheme && a.host == b.host &&
               a.port == b.port;
    }
};

// A parsed URL record (https://url.spec.whatwg.org/#concept-url). Immutable once parsed; the
// getters follow the URL API (https://url.spec.whatwg.org/#api). Any thread.
class Url {
public:
    // The serialization (https://url.spec.whatwg.org/#concept-url-serializer).
    const std::string& href() const { return m_href; }

    // The scheme without its ':' ("https").
    std::string_view scheme() const;
    // The URL API getters: "https:", "user", "pass", "example.com:8080", "example.com",
    // "8080", "/a/b", "?q=1", "#frag" (empty texts where the API gives them).
    std::string_view protocol() const;
    std::string_view username() const;
    std::string_view password() const;
    std::string_view host() const;
    std::string_view hostname() const;
    std::string_view port() const;
    std::string_view pathname() const;
    std::string_view search() const;
    std::string_view hash() const;

    // The URL record's fields: host null or not; port as a number (null when default or
    // absent); query and fragment without their leading '?' and '#', null when absent.
    bool has_host() const;
    std::optional<std::uint16_t> port_number() const;
    std::optional<std::string_view> query() const;
    std::optional<std::string_view> fragment() const;
    bool has_opaque_path() const;
    bool is_special() const;

    // https://url.spec.whatwg.org/#concept-url-origin
    Origin origin() const;

    friend bool operator==(const Url& a, const Url& b) { return a.m_href == b.m_href; }

private:
    friend class Parser;

    // The serialization, with offsets of each component into it.
    std::string m_href;
    std::uint32_t m_protocol_end = 0;  // index just past ':'
    std::uint32_t m_username_end = 0;
    std::uint32_t m_host_start = 0;
    std::uint32_t m_host_end = 0;
    std::uint32_t m_port_start = 0;  // index of ':' before the port, or m_host_end
    std::uint32_t m_pathname_start = 0;
    std::uint32_t m_search_start = 0;  // index of '?', or where it would stand
    std::uint32_t m_hash_start = 0;    // index of '#', or m_href.size()
    std::optional<std::uint16_t> m_port;
    bool m_has_host = false;
    bool m_has_opaque_path = false;
    bool m_has_query = false;
    bool m_has_fragment = false;
    bool m_special = false;
};

// https://url.spec.whatwg.org/#concept-url-parser
// Parses `input` against `base` (none for an absolute URL). On failure the error's message is
// the validation error that made parsing fail (for example "missing-scheme-non-relative-URL").
Result<Url> parse(std::string_view input, const Url* base = nullptr);

// One name-value pair of an application/x-www-form-urlencoded list.
struct QueryPair {
    std::string name;
    std::string value;

    friend bool operator==(const QueryPair&, const QueryPair&) = default;
};

// https://url.spec.whatwg.org/#concept-urlencoded-parser
// '+' reads as a space, percent-escapes are decoded, invalid UTF-8 becomes U+FFFD.
std::vector<QueryPair> form_urlencoded_parse(std::string_view input);

// https://url.spec.whatwg.org/#concept-urlencoded-serializer (UTF-8).
std::string form_urlencoded_serialize(const std::vector<QueryPair>& pairs);

// `url` with a query of `pairs`, serialised as application/x-www-form-urlencoded, in place of
// any query and fragment it had; `url` unchanged when the result does not parse.
Url with_query(const Url& url, const std::vector<QueryPair>& pairs);

// The decoded value of the first pair of `url`'s query whose decoded name is `name`; none
// without one.
std::optional<std::string> query_value(const Url& url, std::string_view name);

}  // namespace vellomar::url
