#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "url/url.h"

namespace vellomar::url {
namespace {

using Pairs = std::vector<QueryPair>;

TEST(FormUrlencodedTest, Parse) {
    struct Case {
        const char* name;
        std::string input;
        Pairs expected;
    };

    const Case cases[] = {
        {"pairs in order", "b=2&a=1&b=3", {{"b", "2"}, {"a", "1"}, {"b", "3"}}},
        {"plus reads as a space", "a+b=c+d", {{"a b", "c d"}}},
        {"percent-escapes are decoded", "a%20b=%2B%3d%26", {{"a b", "+=&"}}},
        {"an encoded plus stays a plus", "q=1%2B1", {{"q", "1+1"}}},
        {"invalid percent-escapes are kept", "%zz=%4&%=x%", {{"%zz", "%4"}, {"%", "x%"}}},
        {"UTF-8 is decoded", "%C3%A9=%e2%82%ac", {{"\xC3\xA9", "\xE2\x82\xAC"}}},
        {"raw UTF-8 is kept", "k=\xC3\xA9", {{"k", "\xC3\xA9"}}},
        {"truncated UTF-8 becomes U+FFFD", "%E2%82=x", {{"\xEF\xBF\xBD", "x"}}},
        {"each bad byte becomes U+FFFD",
         "v=%FFa%C0%AF",
         {{"v",
           "\xEF\xBF\xBD"
           "a\xEF\xBF\xBD\xEF\xBF\xBD"}}},
        {"a byte order mark is kept",
         "%EF%BB%BFa=1",
         {{"\xEF\xBB\xBF"
           "a",
           "1"}}},
        {"name without a value", "flag&x=", {{"flag", ""}, {"x", ""}}},
        {"value without a name", "=v", {{"", "v"}}},
        {"only the first = splits", "a==b=c", {{"a", "=b=c"}}},
        {"empty sequences are skipped", "&&a=1&&", {{"a", "1"}}},
        {"a lone = is one empty pair", "=", {{"", ""}}},
        {"empty input", "", {}},
        {"a question mark is data", "?a=1", {{"?a", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(form_urlencoded_parse(c.input), c.expected);
    }
}

TEST(FormUrlencodedTest, Serialize) {
    struct Case {
        const char* name;
        Pairs pairs;
        std::string expected;
    };

    const Case cases[] = {
        {"one pair", {{"view", "waiting"}}, "view=waiting"},
        {"pairs joined with &", {{"a", "1"}, {"b", "2"}}, "a=1&b=2"},
        {"space as plus, plus encoded", {{"a b", "1+1"}}, "a+b=1%2B1"},
        {"only alphanumerics and *-._ stay",
         {{"*-._", "!~'()&=/?#%"}},
         "*-._=%21%7E%27%28%29%26%3D%2F%3F%23%25"},
        {"UTF-8 is percent-encoded", {{"\xC3\xA9", "\xE2\x82\xAC"}}, "%C3%A9=%E2%82%AC"},
        {"empty name and value", {{"", ""}}, "="},
        {"no pairs", {}, ""},
        {"ill-formed UTF-8 as U+FFFD", {{"k", "\xFF"}}, "k=%EF%BF%BD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(form_urlencoded_serialize(c.pairs), c.expected);
    }
}

// Serializing and parsing again gives the same pairs, for every text the parser can return.
TEST(FormUrlencodedTest, SerializeThenParseRoundTrips) {
    const Pairs samples[] = {
        {{"a b", "c+d"}, {"&=", "%25"}},
        {{"", ""}, {"", "x"}, {"y", ""}},
        {{"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xEF\xBF\xBD"}},
        {{"redirect_to", "https://example.com/a?link=1&b=2#f"}},
        {{"\t\n", "\x01\x7F"}},
    };
    for (const Pairs& pairs : samples) {
        const std::string text = form_urlencoded_serialize(pairs);
        SCOPED_TRACE(text);
        EXPECT_EQ(form_urlencoded_parse(text), pairs);
    }
}

}  // namespace
}  // namespace vellomar::url
