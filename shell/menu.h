#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/keys.h"

namespace vellomar::shell {

// Predefined menu entries whose label, key equivalent and action belong to the platform.
enum class StandardRole {
    About,
    Services,
    Hide,
    HideOthers,
    ShowAll,
    Quit,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    CloseWindow,
    Minimize,
    Zoom,
    ToggleFullScreen,
};

// An entry that reports its identifier to the menu event handler when activated.
// `accelerator` uses the notation of parse_accelerator ("CmdOrCtrl+Shift+O").
struct CommandItem {
    std::string id;
    std::string label;
    bool enabled = true;
    std::optional<std::string> accelerator;
    // Further combinations that act as the accelerator does, without being shown.
    std::vector<std::string> more_accelerators = {};
    // The page in front may take the key equivalent first: the item acts on the key only
    // when the page did not handle it (pages with their own find, print or zoom keep them).
    bool page_first = false;

    friend bool operator==(const CommandItem&, const CommandItem&) = default;
};

struct StandardItem {
    StandardRole role;

    friend bool operator==(const StandardItem&, const StandardItem&) = default;
};

struct Separator {
    friend bool operator==(const Separator&, const Separator&) = default;
};

// An entry with a check mark that reports its identifier to the menu event handler when
// activated, as a command item does. Whether it shows the mark is asked of the check-state
// hook each time its menu opens, so the mark follows a state that may change outside the
// program.
struct CheckItem {
    std::string id;
    std::string label;

    friend bool operator==(const CheckItem&, const CheckItem&) = default;
};

using MenuEntry = std::variant<CommandItem, StandardItem, Separator, CheckItem>;

struct Submenu {
    std::string title;
    bool enabled = true;
    std::vector<MenuEntry> entries;
};

struct Menu {
    std::vector<Submenu> submenus;
};

}  // namespace vellomar::shell
