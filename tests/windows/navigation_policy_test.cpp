/*
 * Checks how a window's navigations are sorted and carried out. decide_navigation classes an
 * address against the service: let it load, open it in the system, start a browser sign-in or open
 * the sign-in settings; WindowFactory then acts on that class. The handling adds conditions that
 * the class alone does not hold, namely a user gesture, the time since the last sign-in, a
 * redirect, and who asked for a local page. Tables drive the plain functions directly, while the
 * fixture sends whole navigations through the factory and reads the outcome from the fake
 * application's log and from stderr. That log accumulates, so tests clear it between steps.
 */
#include "windows/navigation_policy.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "windows/window_factory.h"

namespace vellomar::windows {
namespace {

using Log = std::vector<std::string>;
using vellomar::testing::parse_url;
using vellomar::testing::StderrCapture;

// The policy against the service at its default address, whatever the build was configured
// with.
const service::Service service("https://vellomar.app");

// The order of the rules shows where two of them fit. The service's own
// /auth/v1/authorize?provider=google has the sign-in path and provider, yet it is allowed, because
// the service's origin wins. An address that fits both linking and plain sign-in goes to the
// settings.
TEST(DecideNavigation, RulesInOrder) {
    using enum NavigationDecision::Kind;

    struct Case {
        const char* name;
        const char* address;
        NavigationDecision::Kind kind;
        // The address handed to the system, for OpenInBrowser.
        const char* opened;
    };

    // The path is compared as written and by its end: /base/auth/v1/authorize counts, a trailing
    // slash or %61uthorize does not. The query is decoded first, so %70rovider=%67oogle matches,
    // while google+ decodes to "google" with a space and does not. Provider hosts are compared
    // whole, which keeps accounts.google.com.evil.test and a host name used as credentials out of
    // the rule.
    const Case cases[] = {
        {"local scheme", "vellomar-local://app/index.html?view=waiting", Allow, ""},
        {"local scheme, any host", "vellomar-local://elsewhere/x", Allow, ""},
        {"local http host", "http://vellomar.localhost/index.html", Allow, ""},
        {"local http host, other scheme", "ftp://vellomar.localhost/", Allow, ""},
        {"service page", "https://vellomar.app/app/inbox", Allow, ""},
        {"service authorize stays", "https://vellomar.app/auth/v1/authorize?provider=google", Allow,
         ""},
        {"service with default port and case", "https://VELLOMAR.app:443/x", Allow, ""},
        {"provider sign-in on another origin",
         "https://id.vellomar-auth.test/auth/v1/authorize?provider=google&redirect_to=x",
         StartBrowserSignIn, ""},
        {"second provider pair matches",
         "https://id.test/auth/v1/authorize?provider=github&provider=google", StartBrowserSignIn,
         ""},
        {"provider value with plus-encoded space does not match",
         "https://id.test/auth/v1/authorize?provider=google+", Allow, ""},
        {"percent-encoded provider key matches after decoding",
         "https://id.test/auth/v1/authorize?%70rovider=%67oogle", StartBrowserSignIn, ""},
        {"other provider falls through", "https://id.test/auth/v1/authorize?provider=github", Allow,
         ""},
        {"provider compared case-sensitively", "https://id.test/auth/v1/authorize?provider=Google",
         Allow, ""},
        {"slash after the suffix", "https://id.test/auth/v1/authorize/?provider=google", Allow, ""},
        {"suffix percent-encoded is another path",
         "https://id.test/auth/v1/%61uthorize?provider=google", Allow, ""},
        {"prefix before the suffix still counts",
         "https://id.test/base/auth/v1/authorize?provider=google", StartBrowserSignIn, ""},
        {"backslashes are slashes in special URLs",
         "https://id.test\\auth\\v1\\authorize?provider=google", StartBrowserSignIn, ""},
        {"linking by path",
         "https://id.test/auth/v1/user/identities/auth/v1/authorize?provider=google",
         OpenSignInSettings, ""},
        {"linking by redirect marker",
         "https://id.test/auth/v1/"
         "authorize?provider=google&redirect_to=https%3A%2F%2Fx%2F%3Flink%3D1",
         OpenSignInSettings, ""},
        {"linking marker with an encoded equals sign",
         "https://id.test/auth/v1/authorize?provider=google&redirect_to=a%3Flink%3Dyes",
         OpenSignInSettings, ""},
        {"marker in another key is no linking",
         "https://id.test/auth/v1/authorize?provider=google&next=link%3D1", StartBrowserSignIn, ""},
        {"a longer name ending in link is no linking",
         "https://id.test/auth/v1/"
         "authorize?provider=google&redirect_to=https%3A%2F%2Fx%2F%3Funlink%3D1",
         StartBrowserSignIn, ""},
        {"other web site", "https://example.com/page", Allow, ""},
        {"provider sign-in host", "https://accounts.google.com/o/oauth2/auth?x=1", OpenInBrowser,
         "https://accounts.google.com/o/oauth2/auth?x=1"},
        {"provider host in capitals", "https://ACCOUNTS.GOOGLE.COM/", OpenInBrowser,
         "https://accounts.google.com/"},
        {"provider host with a trailing dot", "http://accounts.google.com./signin", OpenInBrowser,
         "http://accounts.google.com./signin"},
        {"second provider host", "https://accounts.youtube.com/accounts/SetSID", OpenInBrowser,
         "https://accounts.youtube.com/accounts/SetSID"},
        {"provider host with credentials", "https://user@accounts.google.com:8443/", OpenInBrowser,
         "https://user@accounts.google.com:8443/"},
        {"provider host as credentials only", "https://accounts.google.com@example.com/", Allow,
         ""},
        {"look-alike host", "https://accounts.google.com.evil.test/", Allow, ""},
        {"about blank", "about:blank", Allow, ""},
        {"data", "data:text/html,hi", Allow, ""},
        {"blob", "blob:https://vellomar.app/1234", Allow, ""},
        {"javascript", "javascript:void(0)", Allow, ""},
        {"mailto", "mailto:someone@example.com", OpenInBrowser, "mailto:someone@example.com"},
        {"tel", "tel:+15551234", OpenInBrowser, "tel:+15551234"},
        {"file", "file:///etc/passwd", OpenInBrowser, "file:///etc/passwd"},
        {"ws", "ws://example.com/socket", OpenInBrowser, "ws://example.com/socket"},
        {"own deep-link scheme", "vellomar://auth?state=x", OpenInBrowser,
         "vellomar://auth?state=x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NavigationDecision decision = decide_navigation(service, parse_url(c.address));
        EXPECT_EQ(decision.kind, c.kind);
        // A missing address compares as the empty string, so the rows with "" also expect that
        // nothing is handed on. The comparison uses the parsed form: a host in capitals comes back
        // in lower case, while a trailing dot, a port and credentials are kept.
        EXPECT_EQ(decision.url ? decision.url->href() : "", c.opened);
    }
}

// A redirect asks to link an identity by a query pair named "link" of the address it names;
// the same letters anywhere else do not.
TEST(DecideNavigation, RedirectAsksToLinkByItsQueryPairs) {
    struct Case {
        const char* redirect;
        bool linking;
    };

    // The value plays no part, so "link=" and a bare "link" count as well. The name must match
    // whole and in case, after decoding. A relative redirect such as /app/settings?link=google
    // counts too, so the text need not be a complete address.
    const Case cases[] = {
        {"https://vellomar.app/app/settings?link=google", true},
        {"https://vellomar.app/app/settings?link=", true},
        {"https://vellomar.app/app/settings?link", true},
        {"https://vellomar.app/?a=1&link=google&b=2", true},
        {"/app/settings?link=google", true},
        {"https://vellomar.app/?%6Cink=1", true},  // the name is decoded first
        {"https://vellomar.app/?link=1#done", true},
        {"https://vellomar.app/?unlink=1", false},
        {"https://vellomar.app/?blink=1&linked=2", false},
        {"https://vellomar.app/?Link=1", false},
        {"https://vellomar.app/?next=link=1", false},  // in another pair's value
        {"https://vellomar.app/link=1", false},        // in the path
        {"https://vellomar.app/#link=1", false},       // in the fragment
        {"https://vellomar.app/#x?link=1", false},     // a "?" in the fragment starts no query
        {"link=1", false},                             // no address with a query at all
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.redirect);
        EXPECT_EQ(redirect_asks_to_link(c.redirect), c.linking);
    }
}

// The window factory carries each decision out.
class NavigationPolicyTest : public vellomar::testing::FakeAppTest {
protected:
    // The factory's clock. The last lambda below reads it at each call, so a test moves time by
    // assigning to it, and nothing here waits for real time to pass.
    std::chrono::steady_clock::time_point now{};
    WindowFactory factory{
        service,
        [](const shell::AppHandle& handle) {
            // A started sign-in becomes a line in the same log as the opened addresses, so one
            // comparison covers both. The cast relies on the handle being the fixture's fake
            // application.
            static_cast<shell::fake::FakeApplication&>(*handle).record("start sign-in");
        },
        {},
        [this] { return now; }};

    // What the window did with a navigation: whether it proceeds, and the requests it made.
    std::pair<bool, Log> navigate(std::string_view address, bool gesture = true) {
        // Clearing first makes the returned log hold this navigation's effects alone. The factory
        // is not reset, so its memory of the last started sign-in carries over from call to call
        // within a test.
        app->clear_log();
        shell::NavigationAction action = shell::fake::navigation_to(parse_url(address));
        action.user_gesture = gesture;
        const bool allowed = factory.handle_navigation(app, action);
        return {allowed, app->log()};
    }
};

// Allowing is the one outcome that lets the page proceed. The other three return false and leave
// one line in the log, which is the action taken in place of the navigation.
TEST_F(NavigationPolicyTest, TheFactoryCarriesOutEachDecision) {
    EXPECT_EQ(navigate("https://vellomar.app/app/inbox"), (std::pair{true, Log{}}));
    EXPECT_EQ(navigate("https://id.test/auth/v1/authorize?provider=google"),
              (std::pair{false, Log{"start sign-in"}}));
    // The path alone marks this as linking, because "identities" stands in front of the authorize
    // suffix. What gets opened is the service's own settings page, not the address that was asked
    // for.
    EXPECT_EQ(navigate("https://id.test/identities/auth/v1/authorize?provider=google"),
              (std::pair{false, Log{"open https://vellomar.app/app/settings/sign-in"}}));
    EXPECT_EQ(navigate("mailto:someone@example.com"),
              (std::pair{false, Log{"open mailto:someone@example.com"}}));
}

TEST_F(NavigationPolicyTest, NothingLeavesForTheSystemWithoutAUserGesture) {
    for (const char* address :
         {"mailto:a@example.com", "https://accounts.google.com/", "vellomar://auth?x=1"}) {
        SCOPED_TRACE(address);
        // A fresh capture for each address, so that the single line expected below belongs to this
        // navigation.
        StderrCapture err;
        const auto [allowed, effects] = navigate(address, /*gesture=*/false);
        const auto lines = err.lines();
        EXPECT_FALSE(allowed);
        EXPECT_TRUE(effects.empty());
        // The next check reads lines[0], so a wrong count has to end the test here.
        ASSERT_EQ(lines.size(), 1u);
        // The refusal names the scheme alone. The rest of the address, such as the mailbox of the
        // mailto: case, stays out of the line.
        EXPECT_EQ(lines[0], "[vellomar] refused to open " +
                                std::string(parse_url(address).scheme()) +
                                ": not started by the user");
    }
    // The handoff and the linking request may be started from a script.
    EXPECT_EQ(navigate("https://id.test/auth/v1/authorize?provider=google", false).second,
              (Log{"start sign-in"}));
    // The clock has not moved since the sign-in just above, and still the settings page opens: the
    // wait between sign-ins does not hold back a linking request.
    EXPECT_EQ(
        navigate("https://id.test/identities/auth/v1/authorize?provider=google", false).second,
        (Log{"open https://vellomar.app/app/settings/sign-in"}));
}

// The wait is counted from the last sign-in that started, and ten full seconds are enough. After
// the click at 9999 ms, a script's attempt at 19998 ms comes 9999 ms later and is refused; the one
// at 19999 ms comes exactly 10000 ms later and starts.
TEST_F(NavigationPolicyTest, SignInsWithoutAGestureWaitTenSecondsAfterTheLast) {
    using namespace std::chrono_literals;
    const std::string sign_in = "https://id.test/auth/v1/authorize?provider=google";
    const std::string refused =
        "[vellomar] refused to start a sign-in: not started by the user, and one started less "
        "than 10 s ago";

    struct Case {
        // Time since the clock's zero, not since the previous row.
        std::chrono::milliseconds at;
        bool gesture;
        bool starts;
    };

    // The rows build on each other through the factory's memory of the last start, so their order
    // matters. The first one starts because nothing came before it, even though the clock reads
    // zero. The refusal at 19998 ms does not renew the wait, or the row one millisecond later
    // would be refused too.
    const Case cases[] = {
        {0ms, false, true},
        {5000ms, false, false},
        {9999ms, false, false},
        // A click always starts one, and counts as the last start.
        {9999ms, true, true},
        {19998ms, false, false},
        {19999ms, false, true},
        {20000ms, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.count()) + " ms" + (c.gesture ? ", clicked" : ""));
        now = std::chrono::steady_clock::time_point{} + c.at;
        StderrCapture err;
        const auto [allowed, effects] = navigate(sign_in, c.gesture);
        // The window stays where it is in either case. Gesture and wait decide only whether the
        // browser sign-in starts, never whether the provider's page may load here.
        EXPECT_FALSE(allowed);
        // A start leaves a log line and nothing on stderr; a refusal leaves the reverse. Checking
        // both catches an attempt that is dropped silently or reported although it started.
        EXPECT_EQ(effects, c.starts ? Log{"start sign-in"} : Log{});
        EXPECT_EQ(err.lines(), c.starts ? Log{} : Log{refused});
    }
}

TEST_F(NavigationPolicyTest, OpenFailureIsLoggedWithTheAddress) {
    // The fake opener reports this text as its error, and it has to come back at the end of the
    // logged line.
    app->fake_opener().fail_with("Operation not supported");

    struct Case {
        const char* address;
        const char* shown;
    };

    // The line shows the address redacted, whatever its scheme (the cases of the redaction
    // itself are url::redacted's).
    const Case cases[] = {
        {"tel:+1555", "tel:+1555"},
        {"https://vellomar.app/app/inbox?link=vellomar%3A%2F%2Fauth%3Ftoken_hash%3Dt#f",
         "https://vellomar.app/app/inbox?link=[hidden]#[hidden]"},
        {"vellomar://auth?token_hash=abc%2B&state=3f1c-9a#frag",
         "vellomar://auth?token_hash=[hidden]&state=[hidden]#[hidden]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        StderrCapture err;
        // Called directly, without the factory, so neither a gesture nor a decision comes first
        // and the vellomar: address reaches the opener as well.
        open_in_browser(app, parse_url(c.address));
        EXPECT_EQ(err.lines(), (Log{"[vellomar] could not open " + std::string(c.shown) +
                                    ": Operation not supported"}));
    }
}

// The address is one of the service's own pages, which a plain navigation would be allowed to
// load. Asked for as a new window, it is denied inside the program and opened by the system
// instead.
TEST_F(NavigationPolicyTest, NewWindowRequestsAlwaysGoToTheSystem) {
    const auto response = refuse_new_window(app, parse_url("https://vellomar.app/app/inbox"));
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
        // The name of the link's target. It decides together with new_window: "_blank" counts as a
        // request for the system, a named target such as "other" does not.
        const char* frame;
        bool expected;
    };
    using enum shell::NavigationType;
    using shell::MouseButton;
    // Two ways qualify: ctrl or shift is held, or the link asks for a new window with the target
    // "_blank". Both need a link click with the primary button on a scheme such as https, mailto
    // or tel. An ftp address fails even with ctrl, alt spoils a "_blank" click, and a script or a
    // form does not count whatever else is set.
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

// Navigated plainly, this service address would load in the window. The ctrl key alone changes
// that, so the kind of click takes precedence over what the address would be decided to be.
TEST_F(NavigationPolicyTest, ALinkClickForTheSystemLeavesThePage) {
    shell::NavigationAction click = shell::fake::navigation_to(parse_url("https://vellomar.app/x"));
    click.type = shell::NavigationType::LinkClicked;
    click.button = shell::MouseButton::Primary;
    click.modifiers.ctrl = true;
    click.user_gesture = true;
    EXPECT_FALSE(factory.handle_navigation(app, click));
    EXPECT_EQ(app->log(), (Log{"open https://vellomar.app/x"}));

    // A new-window request opens its address once, whichever path handles it.
    app->clear_log();
    // Without modifiers the request now rests on its new-window fields, and it goes through the
    // other entry point, handle_new_window.
    click.modifiers = {};
    click.new_window = true;
    click.target_frame = "_blank";
    EXPECT_EQ(factory.handle_new_window(app, click), shell::NewWindowResponse::Deny);
    // A named target is no link click for the system by is_external_link_click, yet a request for
    // a new window opens its address all the same. The two requests therefore leave two lines, one
    // each.
    click.target_frame = "named";
    EXPECT_EQ(factory.handle_new_window(app, click), shell::NewWindowResponse::Deny);
    EXPECT_EQ(app->log(), (Log{"open https://vellomar.app/x", "open https://vellomar.app/x"}));
}

// Only the program, or one of its own local pages, takes a window to a local page.
TEST(LocalPages, OnlyTheProgramAndItsOwnPagesMayOpenThem) {
    const std::string card = "vellomar-local://app/index.html?view=expired";

    struct Case {
        const char* name;
        std::string address;
        bool by_program;
        bool redirect;
        // The address of the page the navigation came from, empty when nothing has been shown yet.
        std::string source;
        bool allowed;
    };

    // Two things open a local page: a load by the program that is not a redirect, or a source that
    // is itself a local page. The redirect row is refused although the program began the load,
    // since a redirect's target is chosen by whoever answered. The scheme marks a page as local,
    // whatever its host, and a web address passes because the rule does not concern it.
    const Case cases[] = {
        {"the program's own load", card, true, false, "https://vellomar.app/app/inbox", true},
        {"the window's first page", "vellomar-local://app/index.html", true, false, "", true},
        {"a local page moving on", card, false, false, "vellomar-local://app/index.html", true},
        {"a service page's script", card, false, false, "https://vellomar.app/app/inbox", false},
        {"another site's script", card, false, false, "https://example.com/", false},
        {"another host of the scheme", "vellomar-local://other/index.html", false, false,
         "https://example.com/", false},
        {"a page's history step back to a card", card, false, false, "https://example.com/", false},
        {"nothing shown yet, not the program", card, false, false, "", false},
        {"a redirect of the program's load", card, true, true, "", false},
        {"a web address is not a local page", "https://example.com/", false, false,
         "https://vellomar.app/", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell::NavigationAction action = shell::fake::navigation_to(parse_url(c.address));
        action.by_program = c.by_program;
        action.redirect = c.redirect;
        action.source = c.source;
        EXPECT_EQ(may_open_local_page(action), c.allowed);
    }
}

// A refused redirect goes nowhere else (the window's recovery names it and shows a card); a
// local page refused to a web page is one line.
TEST_F(NavigationPolicyTest, RefusedRedirectsAndLocalPagesLeaveNothingForTheSystem) {
    // The lines field holds what stderr should show. It is empty for the redirects, which the
    // factory refuses without a word.
    struct Case {
        const char* address;
        bool redirect;
        Log lines;
    };

    const Case cases[] = {
        {"data:text/html,<p>hi", true, {}},
        {"vellomar-local://app/index.html?view=expired", true, {}},
        {"file:///etc/passwd", true, {}},
        {"vellomar://auth?token_hash=x", true, {}},
        {"mailto:a@example.com", true, {}},
        {"vellomar-local://app/index.html?view=expired",
         false,
         {"[vellomar] refused to open vellomar-local: not asked for by the program"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        app->clear_log();
        shell::NavigationAction action = shell::fake::navigation_to(parse_url(c.address));
        action.redirect = c.redirect;
        // With a gesture set, its absence cannot be the cause of a refusal. For mailto: the
        // gesture would otherwise be enough to have the address opened by the system.
        action.user_gesture = true;
        action.source = "https://example.com/";
        StderrCapture err;
        EXPECT_FALSE(factory.handle_navigation(app, action));
        EXPECT_EQ(err.lines(), c.lines);
        // Refused also means not passed on: the mailto: and file: redirects must not reach the
        // opener.
        EXPECT_EQ(app->log(), Log{});
    }
    // Redirects between web pages are decided as any navigation.
    shell::NavigationAction web = shell::fake::navigation_to(parse_url("https://example.com/b"));
    web.redirect = true;
    EXPECT_TRUE(factory.handle_navigation(app, web));
}

}  // namespace
}  // namespace vellomar::windows
