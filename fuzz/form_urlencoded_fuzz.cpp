// application/x-www-form-urlencoded: serialising a list of pairs and parsing the result gives
// the same pairs.
//
// Input: parsed as a query, and also read as names and values separated by NULs (name, value,
// name, value, ...), which go through serialise-then-parse when they are well-formed UTF-8
// (the parser turns anything else into U+FFFD, as it must).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "url/url.h"

namespace {

using vellomar::fuzz::check;
using vellomar::url::QueryPair;

std::string describe(const std::vector<QueryPair>& pairs) {
    std::string out;
    for (const QueryPair& pair : pairs) {
        out += "[" + pair.name + "=" + pair.value + "]";
    }
    return out;
}

void check_round_trip(const std::vector<QueryPair>& pairs) {
    const std::string serialized = vellomar::url::form_urlencoded_serialize(pairs);
    const auto again = vellomar::url::form_urlencoded_parse(serialized);
    check(again == pairs, "serialise then parse gives the same pairs",
          describe(pairs) + " -> " + serialized + " -> " + describe(again));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto parsed = vellomar::url::form_urlencoded_parse(text);
    for (const QueryPair& pair : parsed) {
        check(vellomar::fuzz::is_well_formed_utf8(pair.name) &&
                  vellomar::fuzz::is_well_formed_utf8(pair.value),
              "parsed names and values are well-formed UTF-8", text);
    }
    check_round_trip(parsed);

    std::vector<QueryPair> pairs;
    std::size_t start = 0;
    bool name = true;
    while (start <= text.size()) {
        std::size_t end = text.find('\0', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string field(text.substr(start, end - start));
        if (!vellomar::fuzz::is_well_formed_utf8(field)) {
            return 0;
        }
        if (name) {
            pairs.push_back(QueryPair{field, ""});
        } else {
            pairs.back().value = field;
        }
        name = !name;
        start = end + 1;
    }
    check_round_trip(pairs);
    return 0;
}
