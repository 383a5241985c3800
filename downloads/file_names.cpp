#include "downloads/file_names.h"

#include <cstdint>

namespace vellomar::downloads {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";
constexpr unsigned max_number = 9999;
// An extension longer than this is not kept whole when the name must be cut.
constexpr std::size_t max_kept_extension_bytes = 32;

// The length of the valid UTF-8 sequence at the start of `text`, or 0 when it is not one.
std::size_t utf8_sequence_length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    std::uint8_t min_second = 0x80;
    std::uint8_t max_second = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            min_second = 0xA0;  // no overlong forms
        } else if (lead == 0xED) {
            max_second = 0x9F;  // no surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            min_second = 0x90;
        } else if (lead == 0xF4) {
            max_second = 0x8F;  // nothing above U+10FFFF
        }
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < min_second || byte(1) > max_second) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// C0 controls, DEL and the C1 controls (U+0080..U+009F, two bytes C2 80..C2 9F).
bool is_control(std::string_view sequence) {
    const auto lead = static_cast<std::uint8_t>(sequence[0]);
    if (sequence.size() == 1) {
        return lead < 0x20 || lead == 0x7F;
    }
    return sequence.size() == 2 && lead == 0xC2 && static_cast<std::uint8_t>(sequence[1]) < 0xA0;
}

// The longest prefix of `text` of at most `max_bytes` that ends on a character boundary
// (the text is valid UTF-8).
std::string_view cut(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) {
        return text;
    }
    std::size_t end = max_bytes;
    while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

bool is_space(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

struct SplitName {
    std::string_view stem;
    std::string_view extension;  // with its dot, or empty
};

// "report.pdf" -> "report" + ".pdf"; "archive.tar.gz" -> "archive" + ".tar.gz"; a name
// whose only dot is its first character has no extension.
SplitName split(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {name, {}};
    }
    std::size_t start = dot;
    constexpr std::string_view tar = ".tar";
    const std::string_view before = name.substr(0, dot);
    if (before.size() > tar.size() && before.substr(before.size() - tar.size()) == tar) {
        start = dot - tar.size();
    }
    return {name.substr(0, start), name.substr(start)};
}

// stem + middle + extension within `max_bytes`: the stem is cut, and an extension too long
// to keep whole is cut as part of the stem.
std::string fit(std::string_view stem, std::string_view middle, std::string_view extension,
                std::size_t max_bytes) {
    std::string head(stem);
    if (extension.size() > max_kept_extension_bytes) {
        head.append(extension);
        extension = {};
    }
    const std::size_t tail = middle.size() + extension.size();
    const std::string_view kept = tail < max_bytes ? cut(head, max_bytes - tail) : "";
    if (kept.empty()) {
        // Too little room to keep the parts apart; a leading dot or space must not appear.
        head.append(middle);
        head.append(extension);
        return std::string(cut(head, max_bytes));
    }
    std::string out(kept);
    out.append(middle);
    out.append(extension);
    return out;
}

}  // namespace

std::string clean_file_name(std::string_view suggested, std::size_t max_bytes) {
    // Only the last path component; a backslash separates folders on other systems.
    const std::size_t separator = suggested.find_last_of("/\\");
    if (separator != std::string_view::npos) {
        suggested.remove_prefix(separator + 1);
    }
    std::string valid;
    valid.reserve(suggested.size());
    while (!suggested.empty()) {
        const std::size_t length = utf8_sequence_length(suggested);
        if (length == 0) {
            valid.append(replacement_character);
            suggested.remove_prefix(1);
            continue;
        }
        const std::string_view sequence = suggested.substr(0, length);
        if (!is_control(sequence)) {
            valid.append(sequence);
        }
        suggested.remove_prefix(length);
    }
    std::string_view name = trim(valid);
    while (!name.empty() && name.front() == '.') {
        name = trim(name.substr(1));
    }
    if (name.empty()) {
        return std::string(cut(fallback_file_name, max_bytes));
    }
    if (name.size() <= max_bytes) {
        return std::string(name);
    }
    const SplitName parts = split(name);
    return fit(parts.stem, {}, parts.extension, max_bytes);
}

std::string numbered_file_name(std::string_view name, unsigned n, std::size_t max_bytes) {
    const SplitName parts = split(name);
    const std::string middle = " (" + std::to_string(n) + ")";
    return fit(parts.stem, middle, parts.extension, max_bytes);
}

std::optional<std::string> free_file_name(std::string_view name,
                                          const std::function<bool(std::string_view)>& taken,
                                          std::size_t max_bytes) {
    if (!taken(name)) {
        return std::string(name);
    }
    for (unsigned n = 1; n <= max_number; ++n) {
        std::string candidate = numbered_file_name(name, n, max_bytes);
        if (!taken(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace vellomar::downloads
