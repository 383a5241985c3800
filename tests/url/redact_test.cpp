/*
 * Pins, with one table of addresses, what redacted() leaves readable in a parsed address. Scheme,
 * host, port, path and query names stay; query values, the fragment and the body of a data:
 * address become [hidden], while a user name or password in front of the host goes without a mark.
 */
#include "url/redact.h"

#include <string>

#include <gtest/gtest.h>

#include "url/url.h"

namespace vellomar::url {
namespace {

TEST(RedactTest, QueryValuesFragmentAndUserInfoAreHiddenWhateverTheScheme) {
    struct Case {
        const char* address;
        const char* shown;
    };

    // Pairs are split at "&" and then at the first "=" only, so state=s=t comes out as
    // state=[hidden]. A bare x gains "=[hidden]", =v keeps its empty name, and the empty pair in
    // "&&" stays empty.
    const Case cases[] = {
        // A service page whose query carries a whole sign-in link.
        {"http://127.0.0.1:8080/app/inbox?link=vellomar%3A%2F%2Fauth%3Ftoken_hash%3Dt%26state%3Ds",
         "http://127.0.0.1:8080/app/inbox?link=[hidden]"},
        {"https://a:b@files.example:8443/x/y.pdf?sig=1&exp=2#top",
         "https://files.example:8443/x/y.pdf?sig=[hidden]&exp=[hidden]#[hidden]"},
        {"https://user@vellomar.app/reset#token=abc", "https://vellomar.app/reset#[hidden]"},
        {"vellomar://auth?token_hash=abc%2B&state=3f1c-9a#frag",
         "vellomar://auth?token_hash=[hidden]&state=[hidden]#[hidden]"},
        // Names without values, empty pairs and values holding "=".
        {"VELLOMAR://auth/p?x&&=v&state=s=t",
         "vellomar://auth/p?x=[hidden]&&=[hidden]&state=[hidden]"},
        {"vellomar:opaque?secret", "vellomar:opaque?secret=[hidden]"},
        {"mailto:someone@example.org?subject=Hi&body=code%20123",
         "mailto:someone@example.org?subject=[hidden]&body=[hidden]"},
        {"ftp://u:p@host/file", "ftp://host/file"},
        {"file:///home/user/Downloads/a%20b?x=1", "file:///home/user/Downloads/a%20b?x=[hidden]"},
        // An empty query and fragment still say they were there.
        {"https://vellomar.app/?#", "https://vellomar.app/?#[hidden]"},
        {"blob:https://vellomar.app/5f2a", "blob:https://vellomar.app/5f2a"},
        // The address is the content.
        {"data:text/plain;base64,c2VjcmV0", "data:[hidden]"},
        {"tel:+1555", "tel:+1555"},
        {"https://vellomar.app/app/inbox", "https://vellomar.app/app/inbox"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto parsed = parse(c.address);
        // This must stop the test, not merely record a failure, because the next check
        // dereferences the result.
        ASSERT_TRUE(parsed);
        EXPECT_EQ(redacted(*parsed), c.shown);
    }
}

}  // namespace
}  // namespace vellomar::url
