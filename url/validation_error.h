#pragma once

#include <cstdint>
#include <string_view>

namespace vellomar::url {

// The validation errors that make the basic URL parser return failure
// (https://url.spec.whatwg.org/#validation-error). Errors that do not end parsing are not
// recorded: nothing here reports them.
enum class ValidationError : std::uint8_t {
    DomainToAscii,
    DomainInvalidCodePoint,
    HostInvalidCodePoint,
    Ipv4TooManyParts,
    Ipv4NonNumericPart,
    Ipv4OutOfRangePart,
    Ipv6Unclosed,
    Ipv6InvalidCompression,
    Ipv6TooManyPieces,
    Ipv6MultipleCompression,
    Ipv6InvalidCodePoint,
    Ipv6TooFewPieces,
    Ipv4InIpv6TooManyPieces,
    Ipv4InIpv6InvalidCodePoint,
    Ipv4InIpv6OutOfRangePart,
    Ipv4InIpv6TooFewParts,
    MissingSchemeNonRelativeUrl,
    HostMissing,
    PortOutOfRange,
    PortInvalid,
};

// The error's name as the URL Standard writes it ("host-missing").
std::string_view validation_error_name(ValidationError error);

}  // namespace vellomar::url
