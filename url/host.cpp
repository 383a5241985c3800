#include "url/host.h"

#include <algorithm>
#include <cstring>

#include <unicode/bytestream.h>
#include <unicode/idna.h>
#include <unicode/stringpiece.h>
#include <unicode/uidna.h>

#include "url/ascii.h"
#include "url/percent_encode.h"

namespace vellomar::url::detail {

namespace {

// https://url.spec.whatwg.org/#forbidden-host-code-point
constexpr bool is_forbidden_host_code_point(unsigned char c) {
    switch (c) {
        case 0x00:
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

// https://url.spec.whatwg.org/#forbidden-domain-code-point
constexpr bool is_forbidden_domain_code_point(unsigned char c) {
    return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// What the fast path of domain to ASCII needs to know about each byte.
namespace domain_class {

constexpr std::uint8_t forbidden = 2;
constexpr std::uint8_t needs_decoding = 4;  // '%' or a byte of a non-ASCII code point

}  // namespace domain_class

constexpr std::array<std::uint8_t, 256> build_domain_classes() {
    std::array<std::uint8_t, 256> t{};
    for (unsigned c = 0; c < 256; ++c) {
        const auto byte = static_cast<unsigned char>(c);
        if (is_forbidden_domain_code_point(byte)) {
            t[c] |= domain_class::forbidden;
        }
        if (byte == '%' || byte >= 0x80) {
            t[c] |= domain_class::needs_decoding;
        }
    }
    return t;
}

constexpr std::array<std::uint8_t, 256> domain_classes = build_domain_classes();

// Byte-wise tests on eight bytes at once, for words whose bytes are all below 0x80. Each sets
// the high bit of every byte that passes and clears every other bit.
// NOTE: With every byte below 0x80, adding 0x80 - c to a byte neither carries into the next
// one nor overflows, and leaves its high bit set exactly when the byte is c or above.
namespace word {

constexpr std::uint64_t ones = 0x0101010101010101;
constexpr std::uint64_t high_bits = 0x8080808080808080;

constexpr std::uint64_t at_least(std::uint64_t w, unsigned char c) {
    return (w + ones * (0x80U - c)) & high_bits;
}

constexpr std::uint64_t in_range(std::uint64_t w, unsigned char lo, unsigned char hi) {
    return at_least(w, lo) & ~at_least(w, static_cast<unsigned char>(hi + 1));
}

constexpr std::uint64_t equal(std::uint64_t w, unsigned char c) {
    return ~at_least(w ^ (ones * c), 1) & high_bits;
}

}  // namespace word

// Lowercases the eight bytes at `bytes` in place and returns true if each is an ASCII
// alphanumeric, U+002D (-) or U+002E (.), which need no decoding and are no forbidden domain
// code points; otherwise leaves them as they are and returns false.
bool lowercase_plain_domain_word(char* bytes) {
    std::uint64_t w;
    std::memcpy(&w, bytes, sizeof w);
    if ((w & word::high_bits) != 0) {
        return false;
    }
    const std::uint64_t alpha = word::in_range(w | (word::ones * 0x20), 'a', 'z');
    // '-', '.', '/' and the digits are contiguous; '/' is taken out again.
    const std::uint64_t dash_dot_digit = word::in_range(w, '-', '9') & ~word::equal(w, '/');
    if ((alpha | dash_dot_digit) != word::high_bits) {
        return false;
    }
    w |= word::in_range(w, 'A', 'Z') >> 2;
    std::memcpy(bytes, &w, sizeof w);
    return true;
}

bool contains_forbidden_domain_code_point(std::string_view domain) {
    for (char c : domain) {
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
            return true;
        }
    }
    return false;
}

bool is_ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// The UTS #46 processor with the options the Standard's domain to ASCII asks for: CheckBidi
// and CheckJoiners true, UseSTD3ASCIIRules false, Transitional_Processing false. ICU checks
// neither hyphens nor DNS lengths unless asked, which matches CheckHyphens and
// VerifyDnsLength false; the errors it still reports for them are ignored below.
// NOTE: An ICU IDNA object is immutable once made, so one instance serves every thread.
const icu::IDNA* uts46() {
    static const icu::IDNA* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        icu::IDNA* idna = icu::IDNA::createUTS46Instance(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                                             UIDNA_NONTRANSITIONAL_TO_ASCII |
                                                             UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                                         status);
        return U_SUCCESS(status) ? idna : nullptr;
    }();
    return instance;
}

// The errors UTS #46 reports only under CheckHyphens or VerifyDnsLength, both false here.
constexpr std::uint32_t ignored_uts46_errors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

thread_local IdnaWork idna_work_done;

// Runs ICU's UTS #46 ToASCII on `name`, appending the result to `output`, and returns the
// errors that count here (0 when it succeeded), or nullopt if ICU could not run at all.
std::optional<std::uint32_t> uts46_to_ascii(std::string_view name, std::string& output) {
    const icu::IDNA* idna = uts46();
    if (idna == nullptr || name.size() > static_cast<std::size_t>(INT32_MAX / 4)) {
        return std::nullopt;
    }
    ++idna_work_done.calls;
    idna_work_done.bytes += name.size();
    idna_work_done.longest = std::max(idna_work_done.longest, name.size());
    icu::StringByteSink<std::string> sink(&output);
    icu::IDNAInfo info;
    UErrorCode status = U_ZERO_ERROR;
    idna->nameToASCII_UTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())), sink,
                           info, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return info.getErrors() & ~ignored_uts46_errors;
}

// The longest run of whole labels handed to ICU in one call. ICU writes each label's result
// into its copy of the whole name, moving the rest of the name each time, so one call costs
// time in proportion to the name's length times its number of labels; pieces of bounded size
// keep that linear in the domain's length. Domains of DNS size are always one piece.
constexpr std::size_t uts46_piece_limit = 256;

// Where the piece of `domain` that starts at `start` ends: at the U+002E (.) that ends the last
// label that fits within uts46_piece_limit bytes, after one label that alone is longer, or at
// the end of the domain.
std::size_t uts46_piece_end(std::string_view domain, std::size_t start) {
    if (domain.size() - start <= uts46_piece_limit) {
        return domain.size();
    }
    const std::size_t dot = domain.rfind('.', start + uts46_piece_limit);
    if (dot != std::string_view::npos && dot >= start) {
        return dot;
    }
    return std::min(domain.find('.', start + uts46_piece_limit), domain.size());
}

// A label with a right-to-left code point that meets the Bidi Rule itself (U+05E9 HEBREW
// LETTER SHIN), and a label that meets it only when the domain is no Bidi domain name.
constexpr std::string_view rtl_label = "\xD7\xA9.";
constexpr std::string_view ltr_only_label = ".0";

// https://www.unicode.org/reports/tr46/#ToASCII of a domain that is well-formed UTF-8.
// Appends the result to `output` and returns true, or returns false on failure.
// NOTE: UTS #46 processes each label on its own but for CheckBidi: when any label of the
// domain has a right-to-left code point, every label must meet the Bidi Rule. A long domain
// is handed to ICU in pieces, each behind rtl_label, so that ICU checks every label as in a
// Bidi domain name. A piece where one fails the check is an error only if the domain is one;
// that ICU tells by a piece followed by ltr_only_label.
bool unicode_to_ascii(std::string_view domain, std::string& output) {
    if (domain.size() <= uts46_piece_limit) {
        return uts46_to_ascii(domain, output) == 0U;
    }
    std::string piece_input;
    std::string piece_output;
    bool bidi_rule_broken = false;
    for (std::size_t start = 0;;) {
        const std::size_t end = uts46_piece_end(domain, start);
        piece_input.assign(rtl_label);
        piece_input.append(domain.substr(start, end - start));
        piece_output.clear();
        const auto errors = uts46_to_ascii(piece_input, piece_output);
        if (!errors || (*errors & ~UIDNA_ERROR_BIDI) != 0) {
            return false;
        }
        bidi_rule_broken = bidi_rule_broken || *errors != 0;
        output.append(piece_output, piece_output.find('.') + 1);
        if (end == domain.size()) {
            break;
        }
        output.push_back('.');
        start = end + 1;
    }
    if (!bidi_rule_broken) {
        return true;
    }
    for (std::size_t start = 0;;) {
        const std::size_t end = uts46_piece_end(domain, start);
        piece_input.assign(domain.substr(start, end - start));
        piece_input.append(ltr_only_label);
        piece_output.clear();
        const auto errors = uts46_to_ascii(piece_input, piece_output);
        if (!errors || *errors != 0) {
            return false;
        }
        if (end == domain.size()) {
            return true;
        }
        start = end + 1;
    }
}

// https://url.spec.whatwg.org/#ipv4-number-parser
// NOTE: Values that do not fit in 32 bits all fail the IPv4 parser the same way, so the
// result saturates instead of growing without bound.
std::optional<std::uint64_t> ipv4_number_parse(std::string_view input) {
    // 1. If input is the empty string, then return failure.
    if (input.empty()) {
        return std::nullopt;
    }
    // 3. Let R be 10.
    unsigned radix = 10;
    // 4. If input contains at least two code points and the first two code points are either
    // "0X" or "0x", then: ... remove the first two code points from input, set R to 16.
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        // 5. Otherwise, if input contains at least two code points and the first code point
        // is U+0030 (0), then: ... remove the first code point from input, set R to 8.
        input.remove_prefix(1);
        radix = 8;
    }
    // 6. If input is the empty string, then return (0, true).
    // 7. If input contains a code point that is not a radix-R digit, then return failure.
    // 8. Let output be the mathematical integer value that is represented by input in
    // radix-R notation, using ASCII hex digits for digits with values 0 through 15.
    constexpr std::uint64_t saturated = std::uint64_t{1} << 40;
    std::uint64_t output = 0;
    for (char ch : input) {
        const auto c = static_cast<unsigned char>(ch);
        unsigned digit = 0;
        if (radix == 16 && is_ascii_hex_digit(c)) {
            digit = hex_value(c);
        } else if (is_ascii_digit(c) && static_cast<unsigned>(c - '0') < radix) {
            digit = static_cast<unsigned>(c - '0');
        } else {
            return std::nullopt;
        }
        output = output >= saturated ? saturated : output * radix + digit;
    }
    return output;
}

}  // namespace

IdnaWork& idna_work() {
    return idna_work_done;
}

// https://url.spec.whatwg.org/#concept-host-parser
bool host_parse(std::string_view input, bool is_opaque, std::string& output,
                ValidationError& error) {
    // 1. If input starts with U+005B ([), then:
    if (!input.empty() && input.front() == '[') {
        // 1. If input does not end with U+005D (]), IPv6-unclosed validation error, return
        // failure.
        if (input.size() < 2 || input.back() != ']') {
            error = ValidationError::Ipv6Unclosed;
            return false;
        }
        // 2. Return the result of IPv6 parsing input with its leading U+005B ([) and
        // trailing U+005D (]) removed.
        const auto address = ipv6_parse(input.substr(1, input.size() - 2), error);
        if (!address) {
            return false;
        }
        output.push_back('[');
        ipv6_serialize(output, *address);
        output.push_back(']');
        return true;
    }
    // 2. If isOpaque is true, then return the result of opaque-host parsing input.
    if (is_opaque) {
        return opaque_host_parse(input, output, error);
    }
    // 3. Assert: input is not the empty string.
    // 4. Let domain be the result of running UTF-8 decode without BOM on the
    // percent-decoding of input.
    // 5. Let asciiDomain be the result of running domain to ASCII with domain and false.
    // 6. If asciiDomain is failure, then return failure.
    const std::size_t start = output.size();
    if (!domain_to_ascii(input, output, error)) {
        return false;
    }
    // 7. If asciiDomain ends in a number, then return the result of IPv4 parsing asciiDomain.
    const std::string_view ascii_domain(output.data() + start, output.size() - start);
    if (ends_in_a_number(ascii_domain)) {
        const auto address = ipv4_parse(ascii_domain, error);
        if (!address) {
            return false;
        }
        output.resize(start);
        ipv4_serialize(output, *address);
    }
    // 8. Return asciiDomain.
    return true;
}

// https://url.spec.whatwg.org/#concept-domain-to-ascii
bool domain_to_ascii(std::string_view input, std::string& output, ValidationError& error) {
    // NOTE: Most hosts are ASCII without percent-escapes. Decoding leaves them as they are,
    // and an ASCII domain is only lowercased (below), so they are written straight out. One
    // pass without early exit gathers what the fast path needs to know.
    const std::size_t start = output.size();
    output.append(input);
    char* const written = output.data() + start;
    std::uint8_t seen = 0;
    std::size_t i = 0;
    while (i + 8 <= input.size() && lowercase_plain_domain_word(written + i)) {
        i += 8;
    }
    for (; i < input.size(); ++i) {
        const auto c = static_cast<unsigned char>(written[i]);
        seen |= domain_classes[c];
        written[i] = static_cast<char>(ascii_lowercase[c]);
    }
    if ((seen & domain_class::needs_decoding) == 0) {
        if ((seen & domain_class::forbidden) != 0) {
            error = ValidationError::DomainInvalidCodePoint;
            return false;
        }
        return true;
    }
    output.resize(start);

    // NOTE: Without percent-escapes, input well-formed as UTF-8 decodes to itself.
    std::string decoded;
    std::string_view domain = input;
    if (input.find('%') != std::string_view::npos || !is_valid_utf8(input)) {
        decoded = utf8_decode_without_bom(percent_decode(input));
        domain = decoded;
    }
    // NOTE: result is written straight after the host's start in output.
    const std::size_t result_start = output.size();
    if (is_ascii(domain)) {
        // When beStrict is false and domain is an ASCII string, the result is domain,
        // lowercased, whatever Unicode ToASCII makes of it: for web compatibility a failure
        // there is only a domain-to-ASCII validation error.
        // NOTE: Validation errors that do not end parsing are not recorded, so Unicode
        // ToASCII is not run for an ASCII domain.
        for (char c : domain) {
            output.push_back(static_cast<char>(ascii_lower(static_cast<unsigned char>(c))));
        }
    } else {
        // Otherwise, set result to the result of running Unicode ToASCII with domain_name
        // set to domain, CheckHyphens set to false, CheckBidi set to true, CheckJoiners set
        // to true, UseSTD3ASCIIRules set to false, Transitional_Processing set to false,
        // VerifyDnsLength set to false, and IgnoreInvalidPunycode set to false.
        // If result is a failure value, domain-to-ASCII validation error, return failure.
        // If result is the empty string, domain-to-ASCII validation error, return failure.
        if (!unicode_to_ascii(domain, output) || output.size() == result_start) {
            error = ValidationError::DomainToAscii;
            return false;
        }
    }
    // If result contains a forbidden domain code point, domain-invalid-code-point validation
    // error, return failure.
    if (contains_forbidden_domain_code_point(std::string_view(output).substr(result_start))) {
        error = ValidationError::DomainInvalidCodePoint;
        return false;
    }
    return true;
}

// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view input) {
    // 1. Let parts be the result of strictly splitting input on U+002E (.).
    // 2. If the last item in parts is the empty string, then: 1. If parts's size is 1, then
    // return false. 2. Remove the last item from parts.
    if (input.empty()) {
        return false;
    }
    if (input.back() == '.') {
        input.remove_suffix(1);
    }
    // NOTE: A last part that is a number ends in an ASCII hex digit or, as "0x", in 'x'; most
    // domains end in another letter and need no more work.
    if (input.empty() || !(is_ascii_hex_digit(static_cast<unsigned char>(input.back())) ||
                           (input.back() | 0x20) == 'x')) {
        return false;
    }
    // 3. Let last be the last item in parts.
    const std::size_t dot = input.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
    // 4. If last is non-empty and contains only ASCII digits, then return true.
    if (!last.empty()) {
        bool digits = true;
        for (char c : last) {
            digits = digits && is_ascii_digit(static_cast<unsigned char>(c));
        }
        if (digits) {
            return true;
        }
    }
    // 5. If parsing last as an IPv4 number does not return failure, then return true.
    // NOTE: This is equivalent to checking for "0x" or "0X" followed by ASCII hex digits,
    // since the previous step handles the other forms.
    if (ipv4_number_parse(last)) {
        return true;
    }
    // 6. Return false.
    return false;
}

// https://url.spec.whatwg.org/#concept-ipv4-parser
std::optional<std::uint32_t> ipv4_parse(std::string_view input, ValidationError& error) {
    // 1. Let parts be the result of strictly splitting input on U+002E (.).
    // 2. If the last item in parts is the empty string, then: IPv4-empty-part validation
    // error; if parts's size is greater than 1, then remove the last item from parts.
    if (!input.empty() && input.back() == '.') {
        input.remove_suffix(1);
    }
    std::array<std::uint64_t, 4> numbers{};
    std::size_t count = 0;
    // 5. For each part of parts:
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = input.find('.', start);
        const std::string_view part = input.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // 3. If parts's size is greater than 4, IPv4-too-many-parts validation error, return
        // failure.
        if (count == 4) {
            error = ValidationError::Ipv4TooManyParts;
            return std::nullopt;
        }
        // 1. Let result be the result of parsing part.
        // 2. If result is failure, IPv4-non-numeric-part validation error, return failure.
        const auto result = ipv4_number_parse(part);
        if (!result) {
            error = ValidationError::Ipv4NonNumericPart;
            return std::nullopt;
        }
        // 4. Append result[0] to numbers.
        numbers[count++] = *result;
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    // NOTE: The size check of step 3 runs as parts are read, so a fifth part fails as too
    // many parts even when an earlier part is not numeric; both are failures.
    // 7. If any but the last item in numbers is greater than 255, then return failure.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) {
            error = ValidationError::Ipv4OutOfRangePart;
            return std::nullopt;
        }
    }
    // 8. If the last item in numbers is greater than or equal to 256^(5 − numbers's size),
    // then return failure.
    const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - count));
    if (numbers[count - 1] >= limit) {
        error = ValidationError::Ipv4OutOfRangePart;
        return std::nullopt;
    }
    // 9. Let ipv4 be the last item in numbers. 10. Remove the last item from numbers.
    std::uint64_t ipv4 = numbers[count - 1];
    // 11. Let counter be 0.
    // 12. For each n of numbers: increment ipv4 by n × 256^(3 − counter); increment counter.
    for (std::size_t counter = 0; counter + 1 < count; ++counter) {
        ipv4 += numbers[counter] << (8 * (3 - counter));
    }
    // 13. Return ipv4.
    return static_cast<std::uint32_t>(ipv4);
}

// https://url.spec.whatwg.org/#concept-ipv4-serializer
void ipv4_serialize(std::string& output, std::uint32_t address) {
    // 3. For each i in the range 1 to 4, inclusive: prepend n % 256, serialized, to output;
    // if i is not 4, prepend U+002E (.) to output; set n to floor(n / 256).
    for (int shift = 24; shift >= 0; shift -= 8) {
        serialize_integer(output, (address >> shift) & 0xFF);
        if (shift != 0) {
            output.push_back('.');
        }
    }
}

// https://url.spec.whatwg.org/#concept-ipv6-parser
std::optional<Ipv6Address> ipv6_parse(std::string_view input, ValidationError& error) {
    constexpr int eof = -1;
    const auto at = [input](std::size_t i) -> int {
        return i < input.size() ? static_cast<unsigned char>(input[i]) : eof;
    };
    // 1. Let address be a new IPv6 address whose IPv6 pieces are all 0.
    Ipv6Address address{};
    // 2. Let pieceIndex be 0.
    std::size_t piece_index = 0;
    // 3. Let compress be null.
    std::optional<std::size_t> compress;
    // 4. Let pointer be a pointer for input.
    std::size_t pointer = 0;
    // 5. If c is U+003A (:), then:
    if (at(pointer) == ':') {
        // 1. If remaining does not start with U+003A (:), IPv6-invalid-compression validation
        // error, return failure.
        if (at(pointer + 1) != ':') {
            error = ValidationError::Ipv6InvalidCompression;
            return std::nullopt;
        }
        // 2. Increase pointer by 2.
        pointer += 2;
        // 3. Increase pieceIndex by 1 and then set compress to pieceIndex.
        compress = ++piece_index;
    }
    // 6. While c is not the EOF code point:
    while (at(pointer) != eof) {
        // 1. If pieceIndex is 8, IPv6-too-many-pieces validation error, return failure.
        if (piece_index == 8) {
            error = ValidationError::Ipv6TooManyPieces;
            return std::nullopt;
        }
        // 2. If c is U+003A (:), then:
        if (at(pointer) == ':') {
            // 1. If compress is non-null, IPv6-multiple-compression validation error, return
            // failure.
            if (compress) {
                error = ValidationError::Ipv6MultipleCompression;
                return std::nullopt;
            }
            // 2. Increase pointer and pieceIndex by 1, set compress to pieceIndex, and then
            // continue.
            ++pointer;
            compress = ++piece_index;
            continue;
        }
        // 3. Let value and length be 0.
        unsigned value = 0;
        std::size_t length = 0;
        // 4. While length is less than 4 and c is an ASCII hex digit, set value to value ×
        // 0x10 + c interpreted as hexadecimal number, and increase pointer and length by 1.
        while (length < 4 && at(pointer) != eof &&
               is_ascii_hex_digit(static_cast<unsigned char>(at(pointer)))) {
            value = value * 0x10 + hex_value(static_cast<unsigned char>(at(pointer)));
            ++pointer;
            ++length;
        }
        // 5. If c is U+002E (.), then:
        if (at(pointer) == '.') {
            // 1. If length is 0, IPv4-in-IPv6-invalid-code-point validation error, return
            // failure.
            if (length == 0) {
                error = ValidationError::Ipv4InIpv6InvalidCodePoint;
                return std::nullopt;
            }
            // 2. Decrease pointer by length.
            pointer -= length;
            // 3. If pieceIndex is greater than 6, IPv4-in-IPv6-too-many-pieces validation
            // error, return failure.
            if (piece_index > 6) {
                error = ValidationError::Ipv4InIpv6TooManyPieces;
                return std::nullopt;
            }
            // 4. Let numbersSeen be 0.
            int numbers_seen = 0;
            // 5. While c is not the EOF code point:
            while (at(pointer) != eof) {
                // 1. Let ipv4Piece be null.
                std::optional<unsigned> ipv4_piece;
                // 2. If numbersSeen is greater than 0, then: 1. If c is a U+002E (.) and
                // numbersSeen is less than 4, then increase pointer by 1. 2. Otherwise,
                // IPv4-in-IPv6-invalid-code-point validation error, return failure.
                if (numbers_seen > 0) {
                    if (at(pointer) == '.' && numbers_seen < 4) {
                        ++pointer;
                    } else {
                        error = ValidationError::Ipv4InIpv6InvalidCodePoint;
                        return std::nullopt;
                    }
                }
                // 3. If c is not an ASCII digit, IPv4-in-IPv6-invalid-code-point validation
                // error, return failure.
                if (at(pointer) == eof ||
                    !is_ascii_digit(static_cast<unsigned char>(at(pointer)))) {
                    error = ValidationError::Ipv4InIpv6InvalidCodePoint;
                    return std::nullopt;
                }
                // 4. While c is an ASCII digit:
                while (at(pointer) != eof &&
                       is_ascii_digit(static_cast<unsigned char>(at(pointer)))) {
                    // 1. Let number be c interpreted as decimal number.
                    const auto number = static_cast<unsigned>(at(pointer) - '0');
                    // 2. If ipv4Piece is null, then set ipv4Piece to number. Otherwise, if
                    // ipv4Piece is 0, IPv4-in-IPv6-invalid-code-point validation error,
                    // return failure. Otherwise, set ipv4Piece to ipv4Piece × 10 + number.
                    if (!ipv4_piece) {
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        error = ValidationError::Ipv4InIpv6InvalidCodePoint;
                        return std::nullopt;
                    } else {
                        ipv4_piece = *ipv4_piece * 10 + number;
                    }
                    // 3. If ipv4Piece is greater than 255, IPv4-in-IPv6-out-of-range-part
                    // validation error, return failure.
                    if (*ipv4_piece > 255) {
                        error = ValidationError::Ipv4InIpv6OutOfRangePart;
                        return std::nullopt;
                    }
                    // 4. Increase pointer by 1.
                    ++pointer;
                }
                // 5. Set address[pieceIndex] to address[pieceIndex] × 0x100 + ipv4Piece.
                address[piece_index] =
                    static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
                // 6. Increase numbersSeen by 1.
                ++numbers_seen;
                // 7. If numbersSeen is 2 or 4, then increase pieceIndex by 1.
                if (numbers_seen == 2 || numbers_seen == 4) {
                    ++piece_index;
                }
            }
            // 6. If numbersSeen is not 4, IPv4-in-IPv6-too-few-parts validation error, return
            // failure.
            if (numbers_seen != 4) {
                error = ValidationError::Ipv4InIpv6TooFewParts;
                return std::nullopt;
            }
            // 7. Break.
            break;
        }
        // 6. Otherwise, if c is U+003A (:): 1. Increase pointer by 1. 2. If c is the EOF code
        // point, IPv6-invalid-code-point validation error, return failure.
        if (at(pointer) == ':') {
            ++pointer;
            if (at(pointer) == eof) {
                error = ValidationError::Ipv6InvalidCodePoint;
                return std::nullopt;
            }
        } else if (at(pointer) != eof) {
            // 7. Otherwise, if c is not the EOF code point, IPv6-invalid-code-point validation
            // error, return failure.
            error = ValidationError::Ipv6InvalidCodePoint;
            return std::nullopt;
        }
        // 8. Set address[pieceIndex] to value.
        address[piece_index] = static_cast<std::uint16_t>(value);
        // 9. Increase pieceIndex by 1.
        ++piece_index;
    }
    // 7. If compress is non-null, then:
    if (compress) {
        // 1. Let swaps be pieceIndex − compress.
        std::size_t swaps = piece_index - *compress;
        // 2. Set pieceIndex to 7.
        piece_index = 7;
        // 3. While pieceIndex is not 0 and swaps is greater than 0, swap address[pieceIndex]
        // with address[compress + swaps − 1], and then decrease both pieceIndex and swaps by 1.
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        // 8. Otherwise, if compress is null and pieceIndex is not 8, IPv6-too-few-pieces
        // validation error, return failure.
        error = ValidationError::Ipv6TooFewPieces;
        return std::nullopt;
    }
    // 9. Return address.
    return address;
}

// https://url.spec.whatwg.org/#concept-ipv6-serializer
void ipv6_serialize(std::string& output, const Ipv6Address& address) {
    // 2. Let compress be an index to the first IPv6 piece in the first longest sequences of
    // address's IPv6 pieces that are 0. 3. If there is no sequence of address's IPv6 pieces
    // that are 0 that is longer than 1, then set compress to null.
    std::optional<std::size_t> compress;
    std::size_t longest = 1;
    for (std::size_t i = 0; i < address.size();) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < address.size() && address[end] == 0) {
            ++end;
        }
        if (end - i > longest) {
            longest = end - i;
            compress = i;
        }
        i = end;
    }
    // 4. Let ignore0 be false.
    bool ignore0 = false;
    // 5. For each pieceIndex in the range 0 to 7, inclusive:
    constexpr char digits[] = "0123456789abcdef";
    for (std::size_t piece_index = 0; piece_index < 8; ++piece_index) {
        // 1. If ignore0 is true and address[pieceIndex] is 0, then continue.
        // 2. Otherwise, if ignore0 is true, set ignore0 to false.
        if (ignore0 && address[piece_index] == 0) {
            continue;
        }
        ignore0 = false;
        // 3. If compress is pieceIndex, then: 1. Let separator be "::" if pieceIndex is 0,
        // and U+003A (:) otherwise. 2. Append separator to output. 3. Set ignore0 to true and
        // continue.
        if (compress == piece_index) {
            output.append(piece_index == 0 ? "::" : ":");
            ignore0 = true;
            continue;
        }
        // 4. Append address[pieceIndex], represented as the shortest possible lowercase
        // hexadecimal number, to output.
        const unsigned piece = address[piece_index];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (piece >> shift) & 0xF;
            if (digit != 0 || started || shift == 0) {
                output.push_back(digits[digit]);
                started = true;
            }
        }
        // 5. If pieceIndex is not 7, then append U+003A (:) to output.
        if (piece_index != 7) {
            output.push_back(':');
        }
    }
}

// https://url.spec.whatwg.org/#concept-opaque-host-parser
bool opaque_host_parse(std::string_view input, std::string& output, ValidationError& error) {
    // 1. If input contains a forbidden host code point, host-invalid-code-point validation
    // error, return failure.
    for (char c : input) {
        if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
            error = ValidationError::HostInvalidCodePoint;
            return false;
        }
    }
    // 4. Return the result of running UTF-8 percent-encode on input using the C0 control
    // percent-encode set.
    utf8_percent_encode(output, input, PercentEncodeSet::C0Control);
    return true;
}

}  // namespace vellomar::url::detail
