#include "windows/window_factory.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace vellomar::windows {
namespace {

using shell::fake::FakeWindow;
using Log = std::vector<std::string>;
using vellomar::testing::StderrCapture;

class WindowFactoryTest : public vellomar::testing::FakeAppTest {
protected:
    WindowFactory factory{service::Service("https://vellomar.app"), [](const shell::AppHandle&) {}};
};

TEST_F(WindowFactoryTest, MainAndComposeWindowsGetTheirSettings) {
    // A zoom level saved in an earlier run; only the main window's counts.
    factory.settings().set_zoom_percent(main_label, 125);
    factory.settings().set_zoom_percent("Compose", 200);
    ASSERT_TRUE(factory.build_window(app, main_label, main_start_path));
    ASSERT_TRUE(factory.build_window(app, compose_label, compose_start_path));
    ASSERT_TRUE(factory.build_window(app, "Compose", compose_start_path));

    struct Case {
        const char* label;
        const char* title;
        shell::Size size;
        shell::Size min_size;
        bool on_top;
        // Drawn before its page is requested: the main window's page starts while it is built.
        bool shown_first;
        const char* start;
        double zoom;
    };

    const Case cases[] = {
        {"main", "Vellomar", {1280, 840}, {820, 600}, false, false, "/app/inbox", 1.25},
        {"compose", "New post", {480, 680}, {380, 480}, true, true, "/app/compose", 1.0},
        // Only the exact label gets the compose settings.
        {"Compose", "Vellomar", {1280, 840}, {820, 600}, false, false, "/app/compose", 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto& config = app->window(c.label)->config();
        EXPECT_EQ(config.title, c.title);
        EXPECT_EQ(config.size, c.size);
        EXPECT_EQ(config.min_size, c.min_size);
        EXPECT_EQ(config.always_on_top, c.on_top);
        EXPECT_EQ(config.show_before_loading, c.shown_first);
        EXPECT_TRUE(config.centered);
        EXPECT_EQ(config.zoom, c.zoom);
        EXPECT_EQ(config.url.href(), "vellomar-local://app/index.html");
        ASSERT_EQ(config.init_scripts.size(), 1u);
        EXPECT_EQ(config.init_scripts[0], factory.service().bootstrap_script(c.start));
        EXPECT_TRUE(config.on_navigation);
        EXPECT_TRUE(config.on_new_window);
    }
}

TEST_F(WindowFactoryTest, ASecondWindowWithALabelInUseFails) {
    ASSERT_TRUE(factory.build_window(app, main_label, main_start_path));
    const auto second = factory.build_window(app, main_label, main_start_path);
    ASSERT_FALSE(second);
    EXPECT_NE(second.error().message.find("main"), std::string::npos);
    EXPECT_EQ(app->windows().size(), 1u);
}

TEST_F(WindowFactoryTest, CloseRequestHidesInsteadOfClosing) {
    ASSERT_TRUE(factory.build_window(app, main_label, main_start_path));
    app->clear_log();
    EXPECT_TRUE(app->window("main")->request_close());
    EXPECT_EQ(app->log(), (Log{"main: hide"}));
    EXPECT_EQ(app->windows().size(), 1u);
}

TEST_F(WindowFactoryTest, LoaderUrlCarriesOneViewPair) {
    EXPECT_EQ(loader_url("waiting").href(), "vellomar-local://app/index.html?view=waiting");
    EXPECT_EQ(loader_url("expired").href(), "vellomar-local://app/index.html?view=expired");
    EXPECT_EQ(loader_url("a b&c").href(), "vellomar-local://app/index.html?view=a+b%26c");
    EXPECT_EQ(loader_page().href(), "vellomar-local://app/index.html");
}

TEST_F(WindowFactoryTest, NavigateLoadsThenBringsToFrontEvenWhenTheLoadFails) {
    auto window = factory.build_window(app, main_label, main_start_path).value();
    app->clear_log();
    navigate_window(window, vellomar::testing::parse_url("https://vellomar.app/app/x"));
    EXPECT_EQ(app->log(), (Log{"main: navigate https://vellomar.app/app/x", "main: unminimize",
                               "main: show", "main: focus"}));

    app->clear_log();
    app->window("main")->fail_navigation("web view is gone");
    StderrCapture err;
    navigate_window(window, vellomar::testing::parse_url("https://vellomar.app/"));
    EXPECT_EQ(err.lines(), (Log{"[vellomar] navigation failed: web view is gone"}));
    EXPECT_EQ(app->log().back(), "main: focus");
}

TEST_F(WindowFactoryTest, MainWindowOperationsDoNothingWithoutAMainWindow) {
    show_main_window(app);
    factory.navigate_main_window(app, "/app/inbox");
    EXPECT_TRUE(app->log().empty());

    ASSERT_TRUE(factory.build_window(app, main_label, main_start_path));
    app->clear_log();
    factory.navigate_main_window(app, "/app/settings");
    EXPECT_EQ(app->log().front(), "main: navigate https://vellomar.app/app/settings");
}

// One row per compose-window state before a toggle.
TEST_F(WindowFactoryTest, ComposeToggleFollowsTheWindowState) {
    struct Case {
        const char* name;
        FakeWindow::State state;
        bool questions_fail;
        Log expected;
    };

    const Log front{"compose: unminimize", "compose: show", "compose: focus"};
    const Case cases[] = {
        {"hidden", {}, false, front},
        {"minimised", {.visible = true, .minimized = true}, false, front},
        {"visible, another window focused", {.visible = true}, false, front},
        {"visible and focused", {.visible = true, .focused = true}, false, {"compose: hide"}},
        {"questions fail", {.visible = true, .focused = true}, true, front},
    };
    ASSERT_TRUE(factory.build_window(app, compose_label, compose_start_path));
    FakeWindow* compose = app->window("compose");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        compose->set_state(c.state);
        compose->fail_questions(c.questions_fail ? std::optional<std::string>("gone")
                                                 : std::nullopt);
        app->clear_log();
        factory.toggle_compose_window(app);
        EXPECT_EQ(app->log(), c.expected);
    }
}

TEST_F(WindowFactoryTest, FirstComposeToggleCreatesTheWindow) {
    factory.toggle_compose_window(app);
    EXPECT_EQ(app->log(),
              (Log{"create compose", "compose: unminimize", "compose: show", "compose: focus"}));
    // A second toggle while it is focused hides it, a third brings it back unchanged.
    factory.toggle_compose_window(app);
    factory.toggle_compose_window(app);
    EXPECT_EQ(app->windows().size(), 1u);
    const Log log = app->log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "compose: hide"), 1);
    EXPECT_EQ(log.back(), "compose: focus");
}

TEST_F(WindowFactoryTest, FailedComposeCreationIsLoggedAndRetriedNextTime) {
    app->fail_window_creation("out of windows");
    StderrCapture err;
    factory.toggle_compose_window(app);
    EXPECT_EQ(err.lines(), (Log{"[vellomar] could not open quick compose: out of windows"}));
    EXPECT_TRUE(app->windows().empty());
    factory.toggle_compose_window(app);
    EXPECT_NE(app->window("compose"), nullptr);
}

}  // namespace
}  // namespace vellomar::windows
