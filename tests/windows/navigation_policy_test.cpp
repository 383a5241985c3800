#include "windows/navigation_policy.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace vellomar::windows {
namespace {

using Log = std::vector<std::string>;
using vellomar::testing::parse_url;
using vellomar::testing::StderrCapture;

class NavigationPolicyTest : public vellomar::testing::FakeAppTest {
protected:
    void SetUp() override {
        app->state_map().put(std::make_shared<NavigationHooks>(
            NavigationHooks{[this](const shell::AppHandle&) { app->record("start sign-in"); }}));
    }

    // What the policy did with a navigation the user started: whether it proceeds, and the
    // requests it made.
    std::pair<bool, Log> decide(std::string_view address, bool gesture = true) {
        app->clear_log();
        shell::NavigationAction action = shell::fake::navigation_to(parse_url(address));
        action.user_gesture = gesture;
        const bool allowed = decide_navigation(app, action);
        return {allowed, app->log()};
    }
};

TEST_F(NavigationPolicyTest, RulesInOrder) {
    struct Case {
        const char* name;
        const char* address;
        bool allowed;
        Log effects;
    };

    const std::string settings = "open https://vellomar.app/app/settings/sign-in";
    const Case cases[] = {
        {"local scheme", "vellomar-local://app/index.html?view=waiting", true, {}},
        {"local scheme, any host", "vellomar-local://elsewhere/x", true, {}},
        {"local http host", "http://vellomar.localhost/index.html", true, {}},
        {"local http host, other scheme", "ftp://vellomar.localhost/", true, {}},
        {"service page", "https://vellomar.app/app/inbox", true, {}},
        {"service authorize stays",
         "https://vellomar.app/auth/v1/authorize?provider=google",
         true,
         {}},
        {"service with default port and case", "https://VELLOMAR.app:443/x", true, {}},
        {"provider sign-in on another origin",
         "https://id.vellomar-auth.test/auth/v1/authorize?provider=google&redirect_to=x",
         false,
         {"start sign-in"}},
        {"second provider pair matches",
         "https://id.test/auth/v1/authorize?provider=github&provider=google",
         false,
         {"start sign-in"}},
        {"provider value with plus-encoded space does not match",
         "https://id.test/auth/v1/authorize?provider=google+",
         true,
         {}},
        {"percent-encoded provider key matches after decoding",
         "https://id.test/auth/v1/authorize?%70rovider=%67oogle",
         false,
         {"start sign-in"}},
        {"other provider falls through",
         "https://id.test/auth/v1/authorize?provider=github",
         true,
         {}},
        {"provider compared case-sensitively",
         "https://id.test/auth/v1/authorize?provider=Google",
         true,
         {}},
        {"slash after the suffix", "https://id.test/auth/v1/authorize/?provider=google", true, {}},
        {"suffix percent-encoded is another path",
         "https://id.test/auth/v1/%61uthorize?provider=google",
         true,
         {}},
        {"prefix before the suffix still counts",
         "https://id.test/base/auth/v1/authorize?provider=google",
         false,
         {"start sign-in"}},
        {"backslashes are slashes in special URLs",
         "https://id.test\\auth\\v1\\authorize?provider=google",
         false,
         {"start sign-in"}},
        {"linking by path",
         "https://id.test/auth/v1/user/identities/auth/v1/authorize?provider=google",
         false,
         {settings}},
        {"linking by redirect marker",
         "https://id.test/auth/v1/"
         "authorize?provider=google&redirect_to=https%3A%2F%2Fx%2F%3Flink%3D1",
         false,
         {settings}},
        {"linking marker with an encoded equals sign",
         "https://id.test/auth/v1/authorize?provider=google&redirect_to=a%3Flink%3Dyes",
         false,
         {settings}},
        {"marker in another key is no linking",
         "https://id.test/auth/v1/authorize?provider=google&next=link%3D1",
         false,
         {"start sign-in"}},
        {"other web site", "https://example.com/page", true, {}},
        {"provider sign-in host",
         "https://accounts.google.com/o/oauth2/auth?x=1",
         false,
         {"open https://accounts.google.com/o/oauth2/auth?x=1"}},
        {"provider host in capitals",
         "https://ACCOUNTS.GOOGLE.COM/",
         false,
         {"open https://accounts.google.com/"}},
        {"provider host with a trailing dot",
         "http://accounts.google.com./signin",
         false,
         {"open http://accounts.google.com./signin"}},
        {"second provider host",
         "https://accounts.youtube.com/accounts/SetSID",
         false,
         {"open https://accounts.youtube.com/accounts/SetSID"}},
        {"provider host with credentials",
         "https://user@accounts.google.com:8443/",
         false,
         {"open https://user@accounts.google.com:8443/"}},
        {"provider host as credentials only", "https://accounts.google.com@example.com/", true, {}},
        {"look-alike host", "https://accounts.google.com.evil.test/", true, {}},
        {"about blank", "about:blank", true, {}},
        {"data", "data:text/html,hi", true, {}},
        {"blob", "blob:https://vellomar.app/1234", true, {}},
        {"javascript", "javascript:void(0)", true, {}},
        {"mailto", "mailto:someone@example.com", false, {"open mailto:someone@example.com"}},
        {"tel", "tel:+15551234", false, {"open tel:+15551234"}},
        {"file", "file:///etc/passwd", false, {"open file:///etc/passwd"}},
        {"ws", "ws://example.com/socket", false, {"open ws://example.com/socket"}},
        {"own deep-link scheme",
         "vellomar://auth?state=x",
         false,
         {"open vellomar://auth?state=x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [allowed, effects] = decide(c.address);
        EXPECT_EQ(allowed, c.allowed);
        EXPECT_EQ(effects, c.effects);
    }
}

TEST_F(NavigationPolicyTest, NothingLeavesForTheSystemWithoutAUserGesture) {
    for (const char* address :
         {"mailto:a@example.com", "https://accounts.google.com/", "vellomar://auth?x=1"}) {
        SCOPED_TRACE(address);
        StderrCapture err;
        const auto [allowed, effects] = decide(address, /*gesture=*/false);
        const auto lines = err.lines();
        EXPECT_FALSE(allowed);
        EXPECT_TRUE(effects.empty());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "[vellomar] refused to open " +
                                std::string(parse_url(address).scheme()) +
                                ": not started by the user");
    }
    // The handoff and the linking request may be started from a script.
    EXPECT_EQ(decide("https://id.test/auth/v1/authorize?provider=google", false).second,
              (Log{"start sign-in"}));
    EXPECT_EQ(decide("https://id.test/identities/auth/v1/authorize?provider=google", false).second,
              (Log{"open https://vellomar.app/app/settings/sign-in"}));
}

TEST_F(NavigationPolicyTest, OpenFailureIsLoggedWithTheAddress) {
    app->fake_opener().fail_with("Operation not supported");
    StderrCapture err;
    open_in_browser(app, parse_url("tel:+1555"));
    EXPECT_EQ(err.lines(), (Log{"[vellomar] could not open tel:+1555: Operation not supported"}));
}

TEST_F(NavigationPolicyTest, NewWindowRequestsAlwaysGoToTheSystem) {
    const auto response = refuse_new_window(app, parse_url("https://vellomar.app/app/inbox"), {});
    EXPECT_EQ(response, shell::NewWindowResponse::Deny);
    EXPECT_EQ(app->log(), (Log{"open https://vellomar.app/app/inbox"}));
}

TEST_F(NavigationPolicyTest, LinkClicksForTheSystem) {
    struct Case {
        const char* name;
        const char* address;
        shell::NavigationType type;
        shell::MouseButton button;
        shell::Modifiers modifiers;
        bool new_window;
        const char* frame;
        bool expected;
    };
    using enum shell::NavigationType;
    using shell::MouseButton;
    const Case cases[] = {
        {"blank target",
         "https://vellomar.app/x",
         LinkClicked,
         MouseButton::Primary,
         {},
         true,
         "_blank",
         true},
        {"ctrl-click",
         "https://example.com/",
         LinkClicked,
         MouseButton::Primary,
         {.ctrl = true},
         false,
         "",
         true},
        {"shift-click",
         "mailto:a@b.test",
         LinkClicked,
         MouseButton::Primary,
         {.shift = true},
         false,
         "",
         true},
        {"ctrl-click on a blank link",
         "tel:+1",
         LinkClicked,
         MouseButton::Primary,
         {.ctrl = true},
         true,
         "_blank",
         true},
        {"plain click",
         "https://example.com/",
         LinkClicked,
         MouseButton::Primary,
         {},
         false,
         "",
         false},
        {"blank target with alt",
         "https://example.com/",
         LinkClicked,
         MouseButton::Primary,
         {.alt = true},
         true,
         "_blank",
         false},
        {"named target",
         "https://example.com/",
         LinkClicked,
         MouseButton::Primary,
         {},
         true,
         "other",
         false},
        {"middle click",
         "https://example.com/",
         LinkClicked,
         MouseButton::Middle,
         {},
         false,
         "",
         false},
        {"ctrl-click on another scheme",
         "ftp://example.com/",
         LinkClicked,
         MouseButton::Primary,
         {.ctrl = true},
         false,
         "",
         false},
        {"script navigation",
         "https://example.com/",
         Other,
         MouseButton::None,
         {.ctrl = true},
         false,
         "",
         false},
        {"form to a blank target",
         "https://example.com/",
         FormSubmitted,
         MouseButton::None,
         {},
         true,
         "_blank",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell::NavigationAction action = shell::fake::navigation_to(parse_url(c.address));
        action.type = c.type;
        action.button = c.button;
        action.modifiers = c.modifiers;
        action.new_window = c.new_window;
        action.target_frame = c.frame;
        EXPECT_EQ(is_external_link_click(action), c.expected);
    }
}

TEST_F(NavigationPolicyTest, ALinkClickForTheSystemLeavesThePage) {
    shell::NavigationAction click = shell::fake::navigation_to(parse_url("https://vellomar.app/x"));
    click.type = shell::NavigationType::LinkClicked;
    click.button = shell::MouseButton::Primary;
    click.modifiers.ctrl = true;
    click.user_gesture = true;
    EXPECT_FALSE(handle_navigation(app, click));
    EXPECT_EQ(app->log(), (Log{"open https://vellomar.app/x"}));

    // A new-window request opens its address once, whichever path handles it.
    app->clear_log();
    click.modifiers = {};
    click.new_window = true;
    click.target_frame = "_blank";
    EXPECT_EQ(handle_new_window(app, click, {}), shell::NewWindowResponse::Deny);
    click.target_frame = "named";
    EXPECT_EQ(handle_new_window(app, click, {}), shell::NewWindowResponse::Deny);
    EXPECT_EQ(app->log(), (Log{"open https://vellomar.app/x", "open https://vellomar.app/x"}));
}

}  // namespace
}  // namespace vellomar::windows
