#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "url/ascii.h"

// Percent-encoding, percent-decoding and the UTF-8 steps they rely on
// (https://url.spec.whatwg.org/#percent-encoded-bytes). Internal to url/.
namespace vellomar::url::detail {

// The percent-encode sets, each a superset of the one before it in this list except where the
// Standard says otherwise (fragment and query are siblings).
enum class PercentEncodeSet : std::uint8_t {
    C0Control,
    Fragment,
    Query,
    SpecialQuery,
    Path,
    Userinfo,
    Component,
    FormUrlencoded,
};

namespace table {

constexpr std::uint8_t bit(PercentEncodeSet set) {
    return static_cast<std::uint8_t>(1U << static_cast<unsigned>(set));
}

// One byte per byte value with a bit for each set that contains it. Every code point above
// U+007E is in every set, and so is every byte of its UTF-8 encoding.
constexpr std::array<std::uint8_t, 256> build() {
    std::array<std::uint8_t, 256> t{};
    auto add = [&t](PercentEncodeSet set, std::string_view chars) {
        for (char c : chars) {
            t[static_cast<unsigned char>(c)] |= bit(set);
        }
    };
    using S = PercentEncodeSet;
    // https://url.spec.whatwg.org/#c0-control-percent-encode-set
    for (unsigned c = 0; c < 0x20; ++c) {
        t[c] = 0xFF;
    }
    for (unsigned c = 0x7F; c < 0x100; ++c) {
        t[c] = 0xFF;
    }
    // https://url.spec.whatwg.org/#fragment-percent-encode-set
    add(S::Fragment, " \"<>`");
    // https://url.spec.whatwg.org/#query-percent-encode-set
    add(S::Query, " \"#<>");
    // https://url.spec.whatwg.org/#special-query-percent-encode-set
    add(S::SpecialQuery, " \"#<>'");
    // https://url.spec.whatwg.org/#path-percent-encode-set
    add(S::Path, " \"#<>?^`{}");
    // https://url.spec.whatwg.org/#userinfo-percent-encode-set
    add(S::Userinfo, " \"#<>?^`{}/:;=@[\\]|");
    // https://url.spec.whatwg.org/#component-percent-encode-set
    add(S::Component, " \"#<>?^`{}/:;=@[\\]|$%&+,");
    // https://url.spec.whatwg.org/#application-x-www-form-urlencoded-percent-encode-set
    add(S::FormUrlencoded, " \"#<>?^`{}/:;=@[\\]|$%&+,!'()~");
    return t;
}

inline constexpr std::array<std::uint8_t, 256> sets = build();

}  // namespace table

// The first index from `from` on whose byte has `bit` in `classes`, or text.size().
// NOTE: Four bytes a step with one test keep the common long runs of plain bytes cheap.
inline std::size_t find_class(const std::array<std::uint8_t, 256>& classes, std::uint8_t bit,
                              std::string_view text, std::size_t from) {
    const auto* const data = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    while (from + 4 <= size) {
        const unsigned hits = (classes[data[from]] | classes[data[from + 1]] |
                               classes[data[from + 2]] | classes[data[from + 3]]) &
                              bit;
        if (hits != 0) {
            break;
        }
        from += 4;
    }
    while (from < size && (classes[data[from]] & bit) == 0) {
        ++from;
    }
    return from;
}

// Whether the byte `c` is in `set`: an ASCII code point that the set contains, or a byte of
// a non-ASCII code point's encoding.
constexpr bool in_set(unsigned char c, PercentEncodeSet set) {
    return (table::sets[c] & table::bit(set)) != 0;
}

// https://url.spec.whatwg.org/#percent-encode
inline void percent_encode_byte(std::string& output, unsigned char byte) {
    constexpr char digits[] = "0123456789ABCDEF";
    const char encoded[3] = {'%', digits[byte >> 4], digits[byte & 0xF]};
    output.append(encoded, 3);
}

// https://url.spec.whatwg.org/#serialize-an-integer
inline void serialize_integer(std::string& output, std::uint32_t value) {
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) {
        output.push_back(digits[--count]);
    }
}

// How the Encoding Standard's UTF-8 decoder reads the bytes at the start of a non-empty
// `bytes`: a well-formed sequence of `length` bytes, or an error after `length` bytes, which
// stands for one U+FFFD (https://encoding.spec.whatwg.org/#utf-8-decoder).
struct Utf8Step {
    std::size_t length;
    bool valid;
};

constexpr Utf8Step utf8_step(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) {
        return {1, true};
    }
    std::size_t needed = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        lower = lead == 0xE0 ? 0xA0 : 0x80;
        upper = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        lower = lead == 0xF0 ? 0x90 : 0x80;
        upper = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {1, false};
    }
    for (std::size_t seen = 1; seen <= needed; ++seen) {
        if (seen >= bytes.size()) {
            return {seen, false};
        }
        const auto byte = static_cast<unsigned char>(bytes[seen]);
        if (byte < lower || byte > upper) {
            // NOTE: The byte that broke the sequence is not consumed; the decoder reads it
            // again as the start of the next sequence.
            return {seen, false};
        }
        lower = 0x80;
        upper = 0xBF;
    }
    return {needed + 1, true};
}

// Appends the percent-encoding of the code point at the start of the non-empty `input`, which
// is in the set being encoded (an ASCII code point or the first byte of a UTF-8 sequence), and
// returns how many bytes it took. An ill-formed sequence reads as U+FFFD.
std::size_t percent_encode_code_point(std::string& output, std::string_view input);

// https://url.spec.whatwg.org/#string-utf-8-percent-encode
// Appends `input` to `output`, percent-encoding the UTF-8 bytes of every code point in `set`.
// With `space_as_plus` (for a set that contains U+0020) a space is written as '+'.
// NOTE: Input is read as UTF-8; an ill-formed sequence reads as U+FFFD, as decoding the bytes
// into a string first would give, so it is written as "%EF%BF%BD".
void utf8_percent_encode(std::string& output, std::string_view input, PercentEncodeSet set,
                         bool space_as_plus = false);

// https://url.spec.whatwg.org/#percent-decode
std::string percent_decode(std::string_view input);

// https://encoding.spec.whatwg.org/#utf-8-decode-without-bom
// Returns `bytes` as well-formed UTF-8 with each error replaced by U+FFFD. A leading byte
// order mark is kept.
std::string utf8_decode_without_bom(std::string_view bytes);

// Whether `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace vellomar::url::detail
