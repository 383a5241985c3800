#include "windows/loader_policy.h"

#include <gtest/gtest.h>

namespace vellomar::windows {
namespace {

TEST(LoaderPolicy, AllowsTheOwnFilesAndOneOriginToConnectTo) {
    EXPECT_EQ(loader_content_security_policy(service::Service("https://vellomar.app")),
              "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
              "font-src 'self'; connect-src https://vellomar.app");
}

// The policy's one origin to connect to is the one the page's Link header preconnects to.
TEST(LoaderPolicy, ConnectsAndPreconnectsToTheServiceOriginOnly) {
    struct Case {
        const char* base;
        const char* connect;
    };

    const Case cases[] = {
        // The port stays when it is not the scheme's default; path, query and user go.
        {"http://127.0.0.1:47801", "http://127.0.0.1:47801"},
        {"https://vellomar.app:443/desk/?x=1#f", "https://vellomar.app"},
        {"https://user:pw@vellomar.app:8443/a", "https://vellomar.app:8443"},
        {"HTTPS://Vellomar.APP", "https://vellomar.app"},
        {"http://[::1]:8080/", "http://[::1]:8080"},
        // An opaque origin can be named by no source: nothing may be fetched.
        {"data:text/plain,x", "'none'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        const std::string policy = loader_content_security_policy(service::Service(c.base));
        const auto at = policy.rfind("; connect-src ");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(policy.substr(at + 14), c.connect);
        const auto link = loader_link_header(service::Service(c.base));
        if (std::string(c.connect) == "'none'") {
            EXPECT_EQ(link, std::nullopt);
        } else {
            EXPECT_EQ(link, "<" + std::string(c.connect) + ">; rel=preconnect");
        }
    }
}

}  // namespace
}  // namespace vellomar::windows
