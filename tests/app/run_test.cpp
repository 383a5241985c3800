/*
 * Runs the program's start-up and its event callbacks against a fake desktop and compares the
 * requests it recorded, as lines of text, with the expected ones. The Run tests go through
 * start(), which passes run() a fake backend and keeps the application from the prepare hook, so
 * its log can be read after run() has returned. The CallbacksTest cases skip run(): the fixture
 * calls setup_application() itself and clears the log, and the tests then call callbacks or fire
 * events on the fake. Mostly whole logs are compared, so an added request or a changed order fails
 * a test.
 */
#include "app/run.h"

#include <gtest/gtest.h>

#include "service/service.h"
#include "signin/pending_sign_in.h"
#include "tests/support/test_support.h"

namespace vellomar::app {
namespace {

using shell::fake::FakeApplication;
using shell::fake::FakeBackend;
using Log = std::vector<std::string>;

// Runs the program on the fake backend and keeps the application for inspection.
struct Started {
    // Shared ownership, because the backend is handed to run() and out of the test's reach
    // afterwards. Null until the prepare hook has run.
    std::shared_ptr<FakeApplication> app;
    int status = -1;
};

Started start(std::function<void(FakeApplication&)> prepare = {},
              std::optional<std::string> build_error = std::nullopt, LaunchOptions options = {}) {
    auto backend = std::make_unique<FakeBackend>();
    auto* raw = backend.get();
    raw->build_error = std::move(build_error);
    Started started;
    // The hook is called while run() is on the stack, so started can be captured by reference. It
    // stores the application before calling the test's own prepare, which can then plant faults or
    // states ahead of set-up.
    raw->prepare = [&started, prepare](FakeApplication& app) {
        started.app = std::static_pointer_cast<FakeApplication>(app.shared_from_this());
        if (prepare) {
            prepare(app);
        }
    };
    // The fake's run returns after set-up; run() then releases the windows, so look at the
    // application from inside set-up's effects instead.
    started.status = run(std::move(backend), {}, options);
    return started;
}

TEST(Run, InstallsFacilitiesInOrderAndSetsUpTheMainWindow) {
    const auto started = start();
    ASSERT_TRUE(started.app);
    EXPECT_EQ(started.status, 0);
    // The whole list is compared in order, so a facility added to the program or moved within it
    // needs the same change here.
    EXPECT_EQ(
        started.app->facility_order(),
        (Log{"single-instance", "deep-link", "open-in-browser", "window-state", "global-shortcut",
             "notifications", "downloads", "status-icon", "launcher-entry", "autostart"}));
    ASSERT_TRUE(started.app->menu());
    EXPECT_EQ(started.app->menu()->submenus.size(), 7u);
    EXPECT_EQ(started.app->log(), (Log{"register", "create main", "present", "watch"}));
    ASSERT_TRUE(started.app->notifications_facility());
    EXPECT_EQ(started.app->notifications_facility()->granted_origins,
              std::vector<url::Url>{service::Service::configured().base_url()});
    ASSERT_EQ(started.app->fake_shortcut().registered().size(), 1u);
}

// Hidden where a status icon can bring the window back, else minimised in the task list; the
// launcher's token does not bring either to the front.
TEST(Run, HiddenStartsTheMainWindowHiddenOnlyWhereTheStatusIconCanBringItBack) {
    struct Case {
        const char* name;
        bool hidden;
        bool host;
        Log log;
    };

    const Case cases[] = {
        {"hidden, with a host", true, true, {"register", "create main hidden", "present", "watch"}},
        {"hidden, without a host",
         true,
         false,
         {"register", "create main minimised", "present", "watch"}},
        {"shown, with a host",
         false,
         true,
         {"register", "create main", "present", "main: focus", "watch"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto started = start(
            [&c](FakeApplication& app) {
                // Set before set-up runs, as the choice between hidden and minimised is made when
                // the main window is created.
                app.fake_status_icon().set_host(c.host);
                // With this token a shown window gets "main: focus", as in the third row; the
                // first test gives no token and its log has no focus. That makes its absence in
                // the hidden rows meaningful.
                app.pretend_launch_token();
            },
            std::nullopt, LaunchOptions{.hidden = c.hidden});
        ASSERT_TRUE(started.app);
        EXPECT_EQ(started.status, 0);
        EXPECT_EQ(started.app->log(), c.log);
    }
}

TEST(Run, AFailedMainWindowEndsSetUpBeforeTheLaterSteps) {
    const auto started =
        start([](FakeApplication& app) { app.fail_window_creation("no display"); });
    EXPECT_EQ(started.status, 1);
    EXPECT_EQ(started.app->log(), (Log{"register", "setup failed: no display"}));
    // The shortcut is a later step than the window, so an empty list shows that set-up stopped
    // there.
    EXPECT_TRUE(started.app->fake_shortcut().registered().empty());
}

TEST(Run, ARefusedShortcutDoesNotStopSetUp) {
    // Created before start(), so that what is written during set-up is caught.
    vellomar::testing::StderrCapture err;
    const auto started =
        start([](FakeApplication& app) { app.fake_shortcut().fail_with("taken"); });
    EXPECT_EQ(started.status, 0);
    EXPECT_EQ(err.lines(), (Log{"[vellomar] quick compose shortcut unavailable: taken"}));
    EXPECT_EQ(started.app->log(), (Log{"register", "create main", "present", "watch"}));
}

TEST(Run, AFailedBuildEndsTheProgramBeforeAnyWindow) {
    vellomar::testing::StderrCapture err;
    const auto started = start({}, "cannot register the application");
    EXPECT_EQ(started.status, 1);
    EXPECT_EQ(err.lines(), (Log{"error while building Vellomar: cannot register the application"}));
    // Reading app here relies on the fake calling the prepare hook even when build_error is set.
    EXPECT_TRUE(started.app->log().empty());
}

// The callbacks as the running program sees them, on an application set up by hand.
class CallbacksTest : public vellomar::testing::FakeAppTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(setup_application(wiring, app));
        // Minimised, so that bringing the window back has something to undo; the log is cleared
        // next to leave out the requests of set-up itself.
        app->window("main")->set_state({.minimized = true});
        app->clear_log();
    }

    // A fixed service rather than the configured one, so the addresses in these tests match in any
    // build.
    const Wiring wiring = wire(service::Service("https://vellomar.app"));
};

TEST_F(CallbacksTest, SecondLaunchAndReopenBringTheMainWindowBack) {
    const Log front{"main: unminimize", "main: show", "main: focus"};
    // The unknown option does not matter here: a second launch brings the window forward all the
    // same.
    on_second_instance(app, {"vellomar-desktop", "--whatever"}, "/");
    EXPECT_EQ(app->log(), front);
    app->clear_log();
    on_run_event(app, shell::RunEvent::Reopen);
    EXPECT_EQ(app->log(), front);
    app->clear_log();
    on_run_event(app, shell::RunEvent::ExitRequested);
    EXPECT_TRUE(app->log().empty());
}

// The network monitor's word reaches a card that shows: back online it tries again at once,
// down it only says so.
TEST_F(CallbacksTest, NetworkEventsReachTheCardThatShows) {
    app->window("main")->set_current_url(
        "vellomar-local://app/index.html?view=unreachable&wait=4000");
    const std::string told = "main: eval window.__VELLOMAR_NETWORK__ = \"";
    const std::string event = "\"; window.dispatchEvent(new Event(\"vellomarnetwork\"))";
    // Set before the event, which carries no state of its own: the handler has to ask the
    // application.
    app->set_connectivity(shell::Connectivity::None);
    on_run_event(app, shell::RunEvent::NetworkDown);
    EXPECT_EQ(app->log(), Log{told + "other" + event});
    app->clear_log();
    app->set_connectivity(shell::Connectivity::Full);
    on_run_event(app, shell::RunEvent::Online);
    EXPECT_EQ(app->log(),
              Log{told + "full" + event + "; window.dispatchEvent(new Event(\"online\"))"});
}

// A click on the status icon follows the Quick Compose rule for the main window.
TEST_F(CallbacksTest, TheStatusIconShowsOrHidesTheMainWindow) {
    struct Case {
        const char* name;
        shell::fake::FakeWindow::State state;
        Log requests;
    };

    const Log front{"main: unminimize", "main: show", "main: focus"};
    const Case cases[] = {
        {"in front and focused", {.visible = true, .focused = true}, {"main: hide"}},
        {"visible, another window focused", {.visible = true, .focused = false}, front},
        {"hidden", {.visible = false}, front},
        {"minimised", {.visible = true, .focused = false, .minimized = true}, front},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one application, and the first click already hides its window, so state
        // and log are set anew for each.
        app->window("main")->set_state(c.state);
        app->clear_log();
        on_status_icon_activated(app);
        EXPECT_EQ(app->log(), c.requests);
    }
}

TEST_F(CallbacksTest, TheMainWindowsTitlesSetTheUnreadCount) {
    app->window("main")->fire_event(shell::WindowEventKind::TitleChanged,
                                    "https://vellomar.app/app/inbox", "(3) Inbox");
    EXPECT_EQ(app->log(),
              (Log{"launcher: count 3", "status icon: Vellomar: 3 unread (attention)"}));
}

TEST(ReportIgnoredArguments, OneLinePerArgumentThatIsNoLinkOfTheScheme) {
    const std::string ignored = "[vellomar] ignored argument: not a vellomar: link";

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::size_t lines;
    };

    // The first element is the program's name and is not judged. The first "--" ends the options
    // and costs no line itself, so two of them give one line, for the second.
    const Case cases[] = {
        {"no arguments", {"vellomar-desktop"}, 0},
        {"a link of the scheme, any case", {"p", "vellomar://auth?state=s", "VELLOMAR:x"}, 0},
        {"the program's own option", {"p", "--quick-compose"}, 0},
        {"a web address", {"p", "https://example.com/?token=secret"}, 1},
        {"no address at all, and a lone dash", {"p", "notalink", "-"}, 2},
        {"an option after -- is an argument", {"p", "--", "--quick-compose"}, 1},
        {"a second -- is an argument too", {"p", "--", "--"}, 1},
        {"mixed", {"p", "vellomar://auth", "mailto:a@b.test", "vellomar://open"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vellomar::testing::StderrCapture err;
        report_ignored_arguments(c.args);
        // Parentheses pick the constructor that repeats a value: 2 gives the line twice, 0 an
        // empty list. The line is the same for any argument, so the token in the web address must
        // not appear in it.
        EXPECT_EQ(err.lines(), Log(c.lines, ignored));
    }
}

TEST_F(CallbacksTest, ASecondLaunchWithAWebAddressSaysItIsIgnoredAndComesForward) {
    vellomar::testing::StderrCapture err;
    on_second_instance(app, {"vellomar-desktop", "https://example.com/"}, "/");
    EXPECT_EQ(err.lines(), Log{"[vellomar] ignored argument: not a vellomar: link"});
    EXPECT_EQ(app->log(), (Log{"main: unminimize", "main: show", "main: focus"}));
}

TEST_F(CallbacksTest, DeepLinksReachTheSignInHandler) {
    ASSERT_TRUE(app->fake_deep_links().has_handler());
    ASSERT_TRUE(app->fake_deep_links().deliver(
        {vellomar::testing::parse_url("vellomar://auth?token_hash=t&state=s")}));
    // No sign-in was begun in this test, so the link's state belongs to none and the window goes
    // to the expired view. Just the first request is compared; later ones are free to change.
    EXPECT_EQ(app->log().front(), "main: navigate vellomar-local://app/index.html?view=expired");
}

}  // namespace
}  // namespace vellomar::app
