#include "windows/page_recovery.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "windows/window_factory.h"

namespace vellomar::windows {
namespace {

using shell::WindowEventKind;
using shell::fake::FakeWindow;
using Log = std::vector<std::string>;
using namespace std::chrono_literals;

constexpr std::string_view loader = "vellomar-local://app/index.html";

std::string loader_with(std::string_view query) {
    return "navigate " + std::string(loader) + std::string(query);
}

class PageRecoveryTest : public vellomar::testing::FakeAppTest {
protected:
    // A window with the listener on a clock the test moves.
    FakeWindow* window(std::string_view label, std::string_view start) {
        shell::WindowConfig config;
        config.label = std::string(label);
        config.url = loader_page();
        auto created = app->create_window(std::move(config)).value();
        watch_page(created, service, start, [this] { return now; });
        return app->window(label);
    }

    Log fire(FakeWindow* w, WindowEventKind kind, std::string address = {}) {
        app->clear_log();
        last = w->fire_event(kind, std::move(address));
        return app->log();
    }

    service::Service service{"https://vellomar.app"};
    std::chrono::steady_clock::time_point now{};
    shell::WindowEvent last{WindowEventKind::Focused};
};

TEST_F(PageRecoveryTest, LoaderAddressesCarryTheViewAndTheReturnAddress) {
    const auto page = vellomar::testing::parse_url("https://vellomar.app/app/x?a=1&b=%20#f");
    EXPECT_EQ(loader_url("", std::nullopt).href(), loader);
    EXPECT_EQ(loader_url("stopped", std::nullopt).href(), std::string(loader) + "?view=stopped");
    EXPECT_EQ(loader_url("", page).href(),
              std::string(loader) +
                  "?return=https%3A%2F%2Fvellomar.app%2Fapp%2Fx%3Fa%3D1%26b%3D%2520%23f");
    EXPECT_EQ(
        loader_url("offline", page).href(),
        std::string(loader) +
            "?view=offline&return=https%3A%2F%2Fvellomar.app%2Fapp%2Fx%3Fa%3D1%26b%3D%2520%23f");
}

TEST_F(PageRecoveryTest, DeadContentGoesBackToTheLastServicePageWithoutRaisingTheWindow) {
    auto* main = window("main", "/app/inbox");
    // Before any service page the loader takes the window to its first screen.
    EXPECT_EQ(fire(main, WindowEventKind::ContentStopped, std::string(loader)),
              (Log{"main: " + loader_with("")}));
    now += 61s;
    fire(main, WindowEventKind::PageCommitted, "https://vellomar.app/app/calendar?d=2");
    // Another site the user went on to does not count: the service page does.
    fire(main, WindowEventKind::PageCommitted, "https://example.com/news");
    EXPECT_EQ(fire(main, WindowEventKind::ContentStopped, "https://example.com/news"),
              (Log{"main: " +
                   loader_with("?return=https%3A%2F%2Fvellomar.app%2Fapp%2Fcalendar%3Fd%3D2")}));
}

TEST_F(PageRecoveryTest, TheComposeWindowStartsAfresh) {
    auto* compose = window("compose", "/app/compose");
    fire(compose, WindowEventKind::PageCommitted, "https://vellomar.app/app/compose?draft=3");
    EXPECT_EQ(
        fire(compose, WindowEventKind::ContentStopped, "https://vellomar.app/app/compose?draft=3"),
        (Log{"compose: " + loader_with("")}));
}

TEST_F(PageRecoveryTest, ThreeDeathsWithinAMinuteShowTheStoppedView) {
    auto* main = window("main", "/app/inbox");
    fire(main, WindowEventKind::PageCommitted, "https://vellomar.app/app/inbox");
    const std::string back = "return=https%3A%2F%2Fvellomar.app%2Fapp%2Finbox";

    const struct {
        std::chrono::seconds after;
        bool stopped;
    } steps[] = {
        {0s, false},  {20s, false}, {39s, true},  // three within 59 s
        {1s, true},                               // the first is a minute old: still three
        {61s, false},                             // the others have aged out
        {1s, false},  {1s, true},
    };

    for (const auto& step : steps) {
        now += step.after;
        SCOPED_TRACE(now.time_since_epoch().count());
        EXPECT_EQ(
            fire(main, WindowEventKind::ContentStopped, "https://vellomar.app/app/inbox"),
            (Log{"main: " + loader_with(step.stopped ? "?view=stopped&" + back : "?" + back)}));
    }
}

TEST_F(PageRecoveryTest, NetworkFailuresShowTheOfflineCardThatReturnsToTheFailedAddress) {
    auto* main = window("main", "/app/inbox");
    fire(main, WindowEventKind::PageCommitted, "https://vellomar.app/app/inbox");

    EXPECT_EQ(
        fire(main, WindowEventKind::LoadFailed, "https://vellomar.app/app/discover?q=a"),
        (Log{"main: " +
             loader_with(
                 "?view=offline&return=https%3A%2F%2Fvellomar.app%2Fapp%2Fdiscover%3Fq%3Da")}));
    EXPECT_TRUE(last.handled());
    // Another site cannot be returned to; the card goes to the first screen.
    EXPECT_EQ(fire(main, WindowEventKind::LoadFailed, "https://example.com/"),
              (Log{"main: " + loader_with("?view=offline")}));
    EXPECT_TRUE(last.handled());
    // A local page that fails is left to the engine's own page.
    EXPECT_EQ(fire(main, WindowEventKind::LoadFailed, std::string(loader) + "?x"), Log{});
    EXPECT_FALSE(last.handled());
    EXPECT_EQ(fire(main, WindowEventKind::LoadFailed, "not a url"), Log{});
    EXPECT_FALSE(last.handled());
}

TEST_F(PageRecoveryTest, ALoaderWhoseOwnMoveFailedIsToldInPlace) {
    auto* main = window("main", "/app/inbox");
    const std::string tell = "main: eval window.dispatchEvent(new Event(\"offline\"))";

    struct Case {
        std::string committed;
        std::string failed;
        Log expected;
    };

    const Case cases[] = {
        // The loader moving on to the window's first screen, or to its return address.
        {std::string(loader), "https://vellomar.app/app/inbox", {tell}},
        {std::string(loader) + "?view=offline&return=https%3A%2F%2Fvellomar.app%2Fapp%2Fx",
         "https://vellomar.app/app/x",
         {tell}},
        {std::string(loader) + "?view=stopped&return=https%3A%2F%2Fvellomar.app%2Fapp%2Fx",
         "https://vellomar.app/app/x",
         {tell}},
        // A return address of another site is not the loader's target.
        {std::string(loader) + "?return=https%3A%2F%2Fexample.com%2F",
         "https://vellomar.app/app/inbox",
         {tell}},
        // Something else the window was sent to while the loader showed: a new card for it.
        {std::string(loader),
         "https://vellomar.app/app/settings",
         {"main: " +
          loader_with("?view=offline&return=https%3A%2F%2Fvellomar.app%2Fapp%2Fsettings")}},
        // The sign-in views do not probe: a new card.
        {std::string(loader) + "?view=expired",
         "https://vellomar.app/app/inbox",
         {"main: " + loader_with("?view=offline&return=https%3A%2F%2Fvellomar.app%2Fapp%2Finbox")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.committed);
        fire(main, WindowEventKind::PageCommitted, c.committed);
        EXPECT_EQ(fire(main, WindowEventKind::LoadFailed, c.failed), c.expected);
        EXPECT_TRUE(last.handled());
    }
}

TEST_F(PageRecoveryTest, ARefusedNextPageOfTheLoaderShowsTheOfflineCard) {
    auto* main = window("main", "/app/inbox");
    const Log tell{"main: eval window.dispatchEvent(new Event(\"offline\"))"};

    struct Case {
        std::string committed;
        Log expected;
    };

    const Case cases[] = {
        // The loader moving on (its first screen refused, or a redirect of it) or retrying.
        {std::string(loader), tell},
        {std::string(loader) + "?view=offline&return=https%3A%2F%2Fvellomar.app%2Fapp%2Fx", tell},
        // The sign-in views wait for the user; a service page simply stays.
        {std::string(loader) + "?view=waiting", {}},
        {"https://vellomar.app/app/inbox", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.committed);
        fire(main, WindowEventKind::PageCommitted, c.committed);
        EXPECT_EQ(fire(main, WindowEventKind::NavigationRefused, "ftp://vellomar.app/"),
                  c.expected);
    }
    // A redirect to the provider's sign-in started the browser sign-in, which shows its own
    // view: a card that probed again would start it again.
    fire(main, WindowEventKind::PageCommitted, std::string(loader));
    EXPECT_EQ(fire(main, WindowEventKind::NavigationRefused,
                   "https://id.test/auth/v1/authorize?provider=google"),
              Log{});
    EXPECT_EQ(fire(main, WindowEventKind::NavigationRefused,
                   "https://id.test/identities/auth/v1/authorize?provider=google"),
              Log{});
}

TEST_F(PageRecoveryTest, BackOnlineRetriesProbingLoaderPagesOnly) {
    const struct {
        const char* label;
        std::string current;
        bool told;
    } windows[] = {
        {"a", std::string(loader), true},
        {"b", std::string(loader) + "?view=offline&return=x", true},
        {"c", std::string(loader) + "?view=waiting", false},
        {"d", std::string(loader) + "?view=expired", false},
        {"e", "https://vellomar.app/app/inbox", false},
    };

    Log expected;
    for (const auto& w : windows) {
        window(w.label, "/app/inbox")->set_current_url(w.current);
        if (w.told) {
            expected.push_back(std::string(w.label) +
                               ": eval window.dispatchEvent(new Event(\"online\"))");
        }
    }
    app->window("e")->fail_questions("gone");
    app->clear_log();
    retry_offline_pages(app);
    EXPECT_EQ(app->log(), expected);
}

}  // namespace
}  // namespace vellomar::windows
