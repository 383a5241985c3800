/*
 * Sends menu command ids through handle_menu_command against a fake app and compares the log of
 * what the app was told to do. The fixture builds a main and a compose window; its dispatch helper
 * sets the focus, clears the log, runs one command and returns the new lines. The window factory
 * is one constant shared by the tests here, and so are the settings inside it: a zoom level or the
 * caret browsing choice can outlive a test, whereas the fixture builds its windows anew.
 */
#include "menu/dispatch.h"

#include <filesystem>

#include <stdlib.h>

#include <gtest/gtest.h>

#include "menu/app_menu.h"
#include "tests/support/test_support.h"
#include "windows/window_factory.h"

namespace vellomar::menu {
namespace {

using Log = std::vector<std::string>;

// The commands against the service at its default address, whatever the build was configured
// with.
const windows::WindowFactory factory{service::Service("https://vellomar.app"),
                                     [](const shell::AppHandle&) {}};

class DispatchTest : public vellomar::testing::FakeAppTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(factory.build_window(app, windows::main_label, windows::main_start_path));
        ASSERT_TRUE(factory.build_window(app, windows::compose_label, windows::compose_start_path));
    }

    enum class Focus { Main, Compose, None };

    // Returns just what the command itself logs. Both windows are made visible again on each call,
    // so a hide by an earlier command does not carry over to the next.
    Log dispatch(std::string_view id, Focus focus) {
        app->window("main")->set_state({.visible = true, .focused = focus == Focus::Main});
        app->window("compose")->set_state({.visible = true, .focused = focus == Focus::Compose});
        app->clear_log();
        handle_menu_command(factory, app, id);
        return app->log();
    }
};

TEST_F(DispatchTest, CommandsAgainstFocusSituations) {
    const Log main_front{"main: unminimize", "main: show", "main: focus"};
    const auto main_nav = [&](const char* path) {
        Log log{std::string("main: navigate https://vellomar.app") + path};
        log.insert(log.end(), main_front.begin(), main_front.end());
        return log;
    };

    struct Case {
        const char* id;
        Focus focus;
        Log expected;
    };

    // After "go:" the rest is the path, with query and fragment kept, and an empty rest leads to
    // the service's root. Back, find and print go to the focused window, or to main when neither
    // has the focus, while go and new-post use main even when compose is focused. Ids match
    // exactly: a capital, a trailing space or "go" without its colon leaves the log empty.
    const Case cases[] = {
        {"go:/app/settings", Focus::Compose, main_nav("/app/settings")},
        {"go:/app/agents", Focus::Main, main_nav("/app/agents")},
        {"go:/app/inbox", Focus::None, main_nav("/app/inbox")},
        {"go:/app/x?y=1#z", Focus::None, main_nav("/app/x?y=1#z")},
        {"go:", Focus::None, main_nav("/")},
        {"new-post", Focus::Compose, main_nav("/app/compose")},
        {"back", Focus::Compose, {"compose: eval history.back()"}},
        {"back", Focus::Main, {"main: eval history.back()"}},
        {"forward", Focus::None, {"main: eval history.forward()"}},
        {"reload", Focus::None, {"main: eval location.reload()"}},
        {"help", Focus::Main, {"open https://vellomar.app/docs"}},
        {"show-main", Focus::Compose, main_front},
        {"quick-compose", Focus::Compose, {"compose: hide"}},
        {"find", Focus::Compose, {"compose: find in page"}},
        {"find", Focus::None, {"main: find in page"}},
        {"print", Focus::Main, {"main: print"}},
        {"print", Focus::Compose, {"compose: print"}},
        {"Find", Focus::Main, {}},
        {"Back", Focus::Main, {}},
        {"back ", Focus::Main, {}},
        {"go", Focus::Main, {}},
        {"", Focus::Main, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(dispatch(c.id, c.focus), c.expected);
    }
}

TEST_F(DispatchTest, OpenInBrowserHandsOverServicePagesOnly) {
    struct Case {
        const char* current;
        const char* opened;
    };

    // A service page is opened as it stands, with its query, escapes and fragment. Another scheme
    // or host gives the service's inbox instead.
    const Case cases[] = {
        {"https://vellomar.app/app/post/7?tab=a%20b#c",
         "https://vellomar.app/app/post/7?tab=a%20b#c"},
        {"vellomar-local://app/index.html", "https://vellomar.app/app/inbox"},
        {"https://example.com/elsewhere", "https://vellomar.app/app/inbox"},
        {"about:blank", "https://vellomar.app/app/inbox"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        app->window("main")->set_current_url(c.current);
        EXPECT_EQ(dispatch("open-browser", Focus::None), (Log{std::string("open ") + c.opened}));
    }
    // The focused window's page counts.
    app->window("compose")->set_current_url("https://vellomar.app/app/compose#draft");
    EXPECT_EQ(dispatch("open-browser", Focus::Compose),
              (Log{"open https://vellomar.app/app/compose#draft"}));
    // An address that cannot be read or parsed opens nothing.
    app->window("main")->set_current_url("not a url");
    EXPECT_EQ(dispatch("open-browser", Focus::None), Log{});
    app->window("main")->fail_questions("gone");
    EXPECT_EQ(dispatch("open-browser", Focus::None), Log{});
}

// Every command item of the menu reaches an action: none is dropped as unknown.
TEST_F(DispatchTest, EveryCommandItemOfTheMenuActs) {
    const auto menu = build_menu();
    int items = 0;
    for (const auto& submenu : menu.submenus) {
        for (const auto& entry : submenu.entries) {
            // The check item for Start at Login is not taken: its command leaves the log empty and
            // would fail the check below.
            const auto* item = std::get_if<shell::CommandItem>(&entry);
            if (item == nullptr) {
                continue;
            }
            SCOPED_TRACE(item->id);
            ++items;
            // open-browser logs nothing when it cannot parse the address, so main gets a good one
            // before each command.
            app->window("main")->set_current_url("https://vellomar.app/app/inbox");
            EXPECT_FALSE(dispatch(item->id, Focus::Main).empty());
        }
    }
    // Shows that the loop really met the items; adding a command item to the menu or removing one
    // changes this number.
    EXPECT_EQ(items, 23);
}

// Main goes from 100 to 110 to 125, the second step with no window focused, and compose from 100
// to 90 to 80. Compose's level is not saved, so the map still has one entry afterwards, and main's
// return to 100 removes that one.
TEST_F(DispatchTest, ZoomStepsTheFocusedWindowAndSavesOnlyTheMainWindowsLevel) {
    const auto saved = [this] { return factory.settings().zoom_percent(windows::main_label); };
    EXPECT_EQ(dispatch("zoom-in", Focus::Main), (Log{"main: zoom 110%"}));
    EXPECT_EQ(dispatch("zoom-in", Focus::None), (Log{"main: zoom 125%"}));
    EXPECT_EQ(saved(), 125);
    EXPECT_EQ(dispatch("zoom-out", Focus::Compose), (Log{"compose: zoom 90%"}));
    EXPECT_EQ(dispatch("zoom-out", Focus::Compose), (Log{"compose: zoom 80%"}));
    EXPECT_EQ(factory.settings().values().zoom_percent.size(), 1u);
    EXPECT_EQ(dispatch("actual-size", Focus::Main), (Log{"main: zoom 100%"}));
    // The default level leaves nothing saved.
    EXPECT_EQ(saved(), std::nullopt);

    // A window that cannot tell its level is left as it is.
    app->window("compose")->fail_questions("gone");
    // Compose has the focus but cannot say so, so the command falls back to main and takes it from
    // 100 to 110. With main failing as well, the next call changes nothing and 110 stays saved.
    EXPECT_EQ(dispatch("zoom-in", Focus::Compose), (Log{"main: zoom 110%"}));
    app->window("main")->fail_questions("gone");
    EXPECT_EQ(dispatch("zoom-in", Focus::Main), Log{});
    EXPECT_EQ(saved(), 110);
}

TEST_F(DispatchTest, CaretBrowsingTogglesEveryWindowAndIsRemembered) {
    factory.settings().set_caret_browsing(false);  // the factory is shared by the tests
    // Whichever window has the focus, or none, the choice is the program's, not a window's.
    EXPECT_EQ(dispatch("caret-browsing", Focus::Compose),
              (Log{"main: caret browsing on", "compose: caret browsing on"}));
    EXPECT_TRUE(factory.settings().caret_browsing());
    EXPECT_EQ(dispatch("caret-browsing", Focus::None),
              (Log{"main: caret browsing off", "compose: caret browsing off"}));
    EXPECT_FALSE(factory.settings().caret_browsing());

    // A window made while it is on starts with it.
    handle_menu_command(factory, app, "caret-browsing");
    // The factory hands the remembered choice to a new window. Main's config still says off
    // because it holds what the window was built with; the toggle acts on the window and leaves
    // the config alone.
    ASSERT_TRUE(factory.build_window(app, "other", windows::main_start_path));
    EXPECT_TRUE(app->window("other")->config().caret_browsing);
    EXPECT_FALSE(app->window("main")->config().caret_browsing);
}

TEST_F(DispatchTest, FailingFocusQuestionsFallBackToTheMainWindow) {
    app->window("compose")->fail_questions("gone");
    EXPECT_EQ(dispatch("reload", Focus::Compose), (Log{"main: eval location.reload()"}));
}

// location.reload() is a script and needs a running page. After ContentStopped the reload goes to
// the engine for that window alone, so compose still gets the script, and PageCommitted brings
// main back to it.
TEST_F(DispatchTest, ReloadWhereNoPageRunsIsTheEnginesOwn) {
    app->window("main")->fire_event(shell::WindowEventKind::ContentStopped,
                                    "https://vellomar.app/app/inbox");
    EXPECT_EQ(dispatch("reload", Focus::None), (Log{"main: reload"}));
    EXPECT_EQ(dispatch("reload", Focus::Compose), (Log{"compose: eval location.reload()"}));
    app->window("main")->fire_event(shell::WindowEventKind::PageCommitted,
                                    "https://vellomar.app/app/inbox");
    EXPECT_EQ(dispatch("reload", Focus::Main), (Log{"main: eval location.reload()"}));
}

// A plain test without the fixture, so the app has no windows and the test shuts it down itself.
// None of these commands may build a window to act on.
TEST(DispatchWithoutWindows, MainWindowCommandsDoNothing) {
    auto app = shell::fake::make_fake_app();
    for (const char* id : {"go:/app/inbox", "new-post", "back", "open-browser", "show-main", "find",
                           "print", "zoom-in", "actual-size", "caret-browsing"}) {
        handle_menu_command(factory, app, id);
    }
    EXPECT_TRUE(app->log().empty());
    app->shutdown();
}

// Start at Login goes through the one handler; the check-state hook then reads the mark from
// the file it wrote or removed, and the windows are left as they were.
TEST_F(DispatchTest, StartAtLoginTurnsOverAndTheCheckMarkFollows) {
    // mkdtemp needs a name ending in six X characters and writes the real name over them, so the
    // string must be writable and the file's path can be put together only afterwards.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vellomar-dispatch-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path file = std::filesystem::path(pattern) / "autostart" / "v.desktop";
    // Puts the autostart file under the temporary directory, away from the user's own. The
    // autostart subdirectory does not exist yet, so the first dispatch has to bring it about along
    // with the file.
    app->fake_autostart().set_place(shell::AutostartPlace{file, "/usr/bin/vellomar-desktop"});

    EXPECT_FALSE(menu_item_checked(app, "start-at-login"));
    EXPECT_EQ(dispatch("start-at-login", Focus::Main), Log{});
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(menu_item_checked(app, "start-at-login"));
    // Asked while the mark is on, so a false here comes from the capital in the id and not from
    // the state.
    EXPECT_FALSE(menu_item_checked(app, "Start-at-login"));
    EXPECT_EQ(dispatch("start-at-login", Focus::None), Log{});
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(menu_item_checked(app, "start-at-login"));
    std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace vellomar::menu
