#pragma once

#include "common/result.h"
#include "shell/menu.h"
#include "shell/shell.h"

namespace vellomar::menu {

// Builds the application menu with the shell's menu factory; the first error any creation
// reports stops the build and is returned. Main thread, once, while the shell is built.
Result<shell::Menu> build_menu(const shell::AppHandle& app);

}  // namespace vellomar::menu
