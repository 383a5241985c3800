#include <cstddef>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "nlohmann/json.hpp"
#include "url/url.h"

namespace vellomar::url {
namespace {

// The input as an exact-size heap block, so that AddressSanitizer reports any read past its
// end (a std::string would hide one behind its terminator and spare capacity).
class HeapText {
public:
    explicit HeapText(std::string_view text)
        : m_size(text.size()), m_data(std::make_unique<char[]>(text.size())) {
        if (m_size != 0) {
            std::memcpy(m_data.get(), text.data(), m_size);
        }
    }

    std::string_view view() const { return {m_data.get(), m_size}; }

private:
    std::size_t m_size;
    std::unique_ptr<char[]> m_data;
};

Result<Url> parse_copy(std::string_view input, const Url* base = nullptr) {
    const HeapText copy(input);
    return parse(copy.view(), base);
}

// https://html.spec.whatwg.org/multipage/browsers.html#ascii-serialisation-of-an-origin
std::string serialize_origin(const Origin& origin) {
    if (origin.opaque) {
        return "null";
    }
    std::string result = origin.scheme + "://" + origin.host;
    if (origin.port) {
        // Two appends, not ":" + text, which GCC 12 misreports at -O3 (GCC bug 105329).
        result += ':';
        result += std::to_string(*origin.port);
    }
    return result;
}

// One object entry of a data file, or the reason the file could not be read.
struct DataCase {
    std::string name;
    nlohmann::json entry;
    std::string load_error;
};

std::vector<DataCase> load_cases(const std::string& file_name, const std::string& tag) {
    const std::string path = std::string(VELLOMAR_TEST_DATA_DIR) + "/" + file_name;
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return {DataCase{tag + "_missing", {}, "cannot open " + path}};
    }
    const nlohmann::json data = nlohmann::json::parse(stream, nullptr, false);
    if (data.is_discarded() || !data.is_array()) {
        return {DataCase{tag + "_unreadable", {}, path + " is not a JSON array"}};
    }
    std::vector<DataCase> cases;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i].is_object()) {
            cases.push_back(DataCase{tag + "_" + std::to_string(i), data[i], {}});
        }
    }
    if (cases.empty()) {
        return {DataCase{tag + "_empty", {}, path + " has no test entries"}};
    }
    return cases;
}

std::optional<std::string> string_member(const nlohmann::json& entry, const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

// Keeps GoogleTest from dumping the case's bytes when it fails.
void PrintTo(const DataCase& data_case, std::ostream* os) {
    *os << data_case.name;
}

class UrlDataTest : public testing::TestWithParam<DataCase> {};

TEST_P(UrlDataTest, MatchesExpectation) {
    const DataCase& data_case = GetParam();
    ASSERT_TRUE(data_case.load_error.empty()) << data_case.load_error;
    const nlohmann::json& entry = data_case.entry;

    const std::optional<std::string> input = string_member(entry, "input");
    ASSERT_TRUE(input) << "entry without an input";
    const std::optional<std::string> base_text = string_member(entry, "base");
    SCOPED_TRACE("input: \"" + *input +
                 "\", base: " + (base_text ? "\"" + *base_text + "\"" : "null"));

    std::optional<Url> base;
    if (base_text) {
        auto parsed_base = parse_copy(*base_text);
        ASSERT_TRUE(parsed_base) << "the base fails to parse: " << parsed_base.error().message;
        base = std::move(parsed_base).value();
    }

    const auto result = parse_copy(*input, base ? &*base : nullptr);
    const auto failure = entry.find("failure");
    if (failure != entry.end() && failure->is_boolean() && failure->get<bool>()) {
        ASSERT_FALSE(result) << "parses as " << result->href();
        EXPECT_FALSE(result.error().message.empty());
        // With relativeTo the input fails on its own but resolves against a base: some
        // hierarchical one ("http:" inputs need an http base, "https:" ones an https base),
        // and for "any-base" also one with an opaque path.
        if (const auto relative_to = string_member(entry, "relativeTo");
            relative_to && !base_text) {
            bool resolves = false;
            for (const char* hierarchical :
                 {"http://example.org/foo/bar", "https://example.org/foo/bar"}) {
                const auto parsed = parse_copy(hierarchical);
                ASSERT_TRUE(parsed);
                resolves = resolves || parse_copy(*input, &*parsed).has_value();
            }
            EXPECT_TRUE(resolves) << "against a hierarchical base";
            if (*relative_to == "any-base") {
                const auto opaque = parse_copy("sc:x");
                ASSERT_TRUE(opaque);
                EXPECT_TRUE(parse_copy(*input, &*opaque)) << "against an opaque-path base";
            }
        }
        return;
    }

    ASSERT_TRUE(result) << "fails with " << result.error().message;
    const Url& url = *result;
    const auto expect_member = [&entry](const char* key, std::string_view actual) {
        const std::optional<std::string> expected = string_member(entry, key);
        if (expected) {
            EXPECT_EQ(actual, *expected) << key;
        }
    };
    expect_member("href", url.href());
    expect_member("protocol", url.protocol());
    expect_member("username", url.username());
    expect_member("password", url.password());
    expect_member("host", url.host());
    expect_member("hostname", url.hostname());
    expect_member("port", url.port());
    expect_member("pathname", url.pathname());
    expect_member("search", url.search());
    expect_member("hash", url.hash());
    expect_member("origin", serialize_origin(url.origin()));
    if (const auto search_params = string_member(entry, "searchParams")) {
        const auto pairs = form_urlencoded_parse(url.query().value_or(""));
        EXPECT_EQ(form_urlencoded_serialize(pairs), *search_params) << "searchParams";
    }

    // Parsing a serialization gives it back unchanged.
    const auto reparsed = parse_copy(url.href());
    ASSERT_TRUE(reparsed) << "the href fails to parse: " << reparsed.error().message;
    EXPECT_EQ(reparsed->href(), url.href()) << "reparsing the href";
}

std::string case_name(const testing::TestParamInfo<DataCase>& param_info) {
    return param_info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Wpt, UrlDataTest,
                         testing::ValuesIn(load_cases("urltestdata.json", "urltestdata")),
                         case_name);
INSTANTIATE_TEST_SUITE_P(Extra, UrlDataTest,
                         testing::ValuesIn(load_cases("extra_urltestdata.json", "extra")),
                         case_name);

TEST(UrlParseTest, FailureCarriesTheValidationErrorName) {
    struct Case {
        const char* name;
        const char* input;
        const char* reason;
    };

    const Case cases[] = {
        {"no scheme, no base", "example.com/path", "missing-scheme-non-relative-URL"},
        {"empty input", "", "missing-scheme-non-relative-URL"},
        {"special URL without a host", "https://:443/", "host-missing"},
        {"credentials without a host", "https://user@/", "host-missing"},
        {"port too big", "https://example.com:65536/", "port-out-of-range"},
        {"port with a letter", "https://example.com:44x/", "port-invalid"},
        {"space in a domain", "https://exa mple.com/", "domain-invalid-code-point"},
        {"space in an opaque host", "sc://exa mple/", "host-invalid-code-point"},
        {"only ignored code points", "https://%C2%AD/", "domain-to-ASCII"},
        {"unclosed IPv6", "https://[::1/", "IPv6-unclosed"},
        {"IPv6 with two compressions", "https://[1::2::3]/", "IPv6-multiple-compression"},
        {"IPv6 too short", "https://[1:2:3]/", "IPv6-too-few-pieces"},
        {"IPv4 part above 255", "https://1.2.256.4/", "IPv4-out-of-range-part"},
        {"IPv4 with five parts", "https://1.2.3.4.5/", "IPv4-too-many-parts"},
        {"IPv4 with a bad part", "https://1.2.x.09/", "IPv4-non-numeric-part"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = parse_copy(c.input);
        ASSERT_FALSE(result) << result->href();
        EXPECT_EQ(result.error().message, c.reason);
    }
}

// The input is read as UTF-8. Bytes that are not well-formed UTF-8 read as U+FFFD, one for
// each maximal ill-formed part (as the Encoding Standard's decoder reads them), so they are
// written as "%EF%BF%BD" and fail a domain.
TEST(UrlParseTest, IllFormedUtf8ReadsAsReplacementCharacter) {
    struct Case {
        const char* name;
        std::string_view input;
        const char* href;  // nullptr: must fail
    };

    const Case cases[] = {
        {"lone continuation byte in the path", "https://h/a\x80z", "https://h/a%EF%BF%BDz"},
        {"truncated sequence at the end", "https://h/?q=\xE2\x82", "https://h/?q=%EF%BF%BD"},
        {"truncated sequence then ASCII", "https://h/#\xF0\x9F\x98x", "https://h/#%EF%BF%BDx"},
        {"overlong encoding", "https://h/\xC0\xAF", "https://h/%EF%BF%BD%EF%BF%BD"},
        {"encoded surrogate", "sc:\xED\xA0\x80", "sc:%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
        {"well-formed text is kept", "https://h/\xC3\xA9", "https://h/%C3%A9"},
        {"ill-formed domain", "https://a\xFF.com/", nullptr},
        {"ill-formed percent-encoded domain", "https://a%FF.com/", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = parse_copy(c.input);
        if (c.href == nullptr) {
            EXPECT_FALSE(result) << result->href();
        } else {
            ASSERT_TRUE(result) << result.error().message;
            EXPECT_EQ(result->href(), c.href);
        }
    }
}

// The URL record's fields tell apart what the getters of the URL API do not: a null query
// from an empty one, a default port from none, a null host from an empty one.
TEST(UrlParseTest, RecordFields) {
    const auto empty_parts = parse_copy("https://h:443/p?#");
    ASSERT_TRUE(empty_parts);
    EXPECT_EQ(empty_parts->query(), std::optional<std::string_view>(""));
    EXPECT_EQ(empty_parts->fragment(), std::optional<std::string_view>(""));
    EXPECT_EQ(empty_parts->search(), "");
    EXPECT_EQ(empty_parts->port_number(), std::nullopt);
    EXPECT_TRUE(empty_parts->has_host());
    EXPECT_TRUE(empty_parts->is_special());
    EXPECT_FALSE(empty_parts->has_opaque_path());

    const auto no_parts = parse_copy("https://h:8443/p");
    ASSERT_TRUE(no_parts);
    EXPECT_EQ(no_parts->query(), std::nullopt);
    EXPECT_EQ(no_parts->fragment(), std::nullopt);
    EXPECT_EQ(no_parts->port_number(), std::optional<std::uint16_t>(8443));
    EXPECT_EQ(no_parts->scheme(), "https");

    const auto opaque = parse_copy("mailto:someone@example.com?subject=hi");
    ASSERT_TRUE(opaque);
    EXPECT_TRUE(opaque->has_opaque_path());
    EXPECT_FALSE(opaque->has_host());
    EXPECT_FALSE(opaque->is_special());
    EXPECT_EQ(opaque->pathname(), "someone@example.com");
    EXPECT_EQ(opaque->query(), std::optional<std::string_view>("subject=hi"));

    const auto empty_host = parse_copy("vellomar://");
    ASSERT_TRUE(empty_host);
    EXPECT_TRUE(empty_host->has_host());
    EXPECT_EQ(empty_host->hostname(), "");

    const auto null_host = parse_copy("vellomar:/callback");
    ASSERT_TRUE(null_host);
    EXPECT_FALSE(null_host->has_host());
    EXPECT_FALSE(null_host->has_opaque_path());
}

// A Url that did not come from the parser has empty parts and an opaque origin, and serves as
// no base.
TEST(UrlParseTest, DefaultConstructedUrl) {
    const Url blank;
    EXPECT_EQ(blank.href(), "");
    EXPECT_EQ(blank.scheme(), "");
    EXPECT_EQ(blank.username(), "");
    EXPECT_EQ(blank.password(), "");
    EXPECT_EQ(blank.host(), "");
    EXPECT_EQ(blank.pathname(), "");
    EXPECT_EQ(blank.query(), std::nullopt);
    EXPECT_TRUE(blank.origin().opaque);
    const auto relative = parse_copy("/path", &blank);
    ASSERT_FALSE(relative) << relative->href();
    EXPECT_EQ(relative.error().message, "missing-scheme-non-relative-URL");
    EXPECT_TRUE(parse_copy("https://example.com/", &blank));
}

TEST(UrlOriginTest, TupleOriginsCompareByParsedParts) {
    struct Case {
        const char* name;
        const char* a;
        const char* b;
        bool same;
    };

    const Case cases[] = {
        {"case and default port do not matter", "https://Example.COM/a",
         "https://example.com:443/b", true},
        {"path, query and credentials do not matter", "https://u:p@example.com/a?x#y",
         "https://example.com", true},
        {"other port", "https://example.com", "https://example.com:8443", false},
        {"other scheme", "http://example.com", "https://example.com", false},
        {"subdomain", "https://app.example.com", "https://example.com", false},
        {"trailing dot is another host", "https://example.com.", "https://example.com", false},
        {"IPv4 forms agree", "http://0x7f.1/", "http://127.0.0.1/", true},
        {"blob takes its inner origin", "blob:https://example.com/uuid", "https://example.com",
         true},
        {"opaque origins are never equal", "vellomar://callback", "vellomar://callback", false},
        {"file URLs are opaque", "file:///srv/notes.txt", "file:///srv/notes.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = parse_copy(c.a);
        const auto b = parse_copy(c.b);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->origin() == b->origin(), c.same)
            << serialize_origin(a->origin()) << " vs " << serialize_origin(b->origin());
    }
}

}  // namespace
}  // namespace vellomar::url
