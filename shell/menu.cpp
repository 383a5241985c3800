/*
 * Builds menu entries, submenus and the menu as plain values that own copies of their texts.
 * Entries go into a submenu and submenus into the menu, and an empty identifier or submenu title
 * is refused with an error instead of a value.
 */
#include "shell/menu.h"

#include <utility>

namespace vellomar::shell {

Result<MenuEntry> BasicMenuFactory::command_item(std::string_view id, std::string_view label,
                                                 bool enabled,
                                                 std::optional<std::string_view> accelerator) {
    if (id.empty()) {
        return Unexpected{Error{"a menu item needs an identifier"}};
    }
    CommandItem item;
    item.id = std::string(id);
    item.label = std::string(label);
    item.enabled = enabled;
    // An accelerator the notation cannot read leaves the item without a key equivalent.
    if (accelerator && parse_accelerator(*accelerator)) {
        // The text is stored as written; the parse above serves only as a check.
        item.accelerator = std::string(*accelerator);
    }
    return MenuEntry{std::move(item)};
}

Result<MenuEntry> BasicMenuFactory::standard_item(StandardRole role) {
    return MenuEntry{StandardItem{role}};
}

Result<MenuEntry> BasicMenuFactory::separator() {
    return MenuEntry{Separator{}};
}

Result<Submenu> BasicMenuFactory::submenu(std::string_view title, bool enabled,
                                          std::vector<MenuEntry> entries) {
    // Only the title is checked: an empty `entries` gives an empty submenu.
    if (title.empty()) {
        return Unexpected{Error{"a submenu needs a title"}};
    }
    return Submenu{std::string(title), enabled, std::move(entries)};
}

Result<Menu> BasicMenuFactory::menu(std::vector<Submenu> submenus) {
    return Menu{std::move(submenus)};
}

}  // namespace vellomar::shell
