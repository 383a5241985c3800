/*
 * Checks how a window recovers when its page dies, fails to load or is refused. watch_page listens
 * to the window's events and brings up the local loader page, whose query carries the view to
 * show, the address to return to and the pause before the next try. The listener keeps state
 * between events, such as the last service page, the recent deaths, the growing pause and the
 * certificate problem already named, so the order in which a test fires events is part of what it
 * checks. The fixture supplies the clock and the connectivity and compares the requests logged by
 * the fake window. The last tests cover the functions that pass a change of network on to the open
 * windows.
 */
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

// Builds the log text of a navigation to the loader. The caller puts the window's label in front
// and includes the leading "?" in the query.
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
        // Both lambdas read the fixture's members when they are called, so a test changes the
        // connectivity or the time simply by assigning between two events.
        watch_page(
            created, service, start, [this] { return connectivity; }, [this] { return now; });
        // Looked up again by label, because the tests need the fake window itself to fire events
        // at it.
        return app->window(label);
    }

    Log fire(FakeWindow* w, WindowEventKind kind, std::string address = {}) {
        // Earlier lines are dropped so that the returned log shows the effects of this one event.
        app->clear_log();
        // The event is kept as the window gave it back, so a test can ask afterwards whether the
        // listener handled it.
        last = w->fire_event(kind, std::move(address));
        return app->log();
    }

    service::Service service{"https://vellomar.app"};
    std::chrono::steady_clock::time_point now{};
    // Unknown stands for a system without a network monitor. A failed load then shows the offline
    // card, as it does with Limited.
    shell::Connectivity connectivity = shell::Connectivity::Unknown;
    // Focused is only a starting value; fire() replaces it with the event it sent.
    shell::WindowEvent last{WindowEventKind::Focused};
};

TEST_F(PageRecoveryTest, LoaderAddressesCarryTheViewAndTheReturnAddress) {
    // The return address is percent-encoded as a whole, including its own percent signs: %20 turns
    // into %2520. Decoding the parameter once therefore gives the address back unchanged, and its
    // "&" and "#" cannot be taken for the loader's own.
    const auto page = vellomar::testing::parse_url("https://vellomar.app/app/x?a=1&b=%20#f");
    // An empty view and a missing address leave their parameters out altogether, so the plain
    // loader address has no "?" at all.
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
    // More than a minute passes, so the first death cannot be counted together with the next.
    now += 61s;
    fire(main, WindowEventKind::PageCommitted, "https://vellomar.app/app/calendar?d=2");
    // Another site the user went on to does not count: the service page does.
    fire(main, WindowEventKind::PageCommitted, "https://example.com/news");
    // The whole log is compared, so a second logged request beside the navigation would fail the
    // test.
    EXPECT_EQ(fire(main, WindowEventKind::ContentStopped, "https://example.com/news"),
              (Log{"main: " +
                   loader_with("?return=https%3A%2F%2Fvellomar.app%2Fapp%2Fcalendar%3Fd%3D2")}));
}

// A committed service page would normally become the return address. For this window it does not:
// the loader comes up bare, without draft=3, and takes the window to its first screen.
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

    // The "after" values add up to clock readings of 0, 20, 59, 60, 121, 122 and 123 s. Showing
    // the stopped view does not clear the count, so the death at 60 s is stopped as well. At 121 s
    // the newest earlier death is 61 s old, so counting begins again at one and reaches three at
    // 123 s.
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
        // The stopped view still carries the return address, so the page is not lost when the
        // automatic return is given up. In the query the view comes before it.
        EXPECT_EQ(
            fire(main, WindowEventKind::ContentStopped, "https://vellomar.app/app/inbox"),
            (Log{"main: " + loader_with(step.stopped ? "?view=stopped&" + back : "?" + back)}));
    }
}

TEST_F(PageRecoveryTest, NetworkFailuresShowACardThatReturnsToTheFailedAddress) {
    auto* main = window("main", "/app/inbox");
    fire(main, WindowEventKind::PageCommitted, "https://vellomar.app/app/inbox");

    // The return address is the one that failed to load, /app/discover, not the inbox page that
    // was committed before. Its "?" and "=" are encoded with it.
    EXPECT_EQ(
        fire(main, WindowEventKind::LoadFailed, "https://vellomar.app/app/discover?q=a"),
        (Log{"main: " +
             loader_with("?view=offline&return=https%3A%2F%2Fvellomar.app%2Fapp%2Fdiscover%3Fq%"
                         "3Da&wait=2000")}));
    // Handled means that the listener's card takes the place of the engine's own error page.
    EXPECT_TRUE(last.handled());
    // Another site cannot be returned to; the card goes to the first screen.
    EXPECT_EQ(fire(main, WindowEventKind::LoadFailed, "https://example.com/"),
              (Log{"main: " + loader_with("?view=offline&wait=2000")}));
    EXPECT_TRUE(last.handled());
    // With full connectivity it is the service that does not answer.
    connectivity = shell::Connectivity::Full;
    EXPECT_EQ(fire(main, WindowEventKind::LoadFailed, "https://example.com/"),
              (Log{"main: " + loader_with("?view=unreachable&wait=4000")}));
    // Limited connectivity counts as a fault of the network rather than the service, so the view
    // returns to offline.
    connectivity = shell::Connectivity::Limited;
    EXPECT_EQ(fire(main, WindowEventKind::LoadFailed, "https://example.com/"),
              (Log{"main: " + loader_with("?view=offline&wait=8000")}));
    // A local page that fails is left to the engine's own page.
    EXPECT_EQ(fire(main, WindowEventKind::LoadFailed, std::string(loader) + "?x"), Log{});
    EXPECT_FALSE(last.handled());
    // Text that does not parse as an address is left alone in the same way: no card is shown and
    // the event stays unhandled.
    EXPECT_EQ(fire(main, WindowEventKind::LoadFailed, "not a url"), Log{});
    EXPECT_FALSE(last.handled());
}

// A page that commits half its answer and then breaks off replaces the loader each time: the
// pause is the window's and grows across those documents, whatever the failure was.
TEST_F(PageRecoveryTest, TheWindowsPauseGrowsAcrossLoaderDocumentsUntilAPageLoads) {
    auto* main = window("main", "/app/inbox");
    const std::string page = "https://vellomar.app/app/settings";
    const std::string back = "return=https%3A%2F%2Fvellomar.app%2Fapp%2Fsettings";

    struct Step {
        const char* what;
        WindowEventKind kind;
        std::string address;
        Log expected;
    };

    // The expected request when the failing page had already committed: the window is navigated to
    // the card.
    const auto card = [&](const std::string& query) {
        return Log{"main: " + loader_with("?view=offline&" + back + query)};
    };
    // The expected request while the loader is still the document on show. location.replace swaps
    // it without adding a history entry, so repeated failures do not pile up cards behind the back
    // button.
    const auto in_place = [&](const std::string& view, const std::string& query) {
        return Log{"main: eval location.replace(\"" + std::string(loader) + "?view=" + view + "&" +
                   back + query + "\")"};
    };
    // The pause doubles from 2000 to 16000 ms, and the next step would be 32000, so it stops at
    // 30000. Commits do not reset it, nor does the change from offline to unreachable. Only the
    // completed load of a service page does, after which the last row is back at 2000.
    const Step steps[] = {
        {"the half page commits", WindowEventKind::PageCommitted, page, {}},
        {"and breaks off", WindowEventKind::LoadFailed, page, card("&wait=2000")},
        {"the card's document",
         WindowEventKind::PageCommitted,
         std::string(loader) + "?view=offline&" + back + "&wait=2000",
         {}},
        {"the half page again", WindowEventKind::PageCommitted, page, {}},
        {"breaks off again", WindowEventKind::LoadFailed, page, card("&wait=4000")},
        {"the next card",
         WindowEventKind::PageCommitted,
         std::string(loader) + "?view=offline&" + back + "&wait=4000",
         {}},
        // This time nothing commits: the card's own move failed, and it is replaced in place.
        {"a reset before any answer", WindowEventKind::LoadFailed, page,
         in_place("offline", "&wait=8000")},
        {"the service's front end answers 503", WindowEventKind::ResponseReceived, page,
         in_place("unreachable", "&wait=16000")},
        {"the half page", WindowEventKind::PageCommitted, page, {}},
        {"a complete page of another site does not count",
         WindowEventKind::PageLoaded,
         "https://example.com/",
         {}},
        {"breaks off at the ceiling", WindowEventKind::LoadFailed, page, card("&wait=30000")},
        {"a service page loads completely",
         WindowEventKind::PageLoaded,
         "https://vellomar.app/app/inbox",
         {}},
        {"the next failure starts again", WindowEventKind::LoadFailed, page, card("&wait=2000")},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        shell::WindowEvent event(step.kind, step.address);
        // Each event gets the status, so that the ResponseReceived row can share this loop with
        // the others.
        event.set_status(503);
        app->clear_log();
        main->fire_event(event);
        EXPECT_EQ(app->log(), step.expected);
    }
}

TEST_F(PageRecoveryTest, AServiceAnswerOfAnUnavailableApplicationShowsTheUnreachableCard) {
    auto* main = window("main", "/app/inbox");
    fire(main, WindowEventKind::PageCommitted, "https://vellomar.app/app/inbox");

    struct Case {
        std::string address;
        int status;
        // Whether the listener takes over the answer. When it does not, the page is shown as it
        // was sent and the window is asked for nothing.
        bool handled;
    };

    // Of the service's answers, 502, 503 and 504 are taken over. A plain 500 is not, as it counts
    // as a page of the service itself.
    const Case cases[] = {
        {"https://vellomar.app/app/settings", 502, true},
        {"https://vellomar.app/app/settings", 503, true},
        {"https://vellomar.app/app/settings", 504, true},
        // The service's own error pages are shown as it sent them.
        {"https://vellomar.app/app/settings", 404, false},
        {"https://vellomar.app/app/settings", 500, false},
        {"https://vellomar.app/app/settings", 200, false},
        // Another site's gateway errors are that site's to show.
        {"https://example.com/", 502, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address + " " + std::to_string(c.status));
        shell::WindowEvent event(WindowEventKind::ResponseReceived, c.address);
        event.set_status(c.status);
        app->clear_log();
        const auto fired = main->fire_event(event);
        EXPECT_EQ(fired.handled(), c.handled);
        if (c.handled) {
            const auto log = app->log();
            // The next check reads log[0], so a wrong count has to end the test here.
            ASSERT_EQ(log.size(), 1u);
            // The comparison stops at "wait=" because the pause is kept by the window and depends
            // on the failures of the earlier rows.
            EXPECT_TRUE(log[0].starts_with(
                "main: " + loader_with("?view=unreachable&return=https%3A%2F%2Fvellomar.app%2Fapp%"
                                       "2Fsettings&wait=")))
                << log[0];
        } else {
            EXPECT_EQ(app->log(), Log{});
        }
    }
}

// Only a 2xx or 3xx answer of the probe lets the loader move on; a held move shows the
// unreachable card after the window's pause.
TEST_F(PageRecoveryTest, AProbeAnsweredWithAnErrorHoldsTheLoader) {
    auto* main = window("main", "/app/inbox");

    struct Case {
        std::string address;
        int status;
        bool held;
    };

    // The probe is recognised by its address, /robots.txt on the service's origin. A status of 0
    // is outside 2xx and 3xx and holds the loader like an error does.
    const Case cases[] = {
        {"https://vellomar.app/robots.txt", 200, false},
        {"https://vellomar.app/robots.txt", 204, false},
        {"https://vellomar.app/robots.txt", 302, false},
        {"https://vellomar.app/robots.txt", 404, true},
        {"https://vellomar.app/robots.txt", 500, true},
        {"https://vellomar.app/robots.txt", 502, true},
        {"https://vellomar.app/robots.txt", 0, true},
        // Not the probe, or not the service's: no word on whether the service is there.
        {"https://vellomar.app/other.txt", 500, false},
        {"https://example.com/robots.txt", 500, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address + " " + std::to_string(c.status));
        // Each case starts with the loader on show, because the probe's answer means something
        // only there; the end of the test checks the same answer on a service page.
        fire(main, WindowEventKind::PageCommitted, std::string(loader));
        shell::WindowEvent event(WindowEventKind::ResponseReceived, c.address);
        event.set_status(c.status);
        app->clear_log();
        EXPECT_EQ(main->fire_event(std::move(event)).handled(), c.held);
        // Nothing is shown yet: the loader's own move is what the window refuses.
        EXPECT_EQ(app->log(), Log{});
    }
    // Three events make up a held move: the loader commits, the probe is answered with an error,
    // and the loader's own navigation is refused. The card comes with the third. Its wait of 2000
    // shows that the four answers held in the table did not lengthen the pause; only a card does.
    fire(main, WindowEventKind::PageCommitted, std::string(loader));
    shell::WindowEvent answer(WindowEventKind::ResponseReceived, "https://vellomar.app/robots.txt");
    answer.set_status(500);
    main->fire_event(std::move(answer));
    EXPECT_EQ(
        fire(main, WindowEventKind::NavigationRefused, "https://vellomar.app/app/inbox"),
        (Log{"main: eval location.replace(\"" + std::string(loader) +
             "?view=unreachable&return=https%3A%2F%2Fvellomar.app%2Fapp%2Finbox&wait=2000\")"}));
    // On a service page the same answer is the page's own business.
    fire(main, WindowEventKind::PageCommitted, "https://vellomar.app/app/inbox");
    shell::WindowEvent later(WindowEventKind::ResponseReceived, "https://vellomar.app/robots.txt");
    later.set_status(500);
    EXPECT_FALSE(main->fire_event(std::move(later)).handled());
}

TEST_F(PageRecoveryTest, ARefusedCertificateShowsTheInsecureCardAndSaysWhy) {
    auto* main = window("main", "/app/inbox");
    fire(main, WindowEventKind::PageCommitted, "https://vellomar.app/app/inbox");
    shell::CertificateProblems problems;
    problems.untrusted = true;
    problems.expired = true;
    shell::WindowEvent event(WindowEventKind::LoadFailed, "https://vellomar.app/app/settings");
    // The attached problems turn this failed load into the insecure view. A LoadFailed event
    // without them leads to the offline or the unreachable card.
    event.set_certificate(problems);
    app->clear_log();
    vellomar::testing::StderrCapture err;
    EXPECT_TRUE(main->fire_event(std::move(event)).handled());
    // Two problems are joined into one sentence, and the line names the host without the path.
    EXPECT_EQ(err.lines(), (Log{"[vellomar] refused an insecure connection to vellomar.app: the "
                                "certificate is not trusted and has expired"}));
    // Besides the usual return address and pause, this card is given the host whose certificate
    // was refused.
    EXPECT_EQ(app->log(),
              (Log{"main: " + loader_with("?view=insecure&return=https%3A%2F%2Fvellomar.app%2Fapp%"
                                          "2Fsettings&wait=2000&host=vellomar.app")}));
}

// The automatic retries of one refused certificate name it once: again only when the reason
// or the host changes, or after a page of the service loaded.
TEST_F(PageRecoveryTest, ARefusedCertificateIsNamedOncePerEpisode) {
    auto* main = window("main", "/app/inbox");
    // Plays one automatic retry: the insecure card is on show and a load fails again with the
    // given problems. The result is what was written to stderr, empty when there is nothing new to
    // name.
    const auto refuse = [&](std::string address, bool untrusted, bool expired) {
        fire(main, WindowEventKind::PageCommitted,
             std::string(loader) + "?view=insecure&wait=2000&host=vellomar.app");
        shell::CertificateProblems problems;
        problems.untrusted = untrusted;
        problems.expired = expired;
        shell::WindowEvent event(WindowEventKind::LoadFailed, std::move(address));
        event.set_certificate(problems);
        vellomar::testing::StderrCapture err;
        EXPECT_TRUE(main->fire_event(std::move(event)).handled());
        return err.lines();
    };
    const std::string untrusted =
        "[vellomar] refused an insecure connection to vellomar.app: the certificate is not trusted";
    const std::string expired =
        "[vellomar] refused an insecure connection to vellomar.app: the certificate has expired";

    EXPECT_EQ(refuse("https://vellomar.app/robots.txt", true, false), Log{untrusted});
    EXPECT_EQ(refuse("https://vellomar.app/robots.txt", true, false), Log{});
    // The address differs from the calls before, but host and reason are the same, so nothing is
    // written. The memory goes by those two, not by the address.
    EXPECT_EQ(refuse("https://vellomar.app/app/inbox", true, false), Log{});
    EXPECT_EQ(refuse("https://vellomar.app/robots.txt", false, true), Log{expired});
    EXPECT_EQ(refuse("https://vellomar.app/robots.txt", false, true), Log{});
    // The reason is still an expired certificate; the new host alone is enough for another line.
    EXPECT_EQ(refuse("https://id.test/robots.txt", false, true),
              Log{"[vellomar] refused an insecure connection to id.test: the certificate has "
                  "expired"});
    // A page of another origin loading ends nothing; one of the service ends the episode.
    fire(main, WindowEventKind::PageLoaded, "https://example.com/");
    EXPECT_EQ(refuse("https://id.test/robots.txt", false, true), Log{});
    // A commit and then a completed load, as for a real page. After them the same host and reason
    // as before are named once more.
    fire(main, WindowEventKind::PageCommitted, "https://vellomar.app/app/inbox");
    fire(main, WindowEventKind::PageLoaded, "https://vellomar.app/app/inbox");
    EXPECT_EQ(refuse("https://id.test/robots.txt", false, true),
              Log{"[vellomar] refused an insecure connection to id.test: the certificate has "
                  "expired"});
}

TEST_F(PageRecoveryTest, ALoaderIsToldWhatTheNetworkMonitorSays) {
    auto* main = window("main", "/app/inbox");
    // The script sets the value first and dispatches the event second, so a handler of the event
    // already reads the new value. The "%" is a placeholder that told() fills in.
    const std::string tell =
        "main: eval window.__VELLOMAR_NETWORK__ = \"%\"; window.dispatchEvent(new "
        "Event(\"vellomarnetwork\"))";
    const auto told = [&](const char* value) {
        std::string line = tell;
        line.replace(line.find('%'), 1, value);
        return Log{line};
    };

    struct Case {
        shell::Connectivity connectivity;
        std::string committed;
        Log expected;
    };

    // Limited and None are both told as "other", so a page learns only whether the network is
    // fully there. The waiting view and service pages get no message, even with full connectivity.
    const Case cases[] = {
        {shell::Connectivity::Full, std::string(loader), told("full")},
        {shell::Connectivity::Limited, std::string(loader) + "?view=offline&wait=2000",
         told("other")},
        {shell::Connectivity::None, std::string(loader), told("other")},
        // Without a monitor the loader is told nothing and keeps the card it was given.
        {shell::Connectivity::Unknown, std::string(loader), {}},
        {shell::Connectivity::Full, std::string(loader) + "?view=waiting", {}},
        {shell::Connectivity::Full, "https://vellomar.app/app/inbox", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.committed);
        // Set before the commit is fired, since that event is what makes the listener pass the
        // state on.
        connectivity = c.connectivity;
        EXPECT_EQ(fire(main, WindowEventKind::PageCommitted, c.committed), c.expected);
    }
}

TEST_F(PageRecoveryTest, ARefusedRedirectOrNextPageShowsTheOfflineCard) {
    auto* main = window("main", "/app/inbox");

    struct Case {
        const char* what;
        std::string committed;
        // The address that answered with the redirect, empty when the refused navigation was not a
        // redirect.
        std::string redirected_from;
        Log expected;
    };

    // Left open at the end: the rows add their pause and the closing quote and bracket.
    const std::string replaced_with_card =
        "main: eval location.replace(\"" + std::string(loader) +
        "?view=offline&return=https%3A%2F%2Fvellomar.app%2Fapp%2Finbox&wait=";
    // In the first row no service page has been committed yet, so the return address comes from
    // the window's start path, /app/inbox. The second row fails for the same address and doubles
    // the pause. The third returns to the page that redirected, not to the calendar on show, and
    // its pause is 2000 again; with a service page on show the window is navigated instead of the
    // document being replaced.
    const Case cases[] = {
        {"the loader's next page refused",
         std::string(loader),
         "",
         {replaced_with_card + "2000\")"}},
        {"its redirect refused",
         std::string(loader),
         "https://vellomar.app/app/inbox",
         {replaced_with_card + "4000\")"}},
        {"a service page's load redirected",
         "https://vellomar.app/app/calendar",
         "https://vellomar.app/app/settings",
         {"main: " +
          loader_with(
              "?view=offline&return=https%3A%2F%2Fvellomar.app%2Fapp%2Fsettings&wait=2000")}},
        // The sign-in views wait for the user; a service page simply stays.
        {"a sign-in view", std::string(loader) + "?view=waiting", "", {}},
        {"a service page's own navigation", "https://vellomar.app/app/inbox", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fire(main, WindowEventKind::PageCommitted, c.committed);
        // The refused target itself must not become the return address, or the card would lead
        // straight back to it.
        shell::WindowEvent event(WindowEventKind::NavigationRefused, "data:text/html,x");
        event.set_redirected_from(c.redirected_from);
        app->clear_log();
        vellomar::testing::StderrCapture err;
        main->fire_event(event);
        EXPECT_EQ(app->log(), c.expected);
        // A redirect is named with its scheme.
        EXPECT_EQ(err.lines(), c.redirected_from.empty()
                                   ? Log{}
                                   : Log{"[vellomar] refused a redirect to a data: address"});
    }
    // A redirect to the provider's sign-in started the browser sign-in, which shows its own
    // view: a card that probed again would start it again.
    fire(main, WindowEventKind::PageCommitted, std::string(loader));
    EXPECT_EQ(fire(main, WindowEventKind::NavigationRefused,
                   "https://id.test/auth/v1/authorize?provider=google"),
              Log{});
    // A linking request is left alone in the same way, as it has been answered by opening the
    // settings page in the browser.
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
        // The address is set directly, without a commit event, so the listener stays silent and
        // the log shows only what retry_offline_pages does.
        window(w.label, "/app/inbox")->set_current_url(w.current);
        if (w.told) {
            // The network value and its event come first and "online" last, so a card knows the
            // new state by the time it is asked to try again. The windows are expected in the
            // order they were created.
            expected.push_back(std::string(w.label) +
                               ": eval window.__VELLOMAR_NETWORK__ = \"full\"; "
                               "window.dispatchEvent(new Event(\"vellomarnetwork\")); "
                               "window.dispatchEvent(new Event(\"online\"))");
        }
    }
    // Questions put to this window fail from here on. It is to be passed over without a line in
    // the log, and without ending the round for the application.
    app->window("e")->fail_questions("gone");
    // The function is given the application alone, so the "full" in the script comes from here and
    // not from the fixture's connectivity member.
    app->set_connectivity(shell::Connectivity::Full);
    app->clear_log();
    retry_offline_pages(app);
    EXPECT_EQ(app->log(), expected);
}

// The network going down is told to the cards, so an "unreachable" card says "offline"; no
// card is asked to try again for it, and without a monitor nothing is told.
TEST_F(PageRecoveryTest, TheNetworkGoingDownIsToldToProbingLoaderPagesOnly) {
    // An unreachable card and the bare loader both count as probing pages. The waiting view, which
    // depends on the user, and a service page do not.
    const struct {
        const char* label;
        std::string current;
        bool told;
    } windows[] = {
        {"a", std::string(loader) + "?view=unreachable&wait=4000", true},
        {"b", std::string(loader), true},
        {"c", std::string(loader) + "?view=waiting", false},
        {"e", "https://vellomar.app/app/inbox", false},
    };

    for (const auto& w : windows) {
        window(w.label, "/app/inbox")->set_current_url(w.current);
    }
    // The empty value marks the round without a monitor, in which no window is to be told
    // anything, not even that the earlier state no longer holds.
    for (const auto& [monitor_says, value] : {std::pair{shell::Connectivity::Limited, "other"},
                                              {shell::Connectivity::None, "other"},
                                              {shell::Connectivity::Unknown, ""}}) {
        SCOPED_TRACE(value);
        Log expected;
        for (const auto& w : windows) {
            if (w.told && *value != '\0') {
                // The script ends after the network event. There is no "online" event as in the
                // retry above, since that is what asks a card to try again.
                expected.push_back(std::string(w.label) +
                                   ": eval window.__VELLOMAR_NETWORK__ = \"" + value +
                                   "\"; window.dispatchEvent(new Event(\"vellomarnetwork\"))");
            }
        }
        app->set_connectivity(monitor_says);
        app->clear_log();
        tell_network_to_cards(app);
        EXPECT_EQ(app->log(), expected);
    }
}

}  // namespace
}  // namespace vellomar::windows
