#pragma once

#include <array>
#include <cstdint>

#include "common/ascii.h"

// The code point classes of https://infra.spec.whatwg.org/#code-points that the URL parser
// tests bytes against. Internal to url/.
namespace vellomar::url::detail {

// https://infra.spec.whatwg.org/#ascii-digit
constexpr bool is_ascii_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// https://infra.spec.whatwg.org/#ascii-alpha
constexpr bool is_ascii_alpha(unsigned char c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

// https://infra.spec.whatwg.org/#ascii-alphanumeric
constexpr bool is_ascii_alphanumeric(unsigned char c) {
    return is_ascii_alpha(c) || is_ascii_digit(c);
}

// https://infra.spec.whatwg.org/#ascii-hex-digit
constexpr bool is_ascii_hex_digit(unsigned char c) {
    return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

// The value of an ASCII hex digit.
constexpr unsigned hex_value(unsigned char c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

using vellomar::ascii_lower;

namespace ascii_table {

constexpr std::array<unsigned char, 256> build_lowercase() {
    std::array<unsigned char, 256> t{};
    for (unsigned c = 0; c < 256; ++c) {
        t[c] = ascii_lower(static_cast<unsigned char>(c));
    }
    return t;
}

}  // namespace ascii_table

// ascii_lower() as a table, for loops over many bytes.
inline constexpr std::array<unsigned char, 256> ascii_lowercase = ascii_table::build_lowercase();

}  // namespace vellomar::url::detail
