#pragma once

#include <string_view>

#include "shell/shell.h"
#include "windows/window_factory.h"

namespace vellomar::menu {

// The menu event handler: maps a command identifier (compared byte for byte) to its action.
// Unknown identifiers are ignored. `factory` carries the window commands out. Main thread.
void handle_menu_command(const windows::WindowFactory& factory, const shell::AppHandle& app,
                         std::string_view id);

// The window a page command or Open in Browser acts on: the first window that has the
// keyboard focus, else the main window, else none. Main thread.
shell::WindowHandle command_target_window(const shell::AppHandle& app);

}  // namespace vellomar::menu
