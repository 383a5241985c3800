// application/x-www-form-urlencoded
// (https://url.spec.whatwg.org/#application/x-www-form-urlencoded).

#include "url/percent_encode.h"
#include "url/url.h"

namespace vellomar::url {

namespace {

// Steps 3.4 and 3.5 of the parser for one name or value.
std::string decode_form_component(std::string_view bytes) {
    // 4. Replace any 0x2B (+) in name and value with 0x20 (SP).
    std::string spaced(bytes);
    for (char& c : spaced) {
        if (c == '+') {
            c = ' ';
        }
    }
    // 5. Let nameString and valueString be the result of running UTF-8 decode without BOM on
    // the percent-decoding of name and value, respectively.
    std::string decoded = detail::percent_decode(spaced);
    if (detail::is_valid_utf8(decoded)) {
        return decoded;
    }
    return detail::utf8_decode_without_bom(decoded);
}

}  // namespace

// https://url.spec.whatwg.org/#concept-urlencoded-parser
std::vector<QueryPair> form_urlencoded_parse(std::string_view input) {
    // 2. Let output be an initially empty list of name-value tuples where both name and value
    // hold a string.
    std::vector<QueryPair> output;
    // 1. Let sequences be the result of splitting input on 0x26 (&).
    // 3. For each byte sequence bytes in sequences:
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('&', start);
        if (end == std::string_view::npos) {
            end = input.size();
        }
        const std::string_view bytes = input.substr(start, end - start);
        start = end + 1;
        // 1. If bytes is the empty byte sequence, then continue.
        if (bytes.empty()) {
            continue;
        }
        // 2. If bytes contains a 0x3D (=), then let name be the bytes from the start of bytes
        // up to but excluding its first 0x3D (=), and let value be the bytes, if any, after
        // the first 0x3D (=) up to the end of bytes.
        // 3. Otherwise, let name have the value of bytes and let value be the empty byte
        // sequence.
        const std::size_t equals = bytes.find('=');
        const std::string_view name = bytes.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : bytes.substr(equals + 1);
        // 6. Append (nameString, valueString) to output.
        output.push_back(QueryPair{decode_form_component(name), decode_form_component(value)});
    }
    // 4. Return output.
    return output;
}

// https://url.spec.whatwg.org/#concept-urlencoded-serializer
std::string form_urlencoded_serialize(const std::vector<QueryPair>& pairs) {
    // 1. Let output be the empty string.
    std::string output;
    // 2. For each tuple of tuples:
    for (const QueryPair& pair : pairs) {
        // 4. If output is not the empty string, then append U+0026 (&) to output.
        if (!output.empty()) {
            output.push_back('&');
        }
        // 2. Let name be the result of running percent-encode after encoding with encoding,
        // tuple's name, the application/x-www-form-urlencoded percent-encode set, and true.
        // 3. Let value be ... tuple's value ...
        // 5. Append name, followed by U+003D (=), followed by value, to output.
        // NOTE: The encoding is UTF-8; a name or value that is not well-formed UTF-8 is read
        // with each error as U+FFFD.
        detail::utf8_percent_encode(output, pair.name, detail::PercentEncodeSet::FormUrlencoded,
                                    true);
        output.push_back('=');
        detail::utf8_percent_encode(output, pair.value, detail::PercentEncodeSet::FormUrlencoded,
                                    true);
    }
    // 3. Return output.
    return output;
}

Url with_query(const Url& url, const std::vector<QueryPair>& pairs) {
    // Appended rather than written "?" + text: at -O3 GCC 12 reports that form as an
    // overlapping copy of 2^63 bytes (GCC bug 105329, a false report fixed in GCC 13).
    std::string query = "?";
    query += form_urlencoded_serialize(pairs);
    auto replaced = parse(query, &url);
    if (!replaced) {
        return url;
    }
    return std::move(*replaced);
}

std::optional<std::string> query_value(const Url& url, std::string_view name) {
    const auto query = url.query();
    if (!query) {
        return std::nullopt;
    }
    for (auto& pair : form_urlencoded_parse(*query)) {
        if (pair.name == name) {
            return std::move(pair.value);
        }
    }
    return std::nullopt;
}

}  // namespace vellomar::url
