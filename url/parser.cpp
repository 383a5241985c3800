// The basic URL parser (https://url.spec.whatwg.org/#concept-basic-url-parser).
//
// NOTE: The parser writes the URL's serialization as it goes, into the one string the Url
// keeps, and records where each component starts. The Standard's URL record fields map onto
// that string as follows: the path is the text from m_pathname_start to the query, one '/'
// before each segment (or the opaque path as it stands), so "append to url's path" appends
// '/' and the segment, and "shorten url's path" cuts the text back to the last '/'. The
// Standard's buffer is, in each state, the run of input that state reads, found by scanning
// ahead instead of code point by code point.
//
// Each state quotes the Standard's steps in their order, nested steps numbered from 1 under
// the step they belong to. Where a scan finds buffer, the scan's loop quotes the conditions it
// stops at in that order, and the steps under them follow the loop. Steps with nothing under
// them are validation errors that do not end parsing, which are not recorded, or steps for a
// state override: there is none, since the setters of the URL API are not offered, and such
// a step's own steps are left out.

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "url/ascii.h"
#include "url/host.h"
#include "url/percent_encode.h"
#include "url/url.h"
#include "url/validation_error.h"

namespace vellomar::url {

namespace {

using detail::PercentEncodeSet;

using detail::is_ascii_alpha;
using detail::is_ascii_digit;

// https://url.spec.whatwg.org/#scheme-state: the code points a scheme is made of, as their
// lowercase form, and 0 for every other byte.
constexpr std::array<unsigned char, 256> build_scheme_chars() {
    std::array<unsigned char, 256> t{};
    for (unsigned c = 0; c < 256; ++c) {
        const auto byte = static_cast<unsigned char>(c);
        if (detail::is_ascii_alphanumeric(byte) || byte == '+' || byte == '-' || byte == '.') {
            t[c] = detail::ascii_lower(byte);
        }
    }
    return t;
}

constexpr std::array<unsigned char, 256> scheme_chars = build_scheme_chars();

// https://url.spec.whatwg.org/#special-scheme
enum class Scheme : std::uint8_t { Ftp, File, Http, Https, Ws, Wss, Other };

Scheme classify_scheme(std::string_view scheme) {
    switch (scheme.size()) {
        case 2:
            return scheme == "ws" ? Scheme::Ws : Scheme::Other;
        case 3:
            return scheme == "ftp" ? Scheme::Ftp : scheme == "wss" ? Scheme::Wss : Scheme::Other;
        case 4:
            return scheme == "http"   ? Scheme::Http
                   : scheme == "file" ? Scheme::File
                                      : Scheme::Other;
        case 5:
            return scheme == "https" ? Scheme::Https : Scheme::Other;
        default:
            return Scheme::Other;
    }
}

// https://url.spec.whatwg.org/#default-port
std::optional<std::uint16_t> default_port(Scheme scheme) {
    switch (scheme) {
        case Scheme::Ftp:
            return 21;
        case Scheme::Http:
        case Scheme::Ws:
            return 80;
        case Scheme::Https:
        case Scheme::Wss:
            return 443;
        case Scheme::File:
        case Scheme::Other:
            return std::nullopt;
    }
    return std::nullopt;
}

// https://url.spec.whatwg.org/#windows-drive-letter
constexpr bool is_windows_drive_letter(std::string_view text) {
    return text.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(text[0])) &&
           (text[1] == ':' || text[1] == '|');
}

// https://url.spec.whatwg.org/#normalized-windows-drive-letter
constexpr bool is_normalized_windows_drive_letter(std::string_view text) {
    return is_windows_drive_letter(text) && text[1] == ':';
}

// https://url.spec.whatwg.org/#start-with-a-windows-drive-letter
constexpr bool starts_with_windows_drive_letter(std::string_view text) {
    // 1. Its length is greater than or equal to 2.
    // 2. Its first two code points are a Windows drive letter.
    // 3. Its length is 2 or its third code point is U+002F (/), U+005C (\), U+003F (?), or
    // U+0023 (#).
    return text.size() >= 2 && is_windows_drive_letter(text.substr(0, 2)) &&
           (text.size() == 2 || text[2] == '/' || text[2] == '\\' || text[2] == '?' ||
            text[2] == '#');
}

constexpr bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const char folded = static_cast<char>((c >= 'A' && c <= 'Z') ? (c | 0x20) : c);
        if (folded != lower[i]) {
            return false;
        }
    }
    return true;
}

// Whether `segment` can be a single-dot or double-dot segment at all.
constexpr bool may_be_dot_segment(std::string_view segment) {
    return !segment.empty() && segment.size() <= 6 && (segment[0] == '.' || segment[0] == '%');
}

// https://url.spec.whatwg.org/#single-dot-path-segment
constexpr bool is_single_dot_segment(std::string_view segment) {
    return segment == "." || equals_ignoring_ascii_case(segment, "%2e");
}

// https://url.spec.whatwg.org/#double-dot-path-segment
constexpr bool is_double_dot_segment(std::string_view segment) {
    return segment == ".." || equals_ignoring_ascii_case(segment, ".%2e") ||
           equals_ignoring_ascii_case(segment, "%2e.") ||
           equals_ignoring_ascii_case(segment, "%2e%2e");
}

// Bytes at which the scanning loops of the states below stop, one bit per loop.
namespace stop {

constexpr std::uint8_t path = 1;       // path percent-encode set, '/', '\\', '?', '#'
constexpr std::uint8_t host = 2;       // ':', '/', '\\', '?', '#', '[', ']'
constexpr std::uint8_t authority = 4;  // '/', '\\', '?', '#', '@', ':', '['

constexpr std::array<std::uint8_t, 256> build() {
    std::array<std::uint8_t, 256> t{};
    for (unsigned c = 0; c < 256; ++c) {
        if (detail::in_set(static_cast<unsigned char>(c), PercentEncodeSet::Path)) {
            t[c] |= path;
        }
    }
    for (unsigned char c : std::string_view("/\\?#")) {
        t[c] |= path | host | authority;
    }
    for (unsigned char c : std::string_view(":[]")) {
        t[c] |= host;
    }
    for (unsigned char c : std::string_view("@:[")) {
        t[c] |= authority;
    }
    return t;
}

inline constexpr std::array<std::uint8_t, 256> table = build();

// The first index from `from` on whose byte has `bit`, or text.size().
inline std::size_t find(std::string_view text, std::size_t from, std::uint8_t bit) {
    return detail::find_class(table, bit, text, from);
}

}  // namespace stop

// https://infra.spec.whatwg.org/#c0-control-or-space
constexpr bool is_c0_control_or_space(unsigned char c) {
    return c <= 0x20;
}

// https://infra.spec.whatwg.org/#ascii-tab-or-newline
constexpr bool is_ascii_tab_or_newline(unsigned char c) {
    return c == '\t' || c == '\n' || c == '\r';
}

// Whether `text` has a byte below U+000E, which every ASCII tab or newline is.
// NOTE: Eight bytes a step: (x - 0x0E..0E) & ~x has the high bit of a byte set for each byte
// below 0x0E (and no set high bit at all when there is none), so the common input, which has
// none, costs a few instructions per eight bytes.
bool may_contain_tab_or_newline(std::string_view text) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t high_bits = 0x8080808080808080;
    const char* const data = text.data();
    std::uint64_t seen = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        seen |= (word - ones * 0x0E) & ~word;
    }
    // The last few bytes, as the word that ends the text when there is one.
    if (i != text.size() && text.size() >= 8) {
        std::uint64_t word;
        std::memcpy(&word, data + text.size() - 8, sizeof word);
        seen |= (word - ones * 0x0E) & ~word;
        i = text.size();
    }
    for (; i < text.size(); ++i) {
        if (static_cast<unsigned char>(data[i]) < 0x0E) {
            return true;
        }
    }
    return (seen & high_bits) != 0;
}

}  // namespace

class Parser {
public:
    // NOTE: A Url that did not come from the parser (a default-constructed one) has no scheme
    // and counts as no base.
    Parser(std::string_view input, const Url* base)
        : m_input(input), m_base(base != nullptr && base->m_protocol_end != 0 ? base : nullptr) {}

    // https://url.spec.whatwg.org/#concept-basic-url-parser
    // Returns true with the URL in url(), or false with the reason in failure().
    // NOTE: The URL stays in the parser until the caller moves it out, which saves moving it
    // through an optional on the way.
    bool basic_parse();

    Url& url() { return m_url; }

    ValidationError failure() const { return m_failure; }

private:
    enum class State : std::uint8_t {
        SchemeStart,
        NoScheme,
        SpecialRelativeOrAuthority,
        PathOrAuthority,
        Relative,
        RelativeSlash,
        SpecialAuthoritySlashes,
        SpecialAuthorityIgnoreSlashes,
        Authority,  // followed by the host state
        Port,
        File,
        FileSlash,
        FileHost,
        PathStart,
        Path,
        OpaquePath,
        Query,
        Fragment,
    };

    static constexpr int eof = -1;

    // The code point at `index`, or eof past the end.
    int at(std::size_t index) const {
        return index < m_input.size() ? static_cast<unsigned char>(m_input[index]) : eof;
    }

    bool special() const { return m_url.m_special; }

    std::string& out() { return m_url.m_href; }

    bool fail(ValidationError error) {
        m_failure = error;
        return false;
    }

    void set_scheme(std::string_view lowercase_scheme);
    void scheme_written();
    void copy_base_scheme();
    void set_null_host();
    void begin_authority();
    void end_host();
    void copy_base_authority();
    void begin_path();
    void copy_base_path();
    void copy_base_query();
    void begin_query();
    void begin_fragment();
    void shorten_path();
    void finish();

    void scheme_state(State& state, std::size_t& pointer);
    bool authority_state(std::size_t& pointer, std::size_t& host_end);
    bool host_state(State& state, std::size_t& pointer, std::size_t host_end);
    bool port_state(std::size_t& pointer);
    bool file_host_state(State& state, std::size_t& pointer);
    void path_state(State& state, std::size_t& pointer);
    void opaque_path_state(State& state, std::size_t& pointer);
    void query_state(State& state, std::size_t& pointer);
    void fragment_state(std::size_t pointer);

    std::string_view m_input;
    const Url* m_base;
    Url m_url;
    Scheme m_scheme = Scheme::Other;
    ValidationError m_failure = ValidationError::MissingSchemeNonRelativeUrl;
};

void Parser::set_scheme(std::string_view lowercase_scheme) {
    out().append(lowercase_scheme);
    out().push_back(':');
    scheme_written();
}

// Records the scheme that the output now holds, followed by ':'.
void Parser::scheme_written() {
    m_scheme = classify_scheme(std::string_view(out()).substr(0, out().size() - 1));
    m_url.m_special = m_scheme != Scheme::Other;
    m_url.m_protocol_end = static_cast<std::uint32_t>(out().size());
    set_null_host();
}

void Parser::copy_base_scheme() {
    out().assign(m_base->m_href, 0, m_base->m_protocol_end);
    m_scheme = classify_scheme(m_base->scheme());
    m_url.m_special = m_base->m_special;
    m_url.m_protocol_end = m_base->m_protocol_end;
    set_null_host();
}

void Parser::set_null_host() {
    const auto end = static_cast<std::uint32_t>(out().size());
    m_url.m_has_host = false;
    m_url.m_username_end = m_url.m_host_start = m_url.m_host_end = m_url.m_port_start = end;
    m_url.m_port.reset();
}

// Writes the "//" that the serializer puts before a host, which every state that leads to
// the host state (or sets a host) is about to give the URL.
void Parser::begin_authority() {
    out().resize(m_url.m_protocol_end);
    out().append("//", 2);
    const auto end = static_cast<std::uint32_t>(out().size());
    m_url.m_has_host = true;
    m_url.m_username_end = m_url.m_host_start = m_url.m_host_end = m_url.m_port_start = end;
    m_url.m_port.reset();
}

void Parser::end_host() {
    m_url.m_host_end = m_url.m_port_start = static_cast<std::uint32_t>(out().size());
}

// Sets url's username, password, host and port to base's. The base has the same scheme, so
// the offsets carry over unchanged.
void Parser::copy_base_authority() {
    const Url& base = *m_base;
    out().resize(m_url.m_protocol_end);
    if (!base.m_has_host) {
        set_null_host();
        return;
    }
    const std::uint32_t authority_end = base.m_port ? base.m_pathname_start : base.m_host_end;
    out().append(base.m_href, base.m_protocol_end, authority_end - base.m_protocol_end);
    m_url.m_has_host = true;
    m_url.m_username_end = base.m_username_end;
    m_url.m_host_start = base.m_host_start;
    m_url.m_host_end = base.m_host_end;
    m_url.m_port_start = base.m_port_start;
    m_url.m_port = base.m_port;
}

void Parser::begin_path() {
    m_url.m_pathname_start = static_cast<std::uint32_t>(out().size());
}

void Parser::copy_base_path() {
    begin_path();
    const Url& base = *m_base;
    out().append(base.m_href, base.m_pathname_start, base.m_search_start - base.m_pathname_start);
}

void Parser::copy_base_query() {
    const Url& base = *m_base;
    if (base.m_has_query) {
        m_url.m_search_start = static_cast<std::uint32_t>(out().size());
        m_url.m_has_query = true;
        out().append(base.m_href, base.m_search_start, base.m_hash_start - base.m_search_start);
    }
}

void Parser::begin_query() {
    m_url.m_search_start = static_cast<std::uint32_t>(out().size());
    m_url.m_has_query = true;
    out().push_back('?');
}

void Parser::begin_fragment() {
    if (!m_url.m_has_query) {
        m_url.m_search_start = static_cast<std::uint32_t>(out().size());
    }
    m_url.m_hash_start = static_cast<std::uint32_t>(out().size());
    m_url.m_has_fragment = true;
    out().push_back('#');
}

// https://url.spec.whatwg.org/#shorten-a-urls-path
void Parser::shorten_path() {
    // 1. Assert: url does not have an opaque path.
    // 2. Let path be url's path.
    std::string& href = out();
    const std::string_view path(href.data() + m_url.m_pathname_start,
                                href.size() - m_url.m_pathname_start);
    // 3. If url's scheme is "file", path's size is 1, and path[0] is a normalized Windows
    // drive letter, then return.
    if (m_scheme == Scheme::File && path.size() == 3 &&
        is_normalized_windows_drive_letter(path.substr(1))) {
        return;
    }
    // 4. Remove path's last item, if any.
    const std::size_t last = path.rfind('/');
    if (last != std::string_view::npos) {
        href.resize(m_url.m_pathname_start + last);
    }
}

// https://url.spec.whatwg.org/#url-serializing, for what the parse has not written yet.
void Parser::finish() {
    std::string& href = out();
    const auto size = static_cast<std::uint32_t>(href.size());
    if (!m_url.m_has_query) {
        m_url.m_search_start = m_url.m_has_fragment ? m_url.m_hash_start : size;
    }
    if (!m_url.m_has_fragment) {
        m_url.m_hash_start = size;
    }
    // 2. If url's host is null, url does not have an opaque path, url's path's size is
    // greater than 1, and url's path[0] is the empty string, then append U+002F (/) followed
    // by U+002E (.) to output.
    if (!m_url.m_has_host && !m_url.m_has_opaque_path &&
        m_url.m_search_start - m_url.m_pathname_start >= 2 &&
        href.compare(m_url.m_pathname_start, 2, "//") == 0) {
        href.insert(m_url.m_pathname_start, "/.");
        m_url.m_pathname_start += 2;
        m_url.m_search_start += 2;
        m_url.m_hash_start += 2;
    }
}

// https://url.spec.whatwg.org/#scheme-state
// NOTE: The scheme start state has checked that c, the scheme's first code point, is an
// ASCII alpha.
void Parser::scheme_state(State& state, std::size_t& pointer) {
    // 1. If c is an ASCII alphanumeric, U+002B (+), U+002D (-), or U+002E (.), append c,
    // lowercased, to buffer.
    // NOTE: buffer runs from pointer to end. The two schemes most URLs have, in lowercase, are
    // recognised without the scan. The scan notes whether any byte differs from its lowercase
    // form, since most schemes are written in lowercase already.
    std::size_t end = pointer;
    const std::string_view rest = m_input.substr(pointer);
    if (rest.starts_with("https:")) {
        end += 5;
    } else if (rest.starts_with("http:")) {
        end += 4;
    }
    unsigned uppercase = 0;
    while (end < m_input.size()) {
        const auto byte = static_cast<unsigned char>(m_input[end]);
        const unsigned char lower = scheme_chars[byte];
        if (lower == 0) {
            break;
        }
        uppercase |= lower ^ byte;
        ++end;
    }
    // 2. Otherwise, if c is U+003A (:), then:
    if (at(end) == ':') {
        // 1. If state override is given, then: ...
        // 2. Set url's scheme to buffer.
        // NOTE: The scheme and its ':' are copied in one go and lowercased where they stand;
        // the scheme starts the input, so the output is still empty.
        std::string& href = out();
        href.append(m_input.data() + pointer, end - pointer + 1);
        if (uppercase != 0) {
            char* const written = href.data();
            for (std::size_t i = 0; i < end - pointer; ++i) {
                written[i] =
                    static_cast<char>(scheme_chars[static_cast<unsigned char>(written[i])]);
            }
        }
        scheme_written();
        // 3. If state override is given, then: ...
        // 4. Set buffer to the empty string.
        pointer = end + 1;
        if (m_scheme == Scheme::File) {
            // 5. If url's scheme is "file", then:
            // 1. If remaining does not start with "//", special-scheme-missing-following-solidus
            // validation error.
            // 2. Set state to file state.
            state = State::File;
        } else if (special() && m_base != nullptr && m_base->scheme() == m_url.scheme()) {
            // 6. Otherwise, if url is special, base is non-null, and base's scheme is url's
            // scheme:
            // 1. Assert: base is special (and therefore does not have an opaque path).
            // 2. Set state to special relative or authority state.
            state = State::SpecialRelativeOrAuthority;
        } else if (special()) {
            // 7. Otherwise, if url is special, set state to special authority slashes state.
            state = State::SpecialAuthoritySlashes;
        } else if (at(pointer) == '/') {
            // 8. Otherwise, if remaining starts with an U+002F (/), set state to path or
            // authority state and increase pointer by 1.
            state = State::PathOrAuthority;
            ++pointer;
        } else {
            // 9. Otherwise, set url's path to the empty string and set state to opaque path
            // state.
            m_url.m_has_opaque_path = true;
            begin_path();
            state = State::OpaquePath;
        }
        return;
    }
    // 3. Otherwise, if state override is not given, set buffer to the empty string, state to
    // no scheme state, and start over (from the first code point in input).
    state = State::NoScheme;
    pointer = 0;
    // 4. Otherwise, return failure.
}

// https://url.spec.whatwg.org/#authority-state
// Returns false on failure. Otherwise leaves pointer at the host's start and `host_end` where
// the host ends (at the U+003A (:) before a port or at the end of the authority), or npos
// when the host state has to find that itself.
// NOTE: The Standard collects the authority into buffer and, at each U+0040 (@), moves what
// it has into the credentials, encoding earlier at signs as "%40"; at the end of the
// authority it moves the pointer back to the start of the host. Scanning ahead for the last
// U+0040 (@) before the end of the authority gives the same username, password and host. The
// same scan finds where a host without brackets ends: at the first U+003A (:) after the last
// U+0040 (@), or at the end of the authority.
bool Parser::authority_state(std::size_t& pointer, std::size_t& host_end) {
    begin_authority();
    std::size_t end = pointer;
    std::size_t at_sign = std::string_view::npos;
    std::size_t host_colon = std::string_view::npos;
    bool bracket = false;
    for (;; ++end) {
        end = stop::find(m_input, end, stop::authority);
        const int c = at(end);
        if (c == '@') {
            // 1. If c is U+0040 (@), then: (below, for the last one)
            at_sign = end;
            host_colon = std::string_view::npos;
            bracket = false;
        } else if (c == eof || c == '/' || c == '?' || c == '#' || (c == '\\' && special())) {
            // 2. Otherwise, if one of the following is true: c is the EOF code point, U+002F
            // (/), U+003F (?), or U+0023 (#); url is special and c is U+005C (\); then:
            // (below)
            break;
        } else if (c == ':') {
            // 3. Otherwise, append c to buffer.
            // NOTE: The scan notes the first U+003A (:) and any U+005B ([) after the last
            // U+0040 (@).
            host_colon = host_colon == std::string_view::npos ? end : host_colon;
        } else if (c == '[') {
            bracket = true;
        }
    }
    if (at_sign != std::string_view::npos) {
        // 1. If c is U+0040 (@), then:
        // 1. Invalid-credentials validation error.
        // 2. If atSignSeen is true, then prepend "%40" to buffer.
        // 3. Set atSignSeen to true.
        // 4. For each codePoint in buffer:
        // 1. If codePoint is U+003A (:) and passwordTokenSeen is false, then set
        // passwordTokenSeen to true and continue.
        // 2. Let encodedCodePoints be the result of running UTF-8 percent-encode codePoint
        // using the userinfo percent-encode set.
        // 3. If passwordTokenSeen is true, then append encodedCodePoints to url's password.
        // 4. Otherwise, append encodedCodePoints to url's username.
        // NOTE: The credentials are the input before the last U+0040 (@); the at signs before
        // it are in the userinfo percent-encode set, so they come out as "%40".
        const std::string_view credentials = m_input.substr(pointer, at_sign - pointer);
        const std::size_t colon = credentials.find(':');
        const std::size_t credentials_start = out().size();
        detail::utf8_percent_encode(out(), credentials.substr(0, colon),
                                    PercentEncodeSet::Userinfo);
        m_url.m_username_end = static_cast<std::uint32_t>(out().size());
        if (colon != std::string_view::npos && colon + 1 < credentials.size()) {
            out().push_back(':');
            detail::utf8_percent_encode(out(), credentials.substr(colon + 1),
                                        PercentEncodeSet::Userinfo);
        }
        if (out().size() != credentials_start) {
            out().push_back('@');
        }
        // 5. Set buffer to the empty string.
        pointer = at_sign + 1;
    }
    // 2. Otherwise, if one of the following is true: c is the EOF code point, U+002F (/),
    // U+003F (?), or U+0023 (#); url is special and c is U+005C (\); then:
    // 1. If atSignSeen is true and buffer is the empty string, host-missing validation error,
    // return failure.
    if (at_sign != std::string_view::npos && pointer == end) {
        return fail(ValidationError::HostMissing);
    }
    // 2. Decrease pointer by buffer's code point length + 1, set buffer to the empty string,
    // and set state to host state.
    m_url.m_host_start = static_cast<std::uint32_t>(out().size());
    if (bracket) {
        host_end = std::string_view::npos;
    } else {
        host_end = host_colon == std::string_view::npos ? end : host_colon;
    }
    return true;
}

// https://url.spec.whatwg.org/#host-state
// `host_end` is where the host ends, as the authority state found it, or npos.
bool Parser::host_state(State& state, std::size_t& pointer, std::size_t host_end) {
    // 1. If state override is given and url's scheme is "file", then decrease pointer by 1 and
    // set state to file host state.
    // NOTE: buffer runs from pointer to end: the loop runs step 4 for each code point up to
    // the one that steps 2 and 3 act on.
    std::size_t end = host_end;
    if (end == std::string_view::npos) {
        bool inside_brackets = false;
        for (end = pointer;; ++end) {
            end = stop::find(m_input, end, stop::host);
            const int c = at(end);
            // 2. Otherwise, if c is U+003A (:) and insideBrackets is false: (below)
            if (c == ':' && !inside_brackets) {
                break;
            }
            // 3. Otherwise, if one of the following is true: c is the EOF code point, U+002F
            // (/), U+003F (?), or U+0023 (#); url is special and c is U+005C (\); then
            // (below)
            if (c == eof || c == '/' || c == '?' || c == '#' || (c == '\\' && special())) {
                break;
            }
            // 4. Otherwise:
            // 1. If c is U+005B ([), then set insideBrackets to true.
            // 2. If c is U+005D (]), then set insideBrackets to false.
            // 3. Append c to buffer.
            if (c == '[') {
                inside_brackets = true;
            } else if (c == ']') {
                inside_brackets = false;
            }
        }
    }
    const std::string_view buffer = m_input.substr(pointer, end - pointer);
    if (at(end) == ':') {
        // 2. Otherwise, if c is U+003A (:) and insideBrackets is false:
        // 1. If buffer is the empty string, host-missing validation error, return failure.
        if (buffer.empty()) {
            return fail(ValidationError::HostMissing);
        }
        // 2. If state override is given and state override is hostname state, then return
        // failure.
        // 3. Let host be the result of host parsing buffer with url is not special.
        // 4. If host is failure, then return failure.
        if (!detail::host_parse(buffer, !special(), out(), m_failure)) {
            return false;
        }
        // 5. Set url's host to host, buffer to the empty string, and state to port state.
        end_host();
        state = State::Port;
        pointer = end + 1;
        return true;
    }
    // 3. Otherwise, if one of the following is true: c is the EOF code point, U+002F (/),
    // U+003F (?), or U+0023 (#); url is special and c is U+005C (\); then decrease pointer by
    // 1, and:
    // 1. If url is special and buffer is the empty string, host-missing validation error,
    // return failure.
    if (special() && buffer.empty()) {
        return fail(ValidationError::HostMissing);
    }
    // 2. Otherwise, if state override is given, buffer is the empty string, and either url
    // includes credentials or url's port is non-null, then return failure.
    // 3. Let host be the result of host parsing buffer with url is not special.
    // 4. If host is failure, then return failure.
    if (!detail::host_parse(buffer, !special(), out(), m_failure)) {
        return false;
    }
    // 5. Set url's host to host, buffer to the empty string, and state to path start state.
    // 6. If state override is given, then return.
    end_host();
    state = State::PathStart;
    pointer = end;
    return true;
}

// https://url.spec.whatwg.org/#port-state
bool Parser::port_state(std::size_t& pointer) {
    // 1. If c is an ASCII digit, append c to buffer.
    // NOTE: buffer runs from pointer to end.
    std::size_t end = pointer;
    while (end < m_input.size() && is_ascii_digit(static_cast<unsigned char>(m_input[end]))) {
        ++end;
    }
    // 2. Otherwise, if one of the following is true: c is the EOF code point, U+002F (/),
    // U+003F (?), or U+0023 (#); url is special and c is U+005C (\); or state override is
    // given, then:
    const int c = at(end);
    if (c == eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
        // 1. If buffer is not the empty string:
        if (end != pointer) {
            // 1. Let port be the mathematical integer value that is represented by buffer in
            // radix-10 using ASCII digits for digits with values 0 through 9.
            // 2. If port is not a 16-bit unsigned integer, port-out-of-range validation error,
            // return failure.
            std::uint32_t port = 0;
            for (std::size_t i = pointer; i < end; ++i) {
                port = port * 10 + static_cast<std::uint32_t>(m_input[i] - '0');
                if (port > 65535) {
                    return fail(ValidationError::PortOutOfRange);
                }
            }
            // 3. Set url's port to null, if port is url's scheme's default port; otherwise to
            // port.
            if (default_port(m_scheme) != port) {
                m_url.m_port = static_cast<std::uint16_t>(port);
                m_url.m_port_start = static_cast<std::uint32_t>(out().size());
                out().push_back(':');
                detail::serialize_integer(out(), port);
            }
            // 4. Set buffer to the empty string.
            // 5. If state override is given, then return.
        }
        // 2. If state override is given, then return failure.
        // 3. Set state to path start state and decrease pointer by 1.
        pointer = end;
        return true;
    }
    // 3. Otherwise, port-invalid validation error, return failure.
    return fail(ValidationError::PortInvalid);
}

// https://url.spec.whatwg.org/#file-host-state
bool Parser::file_host_state(State& state, std::size_t& pointer) {
    std::size_t end = pointer;
    for (; end < m_input.size(); ++end) {
        const char c = m_input[end];
        // 1. If c is the EOF code point, U+002F (/), U+005C (\), U+003F (?), or U+0023 (#),
        // then decrease pointer by 1 and then: (below)
        if (c == '/' || c == '\\' || c == '?' || c == '#') {
            break;
        }
        // 2. Otherwise, append c to buffer.
    }
    const std::string_view buffer = m_input.substr(pointer, end - pointer);
    // 1. If c is the EOF code point, U+002F (/), U+005C (\), U+003F (?), or U+0023 (#), then
    // decrease pointer by 1 and then:
    // 1. If state override is not given and buffer is a Windows drive letter,
    // file-invalid-Windows-drive-letter-host validation error, set state to path state.
    // NOTE: This is a (platform-independent) Windows drive letter quirk. buffer is not reset
    // here and instead used in the path state, which therefore reads it again from its start.
    if (is_windows_drive_letter(buffer)) {
        begin_path();
        state = State::Path;
        return true;
    }
    if (buffer.empty()) {
        // 2. Otherwise, if buffer is the empty string, then:
        // 1. Set url's host to the empty string.
        // NOTE: The file state has done so already.
        // 2. If state override is given, then return.
        // 3. Set state to path start state.
    } else {
        // 3. Otherwise, run these steps:
        // 1. Let host be the result of host parsing buffer with url is not special.
        // 2. If host is failure, then return failure.
        if (!detail::host_parse(buffer, !special(), out(), m_failure)) {
            return false;
        }
        // 3. If host is "localhost", then set host to the empty string.
        if (std::string_view(out()).substr(m_url.m_host_start) == "localhost") {
            out().resize(m_url.m_host_start);
        }
        // 4. Set url's host to host.
        end_host();
        // 5. If state override is given, then return.
        // 6. Set buffer to the empty string and state to path start state.
    }
    state = State::PathStart;
    pointer = end;
    return true;
}

// https://url.spec.whatwg.org/#path-state
// NOTE: Segments are copied from the input in bulk. Percent-encoding turns one byte into three
// and never yields '.' or "%2E" for a byte of its own, and '.', '%', ':', '|' and the ASCII
// alphanumerics are not encoded, so buffer is a dot segment or a Windows drive letter exactly
// when the segment's input is; the input tells which segments need a closer look.
void Parser::path_state(State& state, std::size_t& pointer) {
    std::string& href = out();
    const char* const data = m_input.data();
    // Where the '/' before the current segment is (or will be, once copied) in the output.
    std::size_t segment_out = href.size();
    href.push_back('/');
    std::size_t segment_in = pointer;  // the current segment's first input byte
    std::size_t run = pointer;         // input from here on is still to be copied
    std::size_t i = pointer;
    for (;;) {
        i = stop::find(m_input, i, stop::path);
        const int c = at(i);
        const bool slash = c == '/' || (c == '\\' && special());
        // 1. If one of the following is true: c is the EOF code point or U+002F (/); url is
        // special and c is U+005C (\); state override is not given and c is U+003F (?) or
        // U+0023 (#); then:
        if (slash || c == eof || c == '?' || c == '#') {
            // 1. If url is special and c is U+005C (\), invalid-reverse-solidus validation
            // error.
            const std::string_view segment = m_input.substr(segment_in, i - segment_in);
            const bool dot_like = may_be_dot_segment(segment);
            const bool drive_letter = m_scheme == Scheme::File &&
                                      segment_out == m_url.m_pathname_start &&
                                      is_windows_drive_letter(segment);
            if (dot_like || drive_letter) {
                href.append(data + run, i - run);
                run = i;
                const std::string_view buffer(href.data() + segment_out + 1,
                                              href.size() - segment_out - 1);
                if (is_double_dot_segment(buffer)) {
                    // 2. If buffer is a double-dot URL path segment, then:
                    // 1. Shorten url's path.
                    // 2. If neither c is U+002F (/), nor url is special and c is U+005C (\),
                    // append the empty string to url's path.
                    href.resize(segment_out);
                    shorten_path();
                    if (!slash) {
                        href.push_back('/');
                    }
                } else if (is_single_dot_segment(buffer)) {
                    // 3. Otherwise, if buffer is a single-dot URL path segment and if neither c
                    // is U+002F (/), nor url is special and c is U+005C (\), append the empty
                    // string to url's path.
                    href.resize(segment_out);
                    if (!slash) {
                        href.push_back('/');
                    }
                } else {
                    // 4. Otherwise, if buffer is not a single-dot URL path segment, then:
                    // 1. If url's scheme is "file", url's path is empty, and buffer is a
                    // Windows drive letter, then replace the second code point in buffer with
                    // U+003A (:).
                    // 2. Append buffer to url's path.
                    if (drive_letter) {
                        href[segment_out + 2] = ':';
                    }
                }
            }
            // 5. Set buffer to the empty string.
            if (slash) {
                // NOTE: The next segment starts; a U+005C (\) in the input becomes the
                // U+002F (/) before it in the output.
                if (c == '\\') {
                    href.append(data + run, i - run);
                    segment_out = href.size();
                    href.push_back('/');
                    run = i + 1;
                } else {
                    segment_out = href.size() + (i - run);
                }
                segment_in = ++i;
                continue;
            }
            href.append(data + run, i - run);
            pointer = i + 1;
            if (c == '?') {
                // 6. If c is U+003F (?), then set url's query to the empty string and state to
                // query state.
                begin_query();
                state = State::Query;
            } else if (c == '#') {
                // 7. If c is U+0023 (#), then set url's fragment to the empty string and state
                // to fragment state.
                begin_fragment();
                state = State::Fragment;
            } else {
                pointer = i;
            }
            return;
        }
        // 2. Otherwise, run these steps:
        // 1. If c is not a URL code point and not U+0025 (%), invalid-URL-unit validation
        // error.
        // 2. If c is U+0025 (%) and remaining does not start with two ASCII hex digits,
        // invalid-URL-unit validation error.
        // 3. UTF-8 percent-encode c using the path percent-encode set and append the result to
        // buffer.
        // NOTE: The scan stops at U+005C (\) for special URLs; in other URLs it is not in the
        // path percent-encode set and is copied as it is.
        if (c == '\\') {
            ++i;
            continue;
        }
        href.append(data + run, i - run);
        i += detail::percent_encode_code_point(href, m_input.substr(i));
        run = i;
    }
}

// https://url.spec.whatwg.org/#cannot-be-a-base-url-path-state
// NOTE: Step 4 runs for a whole run of code points at once, up to the next U+003F (?),
// U+0023 (#) or U+0020 SPACE, which the C0 control percent-encode set does not contain.
void Parser::opaque_path_state(State& state, std::size_t& pointer) {
    for (;;) {
        const int c = at(pointer);
        if (c == '?') {
            // 1. If c is U+003F (?), then set url's query to the empty string and state to
            // query state.
            begin_query();
            state = State::Query;
            ++pointer;
            return;
        }
        if (c == '#') {
            // 2. Otherwise, if c is U+0023 (#), then set url's fragment to the empty string and
            // state to fragment state.
            begin_fragment();
            state = State::Fragment;
            ++pointer;
            return;
        }
        if (c == ' ') {
            // 3. Otherwise, if c is U+0020 SPACE:
            // 1. Invalid-URL-unit validation error.
            // 2. If remaining starts with U+003F (?) or U+0023 (#), then append "%20" to url's
            // path.
            // 3. Otherwise, append U+0020 SPACE to url's path.
            const int next = at(pointer + 1);
            if (next == '?' || next == '#') {
                out().append("%20");
            } else {
                out().push_back(' ');
            }
            ++pointer;
            continue;
        }
        if (c == eof) {
            return;
        }
        // 4. Otherwise, if c is not the EOF code point:
        // 1. If c is not a URL code point and not U+0025 (%), invalid-URL-unit validation
        // error.
        // 2. If c is U+0025 (%) and remaining does not start with two ASCII hex digits,
        // invalid-URL-unit validation error.
        // 3. UTF-8 percent-encode c using the C0 control percent-encode set and append the
        // result to url's path.
        std::size_t end = pointer + 1;
        while (end < m_input.size() && m_input[end] != '?' && m_input[end] != '#' &&
               m_input[end] != ' ') {
            ++end;
        }
        detail::utf8_percent_encode(out(), m_input.substr(pointer, end - pointer),
                                    PercentEncodeSet::C0Control);
        pointer = end;
    }
}

// https://url.spec.whatwg.org/#query-state
// NOTE: The encoding is always UTF-8, so buffer is encoded as it is collected: U+0023 (#) is
// in both query percent-encode sets, so the scan for bytes to encode also finds where buffer
// ends (a UTF-8 sequence never takes in a U+0023 (#), which is no continuation byte).
void Parser::query_state(State& state, std::size_t& pointer) {
    // 1. If encoding is not UTF-8 and one of the following is true: url is not special; url's
    // scheme is "ws" or "wss"; then set encoding to UTF-8.
    // NOTE: Step 2.1's queryPercentEncodeSet, which the scan needs from the start.
    const std::uint8_t set =
        detail::table::bit(special() ? PercentEncodeSet::SpecialQuery : PercentEncodeSet::Query);
    std::string& href = out();
    const char* const data = m_input.data();
    std::size_t run = pointer;
    std::size_t end = pointer;
    for (;;) {
        end = detail::find_class(detail::table::sets, set, m_input, end);
        href.append(data + run, end - run);
        // 2. If one of the following is true: state override is not given and c is U+0023
        // (#); c is the EOF code point; then:
        if (end == m_input.size() || data[end] == '#') {
            break;
        }
        // 3. Otherwise, if c is not the EOF code point:
        // 1. If c is not a URL code point and not U+0025 (%), invalid-URL-unit validation
        // error.
        // 2. If c is U+0025 (%) and remaining does not start with two ASCII hex digits,
        // invalid-URL-unit validation error.
        // 3. Append c to buffer.
        end += detail::percent_encode_code_point(href, m_input.substr(end));
        run = end;
    }
    // 1. Let queryPercentEncodeSet be the special-query percent-encode set if url is special;
    // otherwise the query percent-encode set.
    // 2. Percent-encode after encoding, with encoding, buffer, and queryPercentEncodeSet, and
    // append the result to url's query.
    // 3. Set buffer to the empty string.
    pointer = end;
    // 4. If c is U+0023 (#), then set url's fragment to the empty string and state to
    // fragment state.
    if (at(end) == '#') {
        begin_fragment();
        state = State::Fragment;
        ++pointer;
    }
}

// https://url.spec.whatwg.org/#fragment-state
void Parser::fragment_state(std::size_t pointer) {
    // 1. If c is not the EOF code point, then:
    // 1. If c is not a URL code point and not U+0025 (%), invalid-URL-unit validation error.
    // 2. If c is U+0025 (%) and remaining does not start with two ASCII hex digits,
    // invalid-URL-unit validation error.
    // 3. UTF-8 percent-encode c using the fragment percent-encode set and append the result to
    // url's fragment.
    detail::utf8_percent_encode(out(), m_input.substr(pointer), PercentEncodeSet::Fragment);
}

bool Parser::basic_parse() {
    const Url* base = m_base;
    // NOTE: The output rarely outgrows the input by more than a few characters, so one
    // reservation covers the common case.
    out().reserve(m_input.size() + (base != nullptr ? base->m_href.size() : 0) + 16);
    State state = State::SchemeStart;
    std::size_t pointer = 0;
    for (;;) {
        const int c = at(pointer);
        switch (state) {
            case State::SchemeStart:
                // https://url.spec.whatwg.org/#scheme-start-state
                // 1. If c is an ASCII alpha, append c, lowercased, to buffer, and set state to
                // scheme state.
                if (c != eof && is_ascii_alpha(static_cast<unsigned char>(c))) {
                    scheme_state(state, pointer);
                } else {
                    // 2. Otherwise, if state override is not given, set state to no scheme
                    // state and decrease pointer by 1.
                    state = State::NoScheme;
                }
                break;

            case State::NoScheme:
                // https://url.spec.whatwg.org/#no-scheme-state
                // 1. If base is null, or base has an opaque path and c is not U+0023 (#),
                // missing-scheme-non-relative-URL validation error, return failure.
                if (base == nullptr || (base->m_has_opaque_path && c != '#')) {
                    fail(ValidationError::MissingSchemeNonRelativeUrl);
                    return false;
                }
                if (base->m_has_opaque_path) {
                    // 2. Otherwise, if base has an opaque path and c is U+0023 (#), set url's
                    // scheme to base's scheme, url's path to base's path, url's query to
                    // base's query, url's fragment to the empty string, and set state to
                    // fragment state.
                    copy_base_scheme();
                    m_url.m_has_opaque_path = true;
                    copy_base_path();
                    copy_base_query();
                    begin_fragment();
                    state = State::Fragment;
                    ++pointer;
                } else if (base->scheme() != "file") {
                    // 3. Otherwise, if base's scheme is not "file", set state to relative
                    // state and decrease pointer by 1.
                    copy_base_scheme();
                    state = State::Relative;
                } else {
                    // 4. Otherwise, set state to file state and decrease pointer by 1.
                    out().clear();
                    set_scheme("file");
                    state = State::File;
                }
                break;

            case State::SpecialRelativeOrAuthority:
                // https://url.spec.whatwg.org/#special-relative-or-authority-state
                // 1. If c is U+002F (/) and remaining starts with U+002F (/), then set state
                // to special authority ignore slashes state and increase pointer by 1.
                if (c == '/' && at(pointer + 1) == '/') {
                    state = State::SpecialAuthorityIgnoreSlashes;
                    pointer += 2;
                } else {
                    // 2. Otherwise, special-scheme-missing-following-solidus validation
                    // error, set state to relative state and decrease pointer by 1.
                    state = State::Relative;
                }
                break;

            case State::PathOrAuthority:
                // https://url.spec.whatwg.org/#path-or-authority-state
                // 1. If c is U+002F (/), then set state to authority state.
                if (c == '/') {
                    state = State::Authority;
                    ++pointer;
                } else {
                    // 2. Otherwise, set state to path state, and decrease pointer by 1.
                    begin_path();
                    state = State::Path;
                }
                break;

            case State::Relative:
                // https://url.spec.whatwg.org/#relative-state
                // 1. Assert: base's scheme is not "file".
                // 2. Set url's scheme to base's scheme.
                // NOTE: Both ways into this state have written that scheme already.
                if (c == '/' || (special() && c == '\\')) {
                    // 3. If c is U+002F (/), then set state to relative slash state.
                    // 4. Otherwise, if url is special and c is U+005C (\),
                    // invalid-reverse-solidus validation error, set state to relative slash
                    // state.
                    state = State::RelativeSlash;
                    ++pointer;
                    break;
                }
                // 5. Otherwise: 1. Set url's username to base's username, url's password to
                // base's password, url's host to base's host, url's port to base's port,
                // url's path to a clone of base's path, and url's query to base's query.
                copy_base_authority();
                copy_base_path();
                if (c == '?') {
                    // 2. If c is U+003F (?), then set url's query to the empty string, and
                    // state to query state.
                    begin_query();
                    state = State::Query;
                    ++pointer;
                } else if (c == '#') {
                    // 3. Otherwise, if c is U+0023 (#), set url's fragment to the empty string
                    // and state to fragment state.
                    copy_base_query();
                    begin_fragment();
                    state = State::Fragment;
                    ++pointer;
                } else if (c != eof) {
                    // 4. Otherwise, if c is not the EOF code point: 1. Set url's query to
                    // null. 2. Shorten url's path. 3. Set state to path state and decrease
                    // pointer by 1.
                    shorten_path();
                    state = State::Path;
                } else {
                    copy_base_query();
                    finish();
                    return true;
                }
                break;

            case State::RelativeSlash:
                // https://url.spec.whatwg.org/#relative-slash-state
                if (special() && (c == '/' || c == '\\')) {
                    // 1. If url is special and c is U+002F (/) or U+005C (\), then:
                    // 1. If c is U+005C (\), invalid-reverse-solidus validation error.
                    // 2. Set state to special authority ignore slashes state.
                    state = State::SpecialAuthorityIgnoreSlashes;
                    ++pointer;
                } else if (c == '/') {
                    // 2. Otherwise, if c is U+002F (/), then set state to authority state.
                    state = State::Authority;
                    ++pointer;
                } else {
                    // 3. Otherwise, set url's username to base's username, url's password to
                    // base's password, url's host to base's host, url's port to base's port,
                    // state to path state, and then, decrease pointer by 1.
                    copy_base_authority();
                    begin_path();
                    state = State::Path;
                }
                break;

            case State::SpecialAuthoritySlashes:
                // https://url.spec.whatwg.org/#special-authority-slashes-state
                // 1. If c is U+002F (/) and remaining starts with U+002F (/), then set state
                // to special authority ignore slashes state and increase pointer by 1.
                // 2. Otherwise, special-scheme-missing-following-solidus validation error,
                // set state to special authority ignore slashes state and decrease pointer by
                // 1.
                if (c == '/' && at(pointer + 1) == '/') {
                    pointer += 2;
                }
                state = State::SpecialAuthorityIgnoreSlashes;
                // NOTE: The next state reads the input at pointer itself, not c.
                [[fallthrough]];

            case State::SpecialAuthorityIgnoreSlashes:
                // https://url.spec.whatwg.org/#special-authority-ignore-slashes-state
                // 1. If c is neither U+002F (/) nor U+005C (\), then set state to authority
                // state and decrease pointer by 1.
                // 2. Otherwise, special-scheme-missing-following-solidus validation error.
                while (at(pointer) == '/' || at(pointer) == '\\') {
                    ++pointer;
                }
                state = State::Authority;
                // NOTE: The authority state does not read c.
                [[fallthrough]];

            case State::Authority: {
                // https://url.spec.whatwg.org/#authority-state
                std::size_t host_end = 0;
                if (!authority_state(pointer, host_end)) {
                    return false;
                }
                // https://url.spec.whatwg.org/#host-state
                // NOTE: The authority state is the only way into the host state, which does not
                // read c; it is handed where the authority state found the host to end.
                if (!host_state(state, pointer, host_end)) {
                    return false;
                }
                break;
            }

            case State::Port:
                // https://url.spec.whatwg.org/#port-state
                if (!port_state(pointer)) {
                    return false;
                }
                state = State::PathStart;
                break;

            case State::File:
                // https://url.spec.whatwg.org/#file-state
                // 1. Set url's scheme to "file".
                // NOTE: Both ways into this state have written that scheme already.
                // 2. Set url's host to the empty string.
                begin_authority();
                if (c == '/' || c == '\\') {
                    // 3. If c is U+002F (/) or U+005C (\), then:
                    // 1. If c is U+005C (\), invalid-reverse-solidus validation error.
                    // 2. Set state to file slash state.
                    state = State::FileSlash;
                    ++pointer;
                } else if (base != nullptr && base->scheme() == "file") {
                    // 4. Otherwise, if base is non-null and base's scheme is "file":
                    // 1. Set url's host to base's host, url's path to a clone of base's path,
                    // and url's query to base's query.
                    copy_base_authority();
                    copy_base_path();
                    if (c == '?') {
                        // 2. If c is U+003F (?), then set url's query to the empty string and
                        // state to query state.
                        begin_query();
                        state = State::Query;
                        ++pointer;
                    } else if (c == '#') {
                        // 3. Otherwise, if c is U+0023 (#), set url's fragment to the empty
                        // string and state to fragment state.
                        copy_base_query();
                        begin_fragment();
                        state = State::Fragment;
                        ++pointer;
                    } else if (c != eof) {
                        // 4. Otherwise, if c is not the EOF code point:
                        // 1. Set url's query to null.
                        // 2. If the code point substring from pointer to the end of input does
                        // not start with a Windows drive letter, then shorten url's path.
                        if (!starts_with_windows_drive_letter(m_input.substr(pointer))) {
                            shorten_path();
                        } else {
                            // 3. Otherwise:
                            // 1. File-invalid-Windows-drive-letter validation error.
                            // 2. Set url's path to « ».
                            out().resize(m_url.m_pathname_start);
                        }
                        // 4. Set state to path state and decrease pointer by 1.
                        state = State::Path;
                    } else {
                        copy_base_query();
                        finish();
                        return true;
                    }
                } else {
                    // 5. Otherwise, set state to path state, and decrease pointer by 1.
                    begin_path();
                    state = State::Path;
                }
                break;

            case State::FileSlash:
                // https://url.spec.whatwg.org/#file-slash-state
                if (c == '/' || c == '\\') {
                    // 1. If c is U+002F (/) or U+005C (\), then:
                    // 1. If c is U+005C (\), invalid-reverse-solidus validation error.
                    // 2. Set state to file host state.
                    state = State::FileHost;
                    ++pointer;
                    break;
                }
                // 2. Otherwise:
                if (base != nullptr && base->scheme() == "file") {
                    // 1. If base is non-null and base's scheme is "file", then:
                    // 1. Set url's host to base's host.
                    copy_base_authority();
                    begin_path();
                    // 2. If the code point substring from pointer to the end of input does not
                    // start with a Windows drive letter and base's path[0] is a normalized
                    // Windows drive letter, then append base's path[0] to url's path.
                    const std::string_view base_path(base->m_href.data() + base->m_pathname_start,
                                                     base->m_search_start - base->m_pathname_start);
                    if (!starts_with_windows_drive_letter(m_input.substr(pointer)) &&
                        base_path.size() >= 3 &&
                        is_normalized_windows_drive_letter(base_path.substr(1, 2)) &&
                        (base_path.size() == 3 || base_path[3] == '/')) {
                        out().append(base_path.substr(0, 3));
                    }
                } else {
                    begin_path();
                }
                // 2. Set state to path state, and decrease pointer by 1.
                state = State::Path;
                break;

            case State::FileHost:
                // https://url.spec.whatwg.org/#file-host-state
                if (!file_host_state(state, pointer)) {
                    return false;
                }
                break;

            case State::PathStart:
                // https://url.spec.whatwg.org/#path-start-state
                begin_path();
                if (special()) {
                    // 1. If url is special, then:
                    // 1. If c is U+005C (\), invalid-reverse-solidus validation error.
                    // 2. Set state to path state.
                    // 3. If c is neither U+002F (/) nor U+005C (\), then decrease pointer by
                    // 1.
                    state = State::Path;
                    if (c == '/' || c == '\\') {
                        ++pointer;
                    }
                } else if (c == '?') {
                    // 2. Otherwise, if state override is not given and c is U+003F (?), set
                    // url's query to the empty string and state to query state.
                    begin_query();
                    state = State::Query;
                    ++pointer;
                } else if (c == '#') {
                    // 3. Otherwise, if state override is not given and c is U+0023 (#), set
                    // url's fragment to the empty string and state to fragment state.
                    begin_fragment();
                    state = State::Fragment;
                    ++pointer;
                } else if (c != eof) {
                    // 4. Otherwise, if c is not the EOF code point:
                    // 1. Set state to path state.
                    // 2. If c is not U+002F (/), then decrease pointer by 1.
                    state = State::Path;
                    if (c == '/') {
                        ++pointer;
                    }
                } else {
                    // 5. Otherwise, if state override is given and url's host is null, append
                    // the empty string to url's path.
                    finish();
                    return true;
                }
                if (state != State::Path) {
                    break;
                }
                // NOTE: The path state does not read c.
                [[fallthrough]];

            case State::Path:
                // https://url.spec.whatwg.org/#path-state
                path_state(state, pointer);
                if (state == State::Path) {
                    finish();
                    return true;
                }
                if (state != State::Query) {
                    break;
                }
                // NOTE: The query state does not read c.
                [[fallthrough]];

            case State::Query:
                // https://url.spec.whatwg.org/#query-state
                query_state(state, pointer);
                if (state == State::Query) {
                    finish();
                    return true;
                }
                // NOTE: The state is now the fragment state, which does not read c.
                [[fallthrough]];

            case State::Fragment:
                // https://url.spec.whatwg.org/#fragment-state
                fragment_state(pointer);
                finish();
                return true;

            case State::OpaquePath:
                // https://url.spec.whatwg.org/#cannot-be-a-base-url-path-state
                opaque_path_state(state, pointer);
                if (state == State::OpaquePath) {
                    finish();
                    return true;
                }
                break;
        }
    }
}

std::string_view validation_error_name(ValidationError error) {
    switch (error) {
        case ValidationError::DomainToAscii:
            return "domain-to-ASCII";
        case ValidationError::DomainInvalidCodePoint:
            return "domain-invalid-code-point";
        case ValidationError::HostInvalidCodePoint:
            return "host-invalid-code-point";
        case ValidationError::Ipv4TooManyParts:
            return "IPv4-too-many-parts";
        case ValidationError::Ipv4NonNumericPart:
            return "IPv4-non-numeric-part";
        case ValidationError::Ipv4OutOfRangePart:
            return "IPv4-out-of-range-part";
        case ValidationError::Ipv6Unclosed:
            return "IPv6-unclosed";
        case ValidationError::Ipv6InvalidCompression:
            return "IPv6-invalid-compression";
        case ValidationError::Ipv6TooManyPieces:
            return "IPv6-too-many-pieces";
        case ValidationError::Ipv6MultipleCompression:
            return "IPv6-multiple-compression";
        case ValidationError::Ipv6InvalidCodePoint:
            return "IPv6-invalid-code-point";
        case ValidationError::Ipv6TooFewPieces:
            return "IPv6-too-few-pieces";
        case ValidationError::Ipv4InIpv6TooManyPieces:
            return "IPv4-in-IPv6-too-many-pieces";
        case ValidationError::Ipv4InIpv6InvalidCodePoint:
            return "IPv4-in-IPv6-invalid-code-point";
        case ValidationError::Ipv4InIpv6OutOfRangePart:
            return "IPv4-in-IPv6-out-of-range-part";
        case ValidationError::Ipv4InIpv6TooFewParts:
            return "IPv4-in-IPv6-too-few-parts";
        case ValidationError::MissingSchemeNonRelativeUrl:
            return "missing-scheme-non-relative-URL";
        case ValidationError::HostMissing:
            return "host-missing";
        case ValidationError::PortOutOfRange:
            return "port-out-of-range";
        case ValidationError::PortInvalid:
            return "port-invalid";
    }
    return "invalid URL";
}

// https://url.spec.whatwg.org/#concept-url-parser
Result<Url> parse(std::string_view input, const Url* base) {
    // 1. Let url be the result of running the basic URL parser on input with base and
    // encoding.
    // https://url.spec.whatwg.org/#concept-basic-url-parser, before its state machine:
    // 1. If url is not given:
    // 1. Set url to a new URL.
    // 2. If input contains any leading or trailing C0 control or space, invalid-URL-unit
    // validation error.
    // 3. Remove any leading and trailing C0 control or space from input.
    while (!input.empty() && is_c0_control_or_space(static_cast<unsigned char>(input.front()))) {
        input.remove_prefix(1);
    }
    while (!input.empty() && is_c0_control_or_space(static_cast<unsigned char>(input.back()))) {
        input.remove_suffix(1);
    }
    // 2. If input contains any ASCII tab or newline, invalid-URL-unit validation error.
    // 3. Remove all ASCII tab or newline from input.
    bool has_tab_or_newline = false;
    if (may_contain_tab_or_newline(input)) {
        for (char c : input) {
            has_tab_or_newline =
                has_tab_or_newline || is_ascii_tab_or_newline(static_cast<unsigned char>(c));
        }
    }
    std::string cleaned;
    if (has_tab_or_newline) {
        cleaned.reserve(input.size());
        for (char c : input) {
            if (!is_ascii_tab_or_newline(static_cast<unsigned char>(c))) {
                cleaned.push_back(c);
            }
        }
        input = cleaned;
    }
    // NOTE: The Url keeps 32-bit offsets and percent-encoding can triple the input, so longer
    // input is refused before parsing.
    constexpr std::size_t max_input = std::size_t{1} << 28;
    if (input.size() > max_input || (base != nullptr && base->href().size() > max_input)) {
        return Unexpected{Error{"URL too long"}};
    }
    // NOTE: The URL parser's encoding is UTF-8, so the query needs no other encoding; no
    // blob URL entry is resolved here.
    Parser parser(input, base);
    if (!parser.basic_parse()) {
        return Unexpected{Error{std::string(validation_error_name(parser.failure()))}};
    }
    return std::move(parser.url());
}

}  // namespace vellomar::url
