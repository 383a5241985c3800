#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "signin/deep_link.h"
#include "signin/handoff.h"
#include "signin/pending_sign_in.h"
#include "tests/support/test_support.h"
#include "windows/navigation_policy.h"
#include "windows/window_factory.h"

namespace vellomar::signin {
namespace {

using Log = std::vector<std::string>;
using vellomar::testing::parse_url;
using vellomar::testing::StderrCapture;

const std::string expired = "main: navigate vellomar-local://app/index.html?view=expired";
const std::string waiting = "main: navigate vellomar-local://app/index.html?view=waiting";
const Log front{"main: unminimize", "main: show", "main: focus"};

Log then_front(std::string navigation) {
    Log log{std::move(navigation)};
    log.insert(log.end(), front.begin(), front.end());
    return log;
}

// The sign-in against the service at its default address, whatever the build was configured
// with.
const service::Service service("https://vellomar.app");

class SignInTest : public vellomar::testing::FakeAppTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(factory.build_window(app, windows::main_label, windows::main_start_path));
        app->clear_log();
    }

    void start_browser_sign_in(const shell::AppHandle& handle) {
        signin::start_browser_sign_in(handle, service, *pending);
    }

    void complete_sign_in(const shell::AppHandle& handle, const url::Url& url) {
        signin::complete_sign_in(handle, url, service, *pending);
    }

    // Runs a handoff and returns the state value it sent to the browser.
    std::string handoff() {
        app->clear_log();
        start_browser_sign_in(app);
        const Log log = app->log();
        EXPECT_EQ(log.size(), 1u);
        static const std::regex opened(
            R"(open https://vellomar\.app/desktop/handoff\?state=([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}))");
        std::smatch match;
        if (log.empty() || !std::regex_match(log[0], match, opened)) {
            ADD_FAILURE() << "no handoff opened: " << (log.empty() ? "" : log[0]);
            return {};
        }
        app->run_tasks();
        app->clear_log();
        return match[1];
    }

    Log deliver(std::string_view link) {
        app->clear_log();
        complete_sign_in(app, parse_url(link));
        return app->log();
    }

    std::chrono::steady_clock::time_point now{};
    std::shared_ptr<PendingSignIn> pending =
        std::make_shared<PendingSignIn>([this] { return now; });
    windows::WindowFactory factory{
        service, [this](const shell::AppHandle& handle) { start_browser_sign_in(handle); }};
};

TEST_F(SignInTest, HandoffOpensTheBrowserThenShowsTheWaitingView) {
    start_browser_sign_in(app);
    ASSERT_EQ(app->log().size(), 1u);
    EXPECT_TRUE(app->log()[0].starts_with("open https://vellomar.app/desktop/handoff?state="));
    // The window switches in a task, not inside the navigation callback.
    app->run_tasks();
    const Log log = app->log();
    EXPECT_EQ(Log(log.begin() + 1, log.end()), then_front(waiting));
}

TEST_F(SignInTest, HandoffFromAnotherWindowStillSwitchesTheMainWindow) {
    ASSERT_TRUE(factory.build_window(app, windows::compose_label, windows::compose_start_path));
    const auto compose = app->window("compose");
    app->clear_log();
    shell::NavigationAction action =
        shell::fake::navigation_to(parse_url("https://id.test/auth/v1/authorize?provider=google"));
    EXPECT_FALSE(compose->fire_navigation(action));
    app->run_tasks();
    for (const auto& line : app->log()) {
        EXPECT_FALSE(line.starts_with("compose:")) << line;
    }
    EXPECT_EQ(app->log().back(), "main: focus");
}

TEST_F(SignInTest, FailedBrowserLaunchKeepsThePendingStateAndHidesItInTheLog) {
    app->fake_opener().fail_with("Operation not supported");
    StderrCapture err;
    start_browser_sign_in(app);
    const auto lines = err.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "[vellomar] could not open https://vellomar.app/desktop/handoff?state=[hidden]: "
              "Operation not supported");
    app->run_tasks();
    EXPECT_EQ(app->log().back(), "main: focus");

    const std::string state = app->log()[0].substr(app->log()[0].find("state=") + 6);
    EXPECT_EQ(deliver("vellomar://auth?token_hash=t&state=" + state),
              then_front("main: navigate https://vellomar.app/desktop/verify?token_hash=t"));
}

TEST_F(SignInTest, HandoffWithoutAMainWindowOnlyStoresAndOpens) {
    auto bare = shell::fake::make_fake_app();
    start_browser_sign_in(bare);
    bare->run_tasks();
    ASSERT_EQ(bare->log().size(), 1u);
    const std::string state = bare->log()[0].substr(bare->log()[0].find("state=") + 6);
    EXPECT_TRUE(pending->take_if_equal(state));
    bare->shutdown();
}

TEST_F(SignInTest, DeepLinksAgainstAPendingState) {
    const std::string state = handoff();
    ASSERT_FALSE(state.empty());
    const std::string verify = "main: navigate https://vellomar.app/desktop/verify?token_hash=";

    // Each link the program does not follow gets one line saying why, without its values.
    const std::string no_state = "[vellomar] ignored vellomar: link: it has no state";
    const std::string no_token = "[vellomar] ignored vellomar: link: it has no token_hash";
    const std::string other_state =
        "[vellomar] ignored vellomar: link: its state is not the pending sign-in's";

    struct Case {
        const char* name;
        std::string link;
        Log expected;
        std::string diagnostic = {};
    };

    const Case cases[] = {
        {"other scheme is ignored", "https://vellomar.app/desktop/verify?state=" + state, {}},
        {"other host only brings the window forward", "vellomar://open?state=" + state, front},
        {"host in capitals is another host", "vellomar://AUTH?token_hash=t&state=" + state, front},
        {"no host", "vellomar:auth?token_hash=t&state=" + state, front},
        {"missing state", "vellomar://auth?token_hash=t", then_front(expired), no_state},
        {"missing token hash", "vellomar://auth?state=" + state, then_front(expired), no_token},
        {"no query", "vellomar://auth", then_front(expired), no_state},
        {"wrong state", "vellomar://auth?token_hash=t&state=" + state + "0", then_front(expired),
         other_state},
        {"state in capitals",
         "vellomar://auth?token_hash=t&state=" +
             [&] {
                 std::string upper = state;
                 for (auto& ch : upper) {
                     ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                 }
                 return upper;
             }(),
         then_front(expired), other_state},
        {"repeated state key: the first counts",
         "vellomar://auth?state=stale&token_hash=t&state=" + state, then_front(expired),
         other_state},
        {"matching link completes, pairs in any order, plus decoded and encoded again",
         "VELLOMAR://auth/any/path?x=1&state=" + state + "&token_hash=a+b%2Bc&token_hash=no#f",
         then_front(verify + "a+b%2Bc")},
        // Opened again within a minute (a double click, a browser's retry): the verify page
        // the first one started runs on.
        {"the same link again only brings the window forward",
         "vellomar://auth?token_hash=t&state=" + state, front},
        {"the same state without a token hash, likewise", "vellomar://auth?state=" + state, front},
        {"another state still expires", "vellomar://auth?token_hash=t&state=" + state + "0",
         then_front(expired), "[vellomar] ignored vellomar: link: no sign-in is pending"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StderrCapture err;
        EXPECT_EQ(deliver(c.link), c.expected);
        EXPECT_EQ(err.lines(), c.diagnostic.empty() ? Log{} : Log{c.diagnostic});
    }
}

TEST_F(SignInTest, ACompletedLinkCountsAsADuplicateForAMinute) {
    using namespace std::chrono_literals;
    const std::string state = handoff();
    const std::string link = "vellomar://auth?token_hash=t&state=" + state;
    now += 5s;
    EXPECT_EQ(deliver(link),
              then_front("main: navigate https://vellomar.app/desktop/verify?token_hash=t"));

    struct Case {
        std::chrono::milliseconds after;
        Log expected;
    };

    const Case cases[] = {{0ms, front}, {59999ms, front}, {60000ms, then_front(expired)}};
    const auto completed = now;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.after.count()) + " ms later");
        now = completed + c.after;
        EXPECT_EQ(deliver(link), c.expected);
    }
    // A new handoff's link completes as usual; the old one is still only a duplicate of it
    // until its minute is over.
    now = completed;
    const std::string next = handoff();
    EXPECT_EQ(deliver(link), front);
    EXPECT_EQ(deliver("vellomar://auth?token_hash=u&state=" + next),
              then_front("main: navigate https://vellomar.app/desktop/verify?token_hash=u"));
    EXPECT_EQ(deliver("vellomar://auth?token_hash=u&state=" + next), front);
}

TEST_F(SignInTest, OnlyTheLatestHandoffCompletes) {
    const std::string first = handoff();
    const std::string second = handoff();
    ASSERT_NE(first, second);
    EXPECT_EQ(deliver("vellomar://auth?token_hash=t&state=" + first), then_front(expired));
    EXPECT_EQ(deliver("vellomar://auth?token_hash=&state=" + second),
              then_front("main: navigate https://vellomar.app/desktop/verify?token_hash="));
}

TEST_F(SignInTest, TwoLinksInOneDeliveryAreHandledInOrder) {
    const std::string state = handoff();
    install_deep_link_handler(app, service, pending);
    const auto link = parse_url("vellomar://auth?token_hash=t&state=" + state);
    ASSERT_TRUE(app->fake_deep_links().deliver({link, link}));
    // The second is a duplicate of the first: the verify page loads once.
    Log expected = then_front("main: navigate https://vellomar.app/desktop/verify?token_hash=t");
    expected.insert(expected.end(), front.begin(), front.end());
    EXPECT_EQ(app->log(), expected);
}

TEST_F(SignInTest, ALinkWithNoSignInStartedSaysSoAndHidesItsValues) {
    StderrCapture err;
    EXPECT_EQ(deliver("vellomar://auth?token_hash=secret-token&state=secret-state"),
              then_front(expired));
    EXPECT_EQ(err.lines(), Log{"[vellomar] ignored vellomar: link: no sign-in is pending"});
}

TEST_F(SignInTest, LinksWithoutAMainWindowChangeNothing) {
    auto bare = shell::fake::make_fake_app();
    pending->replace("s");
    StderrCapture err;
    complete_sign_in(bare, parse_url("vellomar://auth?token_hash=t&state=s"));
    EXPECT_EQ(err.lines(), Log{"[vellomar] ignored vellomar: link: the main window is not open"});
    EXPECT_TRUE(bare->log().empty());
    EXPECT_TRUE(pending->take_if_equal("s"));
    bare->shutdown();
}

TEST_F(SignInTest, HostileLinksDoNotCrashOrClearThePendingState) {
    const std::string state = handoff();
    const std::string huge(1 << 20, 'a');
    for (const std::string& link :
         {"vellomar://auth?token_hash=" + huge + "&state=" + huge,
          std::string("vellomar://auth?token_hash=%zz&state=%ff%fe"),
          std::string("vellomar://auth?&&==&token_hash&state"), "vellomar://auth?" + huge}) {
        complete_sign_in(app, parse_url(link));
    }
    EXPECT_TRUE(pending->take_if_equal(state));
}

TEST(QueryValue, FirstDecodedPairWins) {
    struct Case {
        const char* address;
        const char* key;
        std::optional<std::string> expected;
    };

    const Case cases[] = {
        {"vellomar://auth?a=1&a=2", "a", "1"},      {"vellomar://auth?a", "a", ""},
        {"vellomar://auth?%61=x", "a", "x"},        {"vellomar://auth?a+b=c", "a b", "c"},
        {"vellomar://auth?A=1", "a", std::nullopt}, {"vellomar://auth", "a", std::nullopt},
        {"vellomar://auth?", "a", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(query_value(parse_url(c.address), c.key), c.expected);
    }
}

TEST(PendingSignInTest, ConcurrentCompletionsClearOnceAndTheRestAreDuplicates) {
    for (int round = 0; round < 50; ++round) {
        PendingSignIn pending;
        pending.replace("s");
        std::atomic<int> wins{0};
        std::atomic<int> duplicates{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([&] {
                switch (pending.take("s")) {
                    case PendingSignIn::Match::Taken:
                        ++wins;
                        break;
                    case PendingSignIn::Match::JustCompleted:
                        ++duplicates;
                        break;
                    case PendingSignIn::Match::None:
                        break;
                }
            });
        }
        for (auto& t : threads) {
            t.join();
        }
        EXPECT_EQ(wins.load(), 1);
        EXPECT_EQ(duplicates.load(), 7);
    }
}

}  // namespace
}  // namespace vellomar::signin
