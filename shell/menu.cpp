#include "shell/menu.h"

#include <utility>

namespace vellomar::shell {

namespace {

bool is_modifier(std::string_view word, Accelerator& out) {
    if (word == "CmdOrCtrl" || word == "CommandOrControl") {
        out.primary = true;
    } else if (word == "Ctrl" || word == "Control") {
        out.ctrl = true;
    } else if (word == "Alt" || word == "Option") {
        out.alt = true;
    } else if (word == "Shift") {
        out.shift = true;
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::optional<Accelerator> parse_accelerator(std::string_view text) {
    Accelerator result;
    // The key is the last word; it may itself be '+' only when written as "Plus".
    while (true) {
        const auto plus = text.find('+');
        if (plus == std::string_view::npos || plus + 1 == text.size()) {
            break;
        }
        if (!is_modifier(text.substr(0, plus), result)) {
            return std::nullopt;
        }
        text.remove_prefix(plus + 1);
    }
    if (text.empty() || text.find('+') != std::string_view::npos) {
        return std::nullopt;
    }
    Accelerator probe;
    if (is_modifier(text, probe)) {
        return std::nullopt;
    }
    result.key = std::string(text);
    return result;
}

Result<MenuEntry> BasicMenuFactory::command_item(std::string_view id, std::string_view label,
                                                 bool enabled,
                                                 std::optional<std::string_view> accelerator) {
    if (id.empty()) {
        return Unexpected{Error{"a menu item needs an identifier"}};
    }
    CommandItem item{std::string(id), std::string(label), enabled, std::nullopt};
    // An accelerator the notation cannot read leaves the item without a key equivalent.
    if (accelerator && parse_accelerator(*accelerator)) {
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
    if (title.empty()) {
        return Unexpected{Error{"a submenu needs a title"}};
    }
    return Submenu{std::string(title), enabled, std::move(entries)};
}

Result<Menu> BasicMenuFactory::menu(std::vector<Submenu> submenus) {
    return Menu{std::move(submenus)};
}

}  // namespace vellomar::shell
