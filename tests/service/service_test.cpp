#include "service/service.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace vellomar::service {
namespace {

using vellomar::testing::parse_url;

TEST(ServiceUrl, ResolvesPathsAgainstTheBase) {
    struct Case {
        const char* name;
        const char* base;
        const char* path;
        const char* expected;
    };

    const Case cases[] = {
        {"default base", "https://vellomar.app", "/app/inbox", "https://vellomar.app/app/inbox"},
        {"absolute path drops the base path", "https://example.test/desk/sub/", "/docs",
         "https://example.test/docs"},
        {"relative path resolves against the last segment", "https://example.test/desk/sub", "docs",
         "https://example.test/desk/docs"},
        {"query stays", "https://vellomar.app", "/desktop/handoff?state=abc",
         "https://vellomar.app/desktop/handoff?state=abc"},
        {"fragment stays", "https://vellomar.app", "/docs#top", "https://vellomar.app/docs#top"},
        {"an absolute URL replaces the base", "https://vellomar.app", "https://other.test/x",
         "https://other.test/x"},
        {"unresolvable path gives the base", "https://vellomar.app", "https://[::1",
         "https://vellomar.app/"},
        {"port and case normalised", "HTTPS://Vellomar.APP:443", "/app",
         "https://vellomar.app/app"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(service_url(c.base, c.path).href(), c.expected);
    }
}

TEST(ServiceUrl, BuiltInBaseIsTheConfiguredSetting) {
    EXPECT_EQ(configured_base_text(), VELLOMAR_CONFIGURED_URL);
    const Service configured = Service::configured();
    EXPECT_EQ(configured.base_text(), VELLOMAR_CONFIGURED_URL);
    EXPECT_EQ(configured.base_url().href(), parse_base_text(VELLOMAR_CONFIGURED_URL).href());

    const Service service("https://vellomar.app");
    EXPECT_EQ(service.base_url().href(), "https://vellomar.app/");
    EXPECT_EQ(service.service_url("/app/inbox").href(), "https://vellomar.app/app/inbox");
}

TEST(ServiceUrl, OneQueryPairIsFormEncoded) {
    const Service service("https://vellomar.app/desk/");
    EXPECT_EQ(service.service_url("/desktop/verify", "token_hash", "a b&c=d").href(),
              "https://vellomar.app/desktop/verify?token_hash=a+b%26c%3Dd");
    EXPECT_EQ(
        with_query_pair(parse_url("vellomar-local://app/index.html?x=1#top"), "view", "waiting")
            .href(),
        "vellomar-local://app/index.html?view=waiting");
}

TEST(IsServiceOrigin, ComparesSchemeHostAndPort) {
    struct Case {
        const char* address;
        bool expected;
    };

    const Case cases[] = {
        {"https://vellomar.app/app/inbox?x=1#y", true},
        {"https://vellomar.app:443/", true},
        {"https://VELLOMAR.APP/settings", true},
        {"https://user:pass@vellomar.app/", true},
        {"http://vellomar.app/", false},
        {"https://vellomar.app:8443/", false},
        {"https://www.vellomar.app/", false},
        {"https://vellomar.app.evil.test/", false},
        {"vellomar-local://app/index.html", false},
        {"vellomar://auth?state=x", false},
        {"about:blank", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(is_service_origin("https://vellomar.app", parse_url(c.address)), c.expected);
    }
    EXPECT_TRUE(is_service_origin("http://127.0.0.1:47801", parse_url("http://127.0.0.1:47801/x")));
    EXPECT_FALSE(
        is_service_origin("http://127.0.0.1:47801", parse_url("http://127.0.0.1:47802/x")));
}

TEST(BootstrapScript, IsOneLineWithTheFourMembers) {
    EXPECT_EQ(bootstrap_script("https://vellomar.app", "/app/inbox"),
              "window.__VELLOMAR_DESKTOP__ = Object.freeze({ base: \"https://vellomar.app\", "
              "start: \"/app/inbox\", version: \"0.1.0\", platform: \"linux\" });");
    const Service service("https://vellomar.app");
    const std::string compose = service.bootstrap_script("/app/compose");
    const std::string main = service.bootstrap_script("/app/inbox");
    EXPECT_EQ(compose.substr(0, compose.find("start")), main.substr(0, main.find("start")));
    EXPECT_NE(compose.find("start: \"/app/compose\""), std::string::npos);
}

TEST(BootstrapScript, EscapesEveryValueAsAStringLiteral) {
    EXPECT_EQ(string_literal("plain"), "\"plain\"");
    EXPECT_EQ(string_literal("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(string_literal("l1\nl2\r\t"), "\"l1\\nl2\\r\\t\"");
    EXPECT_EQ(string_literal(std::string_view("\x01\x1f", 2)), "\"\\u0001\\u001f\"");
    const std::string script = bootstrap_script("https://x.test/\"});alert(1);//", "/app");
    EXPECT_NE(script.find("base: \"https://x.test/\\\"});alert(1);//\""), std::string::npos);
}

TEST(BaseUrlDeathTest, ABaseThatIsNotAnAbsoluteUrlIsFatal) {
    EXPECT_DEATH((void)parse_base_text("vellomar.app"), "VELLOMAR_URL must be an absolute URL: ");
    EXPECT_DEATH((void)parse_base_text(""), "VELLOMAR_URL must be an absolute URL");
    EXPECT_DEATH((void)service_url("https://exa mple.com", "/x"),
                 "VELLOMAR_URL must be an absolute URL");
    EXPECT_DEATH((void)Service("/app"), "VELLOMAR_URL must be an absolute URL");
}

TEST(Platform, IsLinuxForThisBuild) {
    EXPECT_EQ(platform_name(), "linux");
}

}  // namespace
}  // namespace vellomar::service
