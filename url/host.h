#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "url/validation_error.h"

// The host parser and the algorithms behind it
// (https://url.spec.whatwg.org/#hosts-(domains-and-ip-addresses)). Internal to url/.
namespace vellomar::url::detail {

using Ipv6Address = std::array<std::uint16_t, 8>;

// https://url.spec.whatwg.org/#concept-host-parser
// Appends the serialization of the host that `input` parses to onto `output` and returns
// true; on failure returns false with the reason in `error` and `output` in any state.
bool host_parse(std::string_view input, bool is_opaque, std::string& output,
                ValidationError& error);

// https://url.spec.whatwg.org/#concept-domain-to-ascii, with beStrict false, of the host
// text `input` as it stands in a URL (percent-decoding and UTF-8 decoding included).
// Appends the result to `output`.
bool domain_to_ascii(std::string_view input, std::string& output, ValidationError& error);

// The work this thread has handed to ICU's UTS #46 processing, which domain_to_ascii runs for
// non-ASCII domains: how many calls, how many bytes in all, and the most in one call. Tests
// reset it to see what one parse takes.
struct IdnaWork {
    std::size_t calls = 0;
    std::size_t bytes = 0;
    std::size_t longest = 0;
};

IdnaWork& idna_work();

// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view input);

// https://url.spec.whatwg.org/#concept-ipv4-parser
std::optional<std::uint32_t> ipv4_parse(std::string_view input, ValidationError& error);

// https://url.spec.whatwg.org/#concept-ipv4-serializer
void ipv4_serialize(std::string& output, std::uint32_t address);

// https://url.spec.whatwg.org/#concept-ipv6-parser
std::optional<Ipv6Address> ipv6_parse(std::string_view input, ValidationError& error);

// https://url.spec.whatwg.org/#concept-ipv6-serializer (without the brackets).
void ipv6_serialize(std::string& output, const Ipv6Address& address);

// https://url.spec.whatwg.org/#concept-opaque-host-parser
bool opaque_host_parse(std::string_view input, std::string& output, ValidationError& error);

}  // namespace vellomar::url::detail
