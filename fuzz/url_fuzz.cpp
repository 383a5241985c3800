// The URL parser: whatever it accepts serialises to an address that parses again to the same
// href and the same origin, and the URL API's parts put back together give the href.
//
// Input: the text to parse, optionally followed by a NUL and a base URL to parse it against.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "url/url.h"

namespace {

using vellomar::fuzz::check;
using vellomar::url::Origin;
using vellomar::url::Url;

bool same_origin_value(const Origin& a, const Origin& b) {
    if (a.opaque || b.opaque) {
        return a.opaque == b.opaque;
    }
    return a == b;
}

// https://url.spec.whatwg.org/#concept-url-serializer, from the URL API's getters.
std::string reassemble(const Url& url) {
    std::string out(url.protocol());
    if (url.has_host()) {
        out += "//";
        if (!url.username().empty() || !url.password().empty()) {
            out += url.username();
            if (!url.password().empty()) {
                out += ':';
                out += url.password();
            }
            out += '@';
        }
        out += url.host();
    } else if (!url.has_opaque_path() && url.pathname().starts_with("//")) {
        out += "/.";
    }
    out += url.pathname();
    if (const auto query = url.query()) {
        out += '?';
        out += *query;
    }
    if (const auto fragment = url.fragment()) {
        out += '#';
        out += *fragment;
    }
    return out;
}

void check_parts(const Url& url) {
    check(reassemble(url) == url.href(), "the URL API's parts put together give the href",
          url.href() + " vs " + reassemble(url));
    check(url.protocol() == std::string(url.scheme()) + ":", "protocol is the scheme and ':'",
          url.href());
    const std::string port = url.port_number() ? std::to_string(*url.port_number()) : "";
    check(url.port() == port, "the port text is the port number", url.href());
    if (url.has_host()) {
        check(url.host() == std::string(url.hostname()) + (port.empty() ? "" : ":" + port),
              "host is hostname and port", url.href());
    }
    // The prefixes are appended, not written "?" + text: at -O3 GCC 12 reports that form as
    // an overlapping copy (GCC bug 105329, a false report).
    check(url.search() == (url.query() && !url.query()->empty()
                               ? std::string("?").append(*url.query())
                               : std::string()),
          "search is '?' and the query", url.href());
    check(url.hash() == (url.fragment() && !url.fragment()->empty()
                             ? std::string("#").append(*url.fragment())
                             : std::string()),
          "hash is '#' and the fragment", url.href());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string_view input = text;
    std::optional<Url> base;
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        input = text.substr(0, nul);
        auto parsed_base = vellomar::url::parse(text.substr(nul + 1));
        if (!parsed_base) {
            return 0;
        }
        check_parts(*parsed_base);
        base = std::move(*parsed_base);
    }

    const auto first = vellomar::url::parse(input, base ? &*base : nullptr);
    if (!first) {
        return 0;
    }
    check_parts(*first);
    const auto second = vellomar::url::parse(first->href());
    check(second.has_value(), "the serialisation parses again", first->href());
    check(second->href() == first->href(), "parsing the serialisation gives the same href",
          first->href() + " -> " + second->href());
    check(same_origin_value(first->origin(), second->origin()),
          "parsing the serialisation gives the same origin", first->href());
    return 0;
}
