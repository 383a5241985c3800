/*
 * Checks the system-wide Quick Compose combination: which shortcut events make on_global_shortcut
 * act, what is registered with the fake app, and what goes to stderr when registration is refused.
 * The fixture builds no window, so an accepted press starts by creating the compose window.
 */
#include "menu/quick_compose.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "windows/window_factory.h"

namespace vellomar::menu {
namespace {

using Log = std::vector<std::string>;

class QuickComposeTest : public vellomar::testing::FakeAppTest {
protected:
    windows::WindowFactory factory{service::Service("https://vellomar.app"),
                                   [](const shell::AppHandle&) {}};
};

TEST_F(QuickComposeTest, OnlyAPressOfTheExactCombinationToggles) {
    struct Case {
        const char* name;
        shell::Shortcut shortcut;
        shell::ShortcutState state;
        bool toggles;
    };
    using enum shell::ShortcutState;
    // The one toggling case comes last: the log is cleared at the start of each pass, so what is
    // left after the loop is the log of this press.
    const Case cases[] = {
        {"release", quick_compose_shortcut, Released, false},
        {"with shift", {{.shift = true, .ctrl = true, .alt = true}, "KeyP"}, Pressed, false},
        {"with super", {{.alt = true, .meta = true}, "KeyP"}, Pressed, false},
        {"another key", {{.ctrl = true, .alt = true}, "KeyO"}, Pressed, false},
        {"press", quick_compose_shortcut, Pressed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->clear_log();
        on_global_shortcut(factory, app, c.shortcut, c.state);
        EXPECT_EQ(!app->log().empty(), c.toggles);
    }
    EXPECT_EQ(app->log().front(), "create compose");
}

TEST_F(QuickComposeTest, RegistersControlAltP) {
    register_quick_compose_shortcut(app);
    // Fatal, because the next line reads element 0.
    ASSERT_EQ(app->fake_shortcut().registered().size(), 1u);
    const auto& shortcut = app->fake_shortcut().registered()[0];
    EXPECT_EQ(shortcut.code, "KeyP");
    EXPECT_EQ(shortcut.modifiers, (shell::Modifiers{.ctrl = true, .alt = true}));
}

TEST_F(QuickComposeTest, ARefusedRegistrationIsOneLine) {
    app->fake_shortcut().fail_with("the combination is taken");
    // Has to exist before the call, or the line would go to the real stderr.
    vellomar::testing::StderrCapture err;
    register_quick_compose_shortcut(app);
    EXPECT_EQ(err.lines(),
              (Log{"[vellomar] quick compose shortcut unavailable: the combination is taken"}));
}

}  // namespace
}  // namespace vellomar::menu
