#pragma once

#include "shell/menu.h"

namespace vellomar::menu {

// The application menu: its submenus in menu-bar order, the command items taken from the
// command table. Main thread, once, while the shell is built.
shell::Menu build_menu();

}  // namespace vellomar::menu
