#pragma once

#include <string_view>

#include "shell/shell.h"

namespace vellomar::menu {

// The menu event handler: maps a command identifier (compared byte for byte) to its action.
// Unknown identifiers are ignored. Main thread.
void handle_menu_command(const shell::AppHandle& app, std::string_view id);

// The window a page command or Open in Browser acts on: the first window that has the
// keyboard focus, else the main window, else none. Main thread.
shell::WindowHandle command_target_window(const shell::AppHandle& app);

}  // namespace vellomar::menu
