#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

#include "shell/menu.h"
#include "shell/shell.h"

namespace vellomar::shell::gtk {

// A GDK key value (lower case) and modifier mask.
struct KeyCombination {
    guint keyval = 0;
    GdkModifierType modifiers = static_cast<GdkModifierType>(0);

    friend bool operator==(const KeyCombination&, const KeyCombination&) = default;
};

// The combination of an accelerator: CmdOrCtrl and Ctrl are Control here. None for a key
// GDK has no key value for.
std::optional<KeyCombination> key_combination(const Accelerator& accelerator);

// The entries a menu shows here: the roles with no counterpart on this desktop (Services,
// Hide, Hide Others, Show All) left out, then no separator first, last or next to another.
std::vector<MenuEntry> entries_shown(const std::vector<MenuEntry>& entries);

// What a window's menu does when an item is activated, by click or key. Main thread.
struct MenuActions {
    std::function<void(const std::string& id)> on_command;
    std::function<void(StandardRole role)> on_standard;
    // True when the system delivers this combination to someone else first (a held
    // system-wide shortcut): the menu's key equivalent then stays silent, so one press acts
    // once.
    std::function<bool(const Shortcut& shortcut)> taken_elsewhere;
    // Whether a check item shows its mark; asked each time its menu opens.
    std::function<bool(const std::string& id)> is_checked;
};

// The key combinations of the command items that let the page take their key first.
std::vector<KeyCombination> page_first_keys(const Menu& menu);

// A menu bar for one window; its key equivalents go into `accel_group`, which the window
// holds. Main thread.
GtkWidget* build_menu_bar(const Menu& menu, std::string_view product_name,
                          GtkAccelGroup* accel_group, std::shared_ptr<const MenuActions> actions);

}  // namespace vellomar::shell::gtk
