#include "url/percent_encode.h"

namespace vellomar::url::detail {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

}  // namespace

// https://url.spec.whatwg.org/#utf-8-percent-encode
std::size_t percent_encode_code_point(std::string& output, std::string_view input) {
    const auto lead = static_cast<unsigned char>(input[0]);
    if (lead < 0x80) {
        percent_encode_byte(output, lead);
        return 1;
    }
    const Utf8Step step = utf8_step(input);
    const std::string_view bytes =
        step.valid ? input.substr(0, step.length) : replacement_character;
    for (char byte : bytes) {
        percent_encode_byte(output, static_cast<unsigned char>(byte));
    }
    return step.length;
}

// https://url.spec.whatwg.org/#string-utf-8-percent-encode
void utf8_percent_encode(std::string& output, std::string_view input, PercentEncodeSet set,
                         bool space_as_plus) {
    const char* const data = input.data();
    const std::size_t size = input.size();
    std::size_t i = 0;
    while (i < size) {
        // Copy the longest run that needs no encoding in one go.
        const std::size_t run = find_class(table::sets, table::bit(set), input, i);
        output.append(data + i, run - i);
        if (run == size) {
            break;
        }
        if (space_as_plus && data[run] == ' ') {
            output.push_back('+');
            i = run + 1;
        } else {
            i = run + percent_encode_code_point(output, input.substr(run));
        }
    }
}

// https://url.spec.whatwg.org/#percent-decode
std::string percent_decode(std::string_view input) {
    std::string output;
    output.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        const auto byte = static_cast<unsigned char>(input[i]);
        // 2. Otherwise, if byte is 0x25 (%) and the next two bytes after byte in input are not
        // in the ranges 0x30 (0) to 0x39 (9), 0x41 (A) to 0x46 (F), and 0x61 (a) to 0x66 (f),
        // all inclusive, append byte to output.
        if (byte == '%' && i + 2 < input.size() && is_ascii_hex_digit(input[i + 1]) &&
            is_ascii_hex_digit(input[i + 2])) {
            // 3.1. Let bytePoint be the two bytes after byte in input, decoded, and then
            // interpreted as hexadecimal number.
            output.push_back(
                static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
            i += 2;
        } else {
            output.push_back(static_cast<char>(byte));
        }
    }
    return output;
}

// https://encoding.spec.whatwg.org/#utf-8-decode-without-bom
std::string utf8_decode_without_bom(std::string_view bytes) {
    std::string output;
    output.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const Utf8Step step = utf8_step(bytes.substr(i));
        if (step.valid) {
            output.append(bytes.data() + i, step.length);
        } else {
            output.append(replacement_character);
        }
        i += step.length;
    }
    return output;
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const Utf8Step step = utf8_step(bytes.substr(i));
        if (!step.valid) {
            return false;
        }
        i += step.length;
    }
    return true;
}

}  // namespace vellomar::url::detail
