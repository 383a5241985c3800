#include "menu/app_menu.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace vellomar::menu {
namespace {

using shell::CommandItem;
using shell::MenuEntry;
using shell::Separator;
using shell::StandardItem;
using enum shell::StandardRole;

MenuEntry cmd(const char* id, const char* label, std::optional<std::string> accelerator) {
    return CommandItem{id, label, true, std::move(accelerator)};
}

MenuEntry std_item(shell::StandardRole role) {
    return StandardItem{role};
}

class AppMenuTest : public vellomar::testing::FakeAppTest {};

TEST_F(AppMenuTest, MatchesTheMenuTableEntryByEntry) {
    const auto menu = build_menu(app);
    ASSERT_TRUE(menu);

    struct Expected {
        const char* title;
        std::vector<MenuEntry> entries;
    };

    const Expected expected[] = {
        {"Vellomar",
         {std_item(About), Separator{}, cmd("go:/app/settings", "Settings\u2026", "CmdOrCtrl+,"),
          Separator{}, std_item(Services), Separator{}, std_item(Hide), std_item(HideOthers),
          std_item(ShowAll), Separator{}, std_item(Quit)}},
        {"File",
         {cmd("new-post", "New Post", "CmdOrCtrl+N"),
          cmd("quick-compose", "Quick Compose", "Ctrl+Alt+P"), Separator{}, std_item(CloseWindow)}},
        {"Edit",
         {std_item(Undo), std_item(Redo), Separator{}, std_item(Cut), std_item(Copy),
          std_item(Paste), std_item(SelectAll)}},
        {"View",
         {cmd("back", "Back", "CmdOrCtrl+["), cmd("forward", "Forward", "CmdOrCtrl+]"),
          cmd("reload", "Reload", "CmdOrCtrl+R"), Separator{},
          cmd("open-browser", "Open in Browser", "CmdOrCtrl+Shift+O"), Separator{},
          std_item(ToggleFullScreen)}},
        {"Go",
         {cmd("go:/app/inbox", "Today", "CmdOrCtrl+1"),
          cmd("go:/app/compose", "Compose", "CmdOrCtrl+2"),
          cmd("go:/app/discover", "Discover", "CmdOrCtrl+3"),
          cmd("go:/app/calendar", "Calendar", "CmdOrCtrl+4"),
          cmd("go:/app/agents", "Editors", "CmdOrCtrl+5"),
          cmd("go:/app/insights", "Insights", "CmdOrCtrl+6"),
          cmd("go:/app/profiles", "Profiles", "CmdOrCtrl+7"),
          cmd("go:/app/connect", "Connect your AI", "CmdOrCtrl+8")}},
        {"Window",
         {std_item(Minimize), std_item(Zoom), Separator{},
          cmd("show-main", "Vellomar", "CmdOrCtrl+0")}},
        {"Help", {cmd("help", "Vellomar Help", std::nullopt)}},
    };
    ASSERT_EQ(menu->submenus.size(), std::size(expected));
    int command_items = 0;
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].title);
        const auto& submenu = menu->submenus[i];
        EXPECT_EQ(submenu.title, expected[i].title);
        EXPECT_TRUE(submenu.enabled);
        EXPECT_EQ(submenu.entries, expected[i].entries);
        for (const auto& entry : submenu.entries) {
            command_items += std::holds_alternative<CommandItem>(entry) ? 1 : 0;
        }
    }
    EXPECT_EQ(command_items, 17);
    // The ellipsis is the one character U+2026.
    EXPECT_EQ(std::get<CommandItem>(menu->submenus[0].entries[2]).label, "Settings\xE2\x80\xA6");
}

TEST_F(AppMenuTest, EveryAcceleratorParses) {
    const auto menu = build_menu(app);
    ASSERT_TRUE(menu);
    for (const auto& submenu : menu->submenus) {
        for (const auto& entry : submenu.entries) {
            if (const auto* item = std::get_if<CommandItem>(&entry); item && item->accelerator) {
                EXPECT_TRUE(shell::parse_accelerator(*item->accelerator)) << *item->accelerator;
            }
        }
    }
    EXPECT_EQ(shell::parse_accelerator("Ctrl+Alt+P"),
              (shell::Accelerator{.ctrl = true, .alt = true, .key = "P"}));
    EXPECT_EQ(shell::parse_accelerator("CmdOrCtrl+Shift+O"),
              (shell::Accelerator{.primary = true, .shift = true, .key = "O"}));
    EXPECT_EQ(shell::parse_accelerator("CmdOrCtrl+,"),
              (shell::Accelerator{.primary = true, .key = ","}));
    EXPECT_FALSE(shell::parse_accelerator("Hyper+P"));
    EXPECT_FALSE(shell::parse_accelerator("Ctrl+"));
    EXPECT_FALSE(shell::parse_accelerator(""));
}

TEST_F(AppMenuTest, AnyFailedCreationStopsTheBuild) {
    // Count the creations of a good build, then fail at each one in turn.
    ASSERT_TRUE(build_menu(app));
    const int creations = app->fake_menu_factory().calls;
    ASSERT_GT(creations, 40);
    for (int n = 1; n <= creations; ++n) {
        SCOPED_TRACE(n);
        app->fake_menu_factory().calls = 0;
        app->fake_menu_factory().fail_at = n;
        const auto menu = build_menu(app);
        ASSERT_FALSE(menu);
        EXPECT_EQ(menu.error().message, "menu facility failed at creation " + std::to_string(n));
    }
}

}  // namespace
}  // namespace vellomar::menu
