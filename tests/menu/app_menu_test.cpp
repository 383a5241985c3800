/*
 * Checks the menus as plain data: the tests build the application menu or the status icon's menu
 * and walk its entries, with no window involved. An entry is a variant, so the walks pick out the
 * kinds they need with std::get_if or std::holds_alternative. What they collect is compared with
 * fixed lists or with the command table, and key texts also go through the shell's accelerator
 * parser. Each test builds its own menu, so their order does not matter.
 */
#include "menu/app_menu.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "menu/commands.h"

namespace vellomar::menu {
namespace {

using shell::CommandItem;
using shell::StandardItem;
using enum shell::StandardRole;

// The menu bar's submenus in order; every standard item the platform supplies is there once,
// and separators only ever stand between two items.
TEST(AppMenu, SubmenusInOrderWithEachStandardItemOnce) {
    const auto menu = build_menu();
    std::vector<std::string> titles;
    std::vector<shell::StandardRole> roles;
    for (const auto& submenu : menu.submenus) {
        SCOPED_TRACE(submenu.title);
        titles.push_back(submenu.title);
        EXPECT_TRUE(submenu.enabled);
        ASSERT_FALSE(submenu.entries.empty());
        EXPECT_FALSE(std::holds_alternative<shell::Separator>(submenu.entries.front()));
        EXPECT_FALSE(std::holds_alternative<shell::Separator>(submenu.entries.back()));
        for (std::size_t i = 0; i < submenu.entries.size(); ++i) {
            const auto& entry = submenu.entries[i];
            if (const auto* standard = std::get_if<StandardItem>(&entry)) {
                roles.push_back(standard->role);
            }
            // The check i > 0 comes first because i is unsigned: at the first entry i - 1 would
            // wrap round to a huge index.
            if (i > 0 && std::holds_alternative<shell::Separator>(entry)) {
                EXPECT_FALSE(std::holds_alternative<shell::Separator>(submenu.entries[i - 1]))
                    << "two separators at " << i;
            }
        }
    }
    // Titles are compared unsorted, so their order counts. Another test reaches submenus by these
    // positions: File is 1, Edit is 2 and View is 3.
    EXPECT_EQ(titles, (std::vector<std::string>{"Vellomar", "File", "Edit", "View", "Go", "Window",
                                                "Help"}));
    // Sorting puts the roles in the order of their enumerator values, and the expected list has to
    // follow it too. Where an item stands is not compared, but a missing or doubled role still
    // changes the list.
    std::sort(roles.begin(), roles.end());
    EXPECT_EQ(roles, (std::vector<shell::StandardRole>{
                         About, Services, Hide, HideOthers, ShowAll, Quit, Undo, Redo, Cut, Copy,
                         Paste, SelectAll, CloseWindow, Minimize, Zoom, ToggleFullScreen}));
}

// Every command of the table is an item of the menu (a check item for Start at Login), once,
// as the table writes it; the Quick Compose item shows the system-wide combination.
TEST(AppMenu, CommandItemsAreTheCommandTable) {
    const auto menu = build_menu();
    std::vector<CommandItem> shown;
    for (const auto& submenu : menu.submenus) {
        for (const auto& entry : submenu.entries) {
            if (const auto* item = std::get_if<CommandItem>(&entry)) {
                shown.push_back(*item);
            } else if (const auto* check = std::get_if<shell::CheckItem>(&entry)) {
                // A check item takes the form of a command item without an accelerator, so that
                // one search below covers both kinds.
                shown.push_back(CommandItem{check->id, check->label, true, std::nullopt});
            }
        }
    }
    // These point into shown, so they are taken once it is complete: a later push_back could move
    // its elements and leave the pointers dangling.
    std::vector<const CommandItem*> items;
    for (const auto& item : shown) {
        items.push_back(&item);
    }
    std::vector<const Command*> table(commands.begin(), commands.end());
    for (const auto& go : go_commands) {
        table.push_back(&go);
    }
    // Equal counts and a match for each table entry together leave no room for an extra or doubled
    // item, as long as the table's ids differ.
    ASSERT_EQ(items.size(), table.size());
    for (const Command* command : table) {
        SCOPED_TRACE(command->id);
        const auto found = std::find_if(items.begin(), items.end(), [command](const auto* item) {
            return item->id == command->id;
        });
        ASSERT_NE(found, items.end());
        EXPECT_EQ((*found)->label, command->label);
        // A command with a shortcut of its own is left out, since its item's accelerator need not
        // be the table's; Quick Compose is checked by its text below.
        if (command->shortcut == nullptr) {
            EXPECT_EQ((*found)->accelerator, command->accelerator);
        }
    }
    const auto quick = std::find_if(items.begin(), items.end(),
                                    [](const auto* item) { return item->id == "quick-compose"; });
    ASSERT_NE(quick, items.end());
    EXPECT_EQ((*quick)->accelerator, "Ctrl+Alt+P");
    // The ellipsis is the one character U+2026.
    EXPECT_EQ(command::settings.label, "Settings\xE2\x80\xA6");
}

// The page tools come last in their submenus, after the items that were there before them,
// each group after a separator.
TEST(AppMenu, PageToolsFollowTheOtherItems) {
    const auto menu = build_menu();

    struct Expected {
        std::size_t submenu;
        std::vector<std::vector<std::string>> groups;  // the submenu's last groups, in order
    };

    const Expected expected[] = {
        {1, {{"print"}}},
        {2, {{"find"}}},
        {3, {{"zoom-in", "zoom-out", "actual-size"}, {"caret-browsing"}}},
    };
    for (const auto& e : expected) {
        const auto& entries = menu.submenus[e.submenu].entries;
        SCOPED_TRACE(menu.submenus[e.submenu].title);
        // The number of entries the groups take up, with one separator for each group. For View
        // that is (3 + 1) + (1 + 1) = 6.
        std::size_t tail = 0;
        for (const auto& group : e.groups) {
            tail += group.size() + 1;
        }
        // Strictly greater, so something stands before the page tools; it also keeps the unsigned
        // subtraction below from wrapping.
        ASSERT_GT(entries.size(), tail);
        // Starts at the first group's separator and ends with the submenu: with 10 entries and a
        // tail of 6 the loop reads entries 4 to 9.
        std::size_t at = entries.size() - tail;
        for (const auto& group : e.groups) {
            EXPECT_TRUE(std::holds_alternative<shell::Separator>(entries[at++]));
            for (const auto& id : group) {
                const auto* item = std::get_if<CommandItem>(&entries[at++]);
                ASSERT_NE(item, nullptr);
                EXPECT_EQ(item->id, id);
            }
        }
    }

    // Counts back from the last entry, which is 0. In View that makes 0 caret-browsing, 1 a
    // separator, 2 actual-size, 3 zoom-out and 4 zoom-in, as the loop above has made sure.
    // std::get throws if the entry is not a command item.
    const auto item = [&menu](std::size_t submenu, std::size_t from_end) {
        const auto& entries = menu.submenus[submenu].entries;
        return std::get<CommandItem>(entries[entries.size() - 1 - from_end]);
    };
    EXPECT_EQ(item(3, 4).accelerator, "CmdOrCtrl+Plus");
    EXPECT_EQ(item(3, 4).more_accelerators,
              (std::vector<std::string>{"CmdOrCtrl+=", "CmdOrCtrl+numadd"}));
    EXPECT_EQ(item(3, 3).accelerator, "CmdOrCtrl+-");
    EXPECT_EQ(item(3, 3).more_accelerators, std::vector<std::string>{"CmdOrCtrl+numsub"});
    EXPECT_EQ(item(3, 2).accelerator, std::nullopt);
    // F7 alone, and the window has it before the page: a page cannot keep the key.
    EXPECT_EQ(item(3, 0).label, "Caret Browsing");
    EXPECT_EQ(item(3, 0).accelerator, "F7");
    EXPECT_FALSE(item(3, 0).page_first);
}

// A page with its own find, print or zoom keeps those keys (Ctrl+0 included, the "actual
// size" of viewers); the keys that move between sections and pages stay the menu's.
TEST(AppMenu, PagesMayTakeFindPrintAndZoomKeysFirstAndNoOthers) {
    const auto menu = build_menu();
    std::vector<std::string> page_first;
    for (const auto& submenu : menu.submenus) {
        for (const auto& entry : submenu.entries) {
            const auto* item = std::get_if<CommandItem>(&entry);
            if (item == nullptr || !item->page_first) {
                continue;
            }
            EXPECT_TRUE(item->accelerator) << item->id << " is page-first without a key";
            page_first.push_back(item->accelerator.value_or(""));
            page_first.insert(page_first.end(), item->more_accelerators.begin(),
                              item->more_accelerators.end());
        }
    }
    // Sorted by byte value: '-', '0' and '=' come before the capitals, and the lower-case num keys
    // come last. CmdOrCtrl+0 is in the list though Actual Size has no key, so it comes from
    // another item that lets the page go first.
    std::sort(page_first.begin(), page_first.end());
    EXPECT_EQ(page_first, (std::vector<std::string>{"CmdOrCtrl+-", "CmdOrCtrl+0", "CmdOrCtrl+=",
                                                    "CmdOrCtrl+F", "CmdOrCtrl+P", "CmdOrCtrl+Plus",
                                                    "CmdOrCtrl+numadd", "CmdOrCtrl+numsub"}));
}

// Covers the main accelerator and the further ones of a command item; an item without a main
// accelerator is passed over.
TEST(AppMenu, EveryAcceleratorParses) {
    const auto menu = build_menu();
    for (const auto& submenu : menu.submenus) {
        for (const auto& entry : submenu.entries) {
            if (const auto* item = std::get_if<CommandItem>(&entry); item && item->accelerator) {
                EXPECT_TRUE(shell::parse_accelerator(*item->accelerator)) << *item->accelerator;
                for (const auto& more : item->more_accelerators) {
                    EXPECT_TRUE(shell::parse_accelerator(more)) << more;
                }
            }
        }
    }
}

// An item whose usual key another item has goes without one (Actual Size and Ctrl+0).
TEST(AppMenu, NoTwoItemsShareAKey) {
    const auto menu = build_menu();
    // The keys met so far, with the id of the item that has them. Keys are compared as parsed
    // shortcuts and not as text, so two spellings that come to the same shortcut count as a clash.
    std::vector<std::pair<shell::Shortcut, std::string>> owners;
    for (const auto& submenu : menu.submenus) {
        for (const auto& entry : submenu.entries) {
            const auto* item = std::get_if<CommandItem>(&entry);
            if (item == nullptr || !item->accelerator) {
                continue;
            }
            std::vector<std::string> texts = item->more_accelerators;
            texts.push_back(*item->accelerator);
            for (const auto& text : texts) {
                const auto parsed = shell::parse_accelerator(text);
                ASSERT_TRUE(parsed) << text;
                const auto shortcut = shell::control_shortcut(*parsed);
                const auto taken = std::find_if(
                    owners.begin(), owners.end(),
                    [&shortcut](const auto& owner) { return owner.first == shortcut; });
                // The message reads taken->second, which would be invalid at end(). Streamed
                // values are evaluated only when the check fails, and then taken points to a real
                // owner.
                EXPECT_EQ(taken, owners.end())
                    << text << " of " << item->id << " is taken by " << taken->second;
                owners.emplace_back(shortcut, item->id);
            }
        }
    }
}

// The status icon's menu in order; its items are commands of the application menu, so the one
// handler dispatches them, and Start at Login is the same check item as in the Vellomar menu.
TEST(AppMenu, TheStatusIconMenuSharesTheApplicationMenusCommands) {
    const auto entries = status_icon_menu();

    // Flattens the different kinds of entry to three strings, so that the whole menu can be
    // compared as one list, order included.
    struct Shown {
        std::string kind;
        std::string id;
        std::string label;

        bool operator==(const Shown&) const = default;
    };

    std::vector<Shown> shown;
    for (const auto& entry : entries) {
        if (const auto* item = std::get_if<CommandItem>(&entry)) {
            shown.push_back({"command", item->id, item->label});
            EXPECT_NE(find_command(item->id), nullptr) << item->id;
        } else if (const auto* check = std::get_if<shell::CheckItem>(&entry)) {
            shown.push_back({"check", check->id, check->label});
            EXPECT_NE(find_command(check->id), nullptr) << check->id;
        } else if (const auto* standard = std::get_if<StandardItem>(&entry)) {
            // Only the role tells standard items apart here; a role other than Quit shows up as
            // "other" and fails the comparison.
            shown.push_back({standard->role == Quit ? "quit" : "other", "", ""});
        } else {
            shown.push_back({"separator", "", ""});
        }
    }
    const std::vector<Shown> expected = {
        {"command", "show-main", "Show Vellomar"},
        {"command", "new-post", "New Post"},
        {"command", "quick-compose", "Quick Compose"},
        {"separator", "", ""},
        {"check", "start-at-login", "Start at Login"},
        {"separator", "", ""},
        {"quit", "", ""},
    };
    EXPECT_EQ(shown, expected);

    const auto menu = build_menu();
    const auto& last = menu.submenus.front().entries.back();
    ASSERT_TRUE(std::holds_alternative<shell::CheckItem>(last));
    EXPECT_EQ(std::get<shell::CheckItem>(last).id, "start-at-login");
}

}  // namespace
}  // namespace vellomar::menu
