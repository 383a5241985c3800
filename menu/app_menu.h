#pragma once

#include <string_view>
#include <vector>

#include "shell/menu.h"
#include "shell/shell.h"

namespace vellomar::menu {

// The application menu: its submenus in menu-bar order, the command items taken from the
// command table. Main thread, once, while the shell is built.
shell::Menu build_menu();

// The status icon's menu: Show, New Post and Quick Compose (commands of the application menu,
// dispatched by the same handler), Start at Login, and Quit.
std::vector<shell::MenuEntry> status_icon_menu();

// The check-state hook of both menus: whether the check item with the identifier shows its
// mark. Main thread.
bool menu_item_checked(const shell::AppHandle& app, std::string_view id);

}  // namespace vellomar::menu
