#include "url/host.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "url/url.h"

namespace vellomar::url {
namespace {

std::string repeat(std::string_view text, std::size_t count) {
    std::string result;
    result.reserve(text.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        result.append(text);
    }
    return result;
}

struct Counted {
    Result<Url> result;
    detail::IdnaWork work;  // the ICU work the parse took
};

Counted parse_counting(const std::string& input) {
    detail::idna_work() = {};
    Result<Url> result = parse(input);
    return {std::move(result), detail::idna_work()};
}

// A host of many non-ASCII labels is handed to ICU in pieces of bounded size, so the work
// grows with the host's length and not with its square.
TEST(LongHostTest, IcuWorkIsBoundedPerCallAndLinearInAll) {
    const std::size_t labels = (std::size_t{1} << 20) / 3;  // "ä." is three bytes
    const std::string host = repeat("\xC3\xA4.", labels) + "example";
    const auto [result, work] = parse_counting("https://" + host + "/");
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->href(), "https://" + repeat("xn--4ca.", labels) + "example/");
    EXPECT_LE(work.longest, 512U);
    EXPECT_LE(work.bytes, 2 * host.size());
    EXPECT_GE(work.calls, host.size() / 512);
}

// A host of DNS size takes one call, however long its result.
TEST(LongHostTest, DnsSizedHostTakesOneCall) {
    const std::string host = repeat("\xC3\xA4.", 60) + "de";
    const auto [result, work] = parse_counting("https://" + host + "/");
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_GT(result->hostname().size(), 256U);
    EXPECT_EQ(work.calls, 1U);
}

// Where the pieces end must not show: around each length the labels come out whole, and a
// trailing empty label stays.
TEST(LongHostTest, PieceBoundariesDoNotShow) {
    for (std::size_t labels = 60; labels <= 200; ++labels) {
        SCOPED_TRACE(labels);
        for (const char* end : {"", ".", "x"}) {
            const auto result = parse("https://" + repeat("\xC3\xA4.", labels) + end + "/");
            ASSERT_TRUE(result) << result.error().message;
            EXPECT_EQ(result->hostname(), repeat("xn--4ca.", labels) + (end[0] == 'x' ? "x" : end));
        }
    }
}

// With CheckBidi, a domain with a right-to-left label needs every label to meet the Bidi
// Rule, wherever in the domain the labels stand; the outcome must not depend on the domain's
// length.
TEST(LongHostTest, BidiRuleSpansTheWholeDomain) {
    struct Case {
        const char* name;
        const char* first;
        const char* last;
        bool valid;
    };

    const Case cases[] = {
        {"right-to-left first, digit label last", "\xD7\xA9", "1a", false},
        {"digit label first, right-to-left last", "1a", "\xD7\xA9", false},
        {"punycode right-to-left label first", "xn--4db", "1a", false},
        {"trailing hyphen with a right-to-left label", "a-", "\xD7\xA9", false},
        {"digit label without right-to-left labels", "1a", "\xC3\xA4", true},
        {"right-to-left label, others meet the rule", "\xD7\xA9", "b", true},
    };
    for (const Case& c : cases) {
        for (const std::size_t middle : {std::size_t{1}, std::size_t{2000}}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(middle) + " labels between");
            const std::string host =
                std::string(c.first) + "." + repeat("\xC3\xA4.", middle) + c.last;
            const auto result = parse("https://" + host + "/");
            EXPECT_EQ(result.has_value(), c.valid)
                << (result ? result->href().substr(0, 80) : result.error().message);
        }
    }
}

}  // namespace
}  // namespace vellomar::url
