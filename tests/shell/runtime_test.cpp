/*
 * Checks how the runtime drives a launch, from installing the facilities to delivering links,
 * using a fake backend in place of the platform. Two plain tests cover the filtering of links by
 * scheme and the recognition of the launch option. The RuntimeOrder fixture then builds and runs a
 * whole application whose handlers write to the same log as the fake's own platform calls.
 * Comparing that one log shows the order between the program's side and the platform's side, which
 * separate records could not.
 */
#include "shell/runtime.h"

#include <gtest/gtest.h>

#include "shell/fake/fake_shell.h"
#include "tests/support/test_support.h"

namespace vellomar::shell {
namespace {

using Log = std::vector<std::string>;
using fake::FakeApplication;
using fake::FakeBackend;

// Only for texts known to parse, since the result is unwrapped unchecked.
url::Url parsed(const char* text) {
    return url::parse(text).value();
}

TEST(LaunchLinks, OffersOnlyTheConfiguredSchemesAsOneList) {
    LaunchLinks links;
    std::vector<std::vector<std::string>> deliveries;
    // Each call of the handler adds one entry, so the test can tell one list of two links from two
    // calls with one link each.
    links.on_open_url([&](const std::vector<url::Url>& urls) {
        std::vector<std::string> hrefs;
        for (const auto& u : urls) {
            hrefs.push_back(u.href());
        }
        deliveries.push_back(hrefs);
    });
    const std::vector<url::Url> launch = {parsed("https://example.com/"),
                                          parsed("VELLOMAR://auth?state=a"),
                                          parsed("vellomar://auth?state=b"), parsed("other:x")};
    // Links offered before the schemes are known are dropped, not held back: the count of one
    // delivery further down would otherwise be two.
    links.offer(launch);
    EXPECT_TRUE(deliveries.empty()) << "nothing before the facility names its schemes";

    // The configuration's spelling of a scheme need not be the parser's lower case; a
    // scheme that only folds to it outside ASCII is another scheme.
    links.set_schemes({"Vellomar",
                       "ot\xC4\xA5"
                       "er"});
    // Two of the four links match, and the upper-case one arrives in the parser's lower case. The
    // second scheme above is "other" with an h that carries a circumflex, so "other:x" stays out;
    // its literal is split because the following "e" would be read as part of the hex escape.
    links.offer(launch);
    // With no matching link the handler is not called at all, rather than called with an empty
    // list.
    links.offer({parsed("https://example.com/")});
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0],
              (std::vector<std::string>{"vellomar://auth?state=a", "vellomar://auth?state=b"}));

    // A null handler takes the old one away, after which deliver reports false because nobody
    // receives the links.
    links.on_open_url(nullptr);
    links.offer(launch);
    EXPECT_EQ(deliveries.size(), 1u);
    EXPECT_FALSE(links.deliver(launch));
}

TEST(LaunchAction, OnlyTheExactOptionAfterTheProgramAsksForIt) {
    struct Case {
        std::vector<std::string> args;
        bool wanted;
    };

    // The search starts after the first argument, takes any later position, and compares the whole
    // text by case, so "--quick-compose=1" does not count.
    const Case cases[] = {
        {{"vellomar-desktop", "--quick-compose"}, true},
        {{"vellomar-desktop", "vellomar://auth?x=1", "--quick-compose"}, true},
        {{"--quick-compose"}, false},  // the program's own name
        {{"vellomar-desktop", "--quick-compose=1"}, false},
        {{"vellomar-desktop", "--QUICK-COMPOSE"}, false},
        {{"vellomar-desktop"}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.size());
        EXPECT_EQ(wants_launch_action(c.args, "--quick-compose"), c.wanted);
    }
    EXPECT_FALSE(wants_launch_action({"vellomar-desktop", ""}, "")) << "no option is no action";
}

// The program's side of a launch as the runtime drives it: every handler writes to the
// application's log, where the fake also writes the platform's primitives.
class RuntimeOrder : public ::testing::Test {
protected:
    // Registered by the set-up hook and used again when a test registers the same keys a second
    // time.
    const Shortcut keys{{.ctrl = true, .alt = true}, "KeyP"};

    // Builds for a launch with `args` and runs it to its end; the application stays.
    void launch(std::vector<std::string> args, std::function<void(FakeApplication&)> prepare = {}) {
        // The backend lives only for this call, while the shared pointer taken in prepare keeps
        // the application for the checks.
        FakeBackend backend;
        backend.args = std::move(args);
        // Keeping the application from inside the build matters when the build fails: the
        // hand-over test still reads its log although no handle comes back.
        backend.prepare = [this, prepare](FakeApplication& fake) {
            app = std::static_pointer_cast<FakeApplication>(fake.shared_from_this());
            if (prepare) {
                prepare(fake);
            }
        };
        // The facilities are installed in the order given here. SingleInstance stands first so
        // that a second launch hands over before any other facility is set up.
        Builder builder;
        builder
            .facility(facility::SingleInstance{
                [](const AppHandle& handle, std::vector<std::string> second, std::string cwd) {
                    // Takes the last argument, so a second launch in these tests must pass at
                    // least one.
                    record(handle, "second instance " + second.back() + " in " + cwd);
                }})
            .facility(facility::DeepLink{})
            .facility(facility::GlobalShortcut{
                [](const AppHandle& handle, const Shortcut& fired, ShortcutState state) {
                    record(handle,
                           "keys " + describe_shortcut(fired) +
                               (state == ShortcutState::Pressed ? " pressed" : " released"));
                },
                "--quick-compose"})
            .facility(facility::OpenInBrowser{});
        // Runs during app->run, not during the build. An error returned here ends the run with
        // status 1, before the ready event. The link handler is set first, so it is in place when
        // the launch's links are offered.
        builder.setup([this](const AppHandle& handle) -> Result<void> {
            handle->deep_links().on_open_url([handle](const std::vector<url::Url>& urls) {
                for (const auto& url : urls) {
                    record(handle, "link " + url.href());
                }
            });
            WindowConfig window;
            window.label = "main";
            // Read when the hook runs, so a test has to set the member before it calls launch.
            window.initial_state = initial;
            if (auto created = handle->create_window(std::move(window)); !created) {
                return Unexpected{created.error()};
            }
            return handle->register_shortcut(keys, ShortcutName{"keys", "Keys"});
        });
        config::AppConfig config;
        config.package_name = "vellomar-desktop";
        config.deep_link.schemes = {"vellomar"};
        // On failure the run is skipped and status keeps its -1.
        built = backend.build(std::move(builder), config);
        if (built) {
            status = app->run([](const AppHandle& handle, RunEvent event) {
                if (event == RunEvent::Ready) {
                    record(handle, "ready");
                }
            });
        }
    }

    // Static, so that handlers reach the log through their handle and need no pointer to the
    // fixture. The cast holds because FakeBackend builds these applications.
    static void record(const AppHandle& handle, std::string line) {
        static_cast<FakeApplication&>(*handle).record(std::move(line));
    }

    // A test may have shut its application down already, so shutdown can be called a second time
    // here.
    void TearDown() override {
        if (app) {
            app->shutdown();
        }
    }

    // Replaced by each launch, so a test that launches twice sees only the latest log.
    std::shared_ptr<FakeApplication> app;
    // How the set-up hook's window first appears.
    InitialState initial = InitialState::Shown;
    Result<AppHandle> built = Unexpected{Error{"not built"}};
    // Stays -1 when the application was never run, which no test can mistake for the exit codes 0
    // and 1.
    int status = -1;
};

TEST_F(RuntimeOrder, AFirstLaunchWithALinkDeliversItOnceTheProgramIsSetUp) {
    // The https link is part of the launch but missing from the log, because only "vellomar" is a
    // configured scheme.
    launch({"vellomar-desktop", "vellomar://auth?state=a", "https://example.com/"},
           [](FakeApplication& fake) { fake.pretend_launch_token(); });
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(status, 0);
    // Registered before anything of the program runs; the launcher's token brings up the
    // first window; the link arrives last, after the system is watched, off the set-up.
    EXPECT_EQ(app->log(), (Log{"register", "create main", "ready", "present", "main: focus",
                               "watch", "link vellomar://auth?state=a"}));
    EXPECT_EQ(app->facility_order(),
              (Log{"single-instance", "deep-link", "global-shortcut", "open-in-browser"}));
}

// A window the program starts hidden or minimised stays so: the launcher's token is spent
// without a focus request.
TEST_F(RuntimeOrder, TheLaunchersTokenLeavesAWindowThatStartsUnshownAsItIs) {
    // Each state gets its own launch, and the application is shut down before the next one takes
    // its place.
    for (const auto state : {InitialState::Hidden, InitialState::Minimized}) {
        initial = state;
        launch({"vellomar-desktop"}, [](FakeApplication& fake) { fake.pretend_launch_token(); });
        ASSERT_TRUE(built) << built.error().message;
        const std::string created =
            state == InitialState::Hidden ? "create main hidden" : "create main minimised";
        EXPECT_EQ(app->log(), (Log{"register", created, "ready", "present", "watch"}));
        app->shutdown();
    }
}

TEST_F(RuntimeOrder, ASecondLaunchOffersItsLinksBeforeTheHandlerRuns) {
    launch({"vellomar-desktop"});
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(app->log(), (Log{"register", "create main", "ready", "present", "watch"}))
        << "no token: no focus request; no link: nothing delivered";
    app->clear_log();

    // The handler gets the whole command line, so the last argument "--later" shows up in its log
    // entry after the link was delivered by the link handler.
    app->fire_second_instance({"vellomar-desktop", "vellomar://auth?state=b", "--later"}, "/tmp");
    EXPECT_TRUE(app->log().empty()) << "the hand-over runs off the main thread's callback";
    app->run_tasks();
    EXPECT_EQ(app->log(), (Log{"link vellomar://auth?state=b", "second instance --later in /tmp"}));
}

TEST_F(RuntimeOrder, TheShortcutActionStrokesTheKeysAndDoesNothingElse) {
    // As the first launch: the stroke takes the launcher's token, no window is focused.
    launch({"vellomar-desktop", "vellomar://auth?state=c", "--quick-compose"},
           [](FakeApplication& fake) { fake.pretend_launch_token(); });
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(app->log(),
              (Log{"register", "create main", "ready", "present", "keys Ctrl+Alt+P pressed",
                   "keys Ctrl+Alt+P released", "watch", "link vellomar://auth?state=c"}));
    // The platform still gets the real registration under its own name; the stroke from the
    // command line comes on top of it.
    ASSERT_EQ(app->fake_shortcut().names().size(), 1u);
    EXPECT_EQ(app->fake_shortcut().names()[0].id, "keys");
    app->clear_log();

    // As a second launch: at once, with neither its links nor the second-instance handler,
    // and granted or not: a refused grab still leaves the command-line action working.
    app->fake_shortcut().fail_with("taken");
    EXPECT_FALSE(app->register_shortcut(keys, ShortcutName{"keys", "Keys"}));
    app->fire_second_instance({"vellomar-desktop", "--quick-compose", "vellomar://auth?state=d"},
                              "/");
    app->run_tasks();
    EXPECT_EQ(app->log(), (Log{"keys Ctrl+Alt+P pressed", "keys Ctrl+Alt+P released"}));
}

TEST_F(RuntimeOrder, ALaunchWhileAnInstanceRunsHandsOverAtItsFacility) {
    launch({"vellomar-desktop", "vellomar://auth?state=e"},
           [](FakeApplication& fake) { fake.pretend_running_instance(); });
    // The build itself fails, so the set-up hook never runs and the log holds no window.
    ASSERT_FALSE(built);
    EXPECT_EQ(app->log(), (Log{"register: second", "hand over vellomar://auth?state=e"}));
    EXPECT_EQ(app->facility_order(), (Log{"single-instance"}))
        << "nothing after the hand-over is installed";
}

TEST_F(RuntimeOrder, AFailedSetUpStopsBeforeTheLaunchIsServed) {
    launch({"vellomar-desktop", "vellomar://auth?state=f"},
           [](FakeApplication& fake) { fake.fail_window_creation("no display"); });
    // The build succeeds and the failure shows only in the exit status, because the hook runs
    // later. Neither "ready" nor "watch" nor the link reaches the log.
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(status, 1);
    EXPECT_EQ(app->log(), (Log{"register", "setup failed: no display"}));
}

}  // namespace
}  // namespace vellomar::shell
