#pragma once

#include <array>
#include <string_view>

#include "common/result.h"
#include "shell/menu.h"
#include "shell/shell.h"

namespace vellomar::menu {

struct GoDestination {
    std::string_view path;
    std::string_view label;
    std::string_view accelerator;
};

// The Go submenu, in order; each row's command identifier is "go:" followed by its path.
inline constexpr std::array<GoDestination, 8> go_destinations = {{
    {"/app/inbox", "Today", "CmdOrCtrl+1"},
    {"/app/compose", "Compose", "CmdOrCtrl+2"},
    {"/app/discover", "Discover", "CmdOrCtrl+3"},
    {"/app/calendar", "Calendar", "CmdOrCtrl+4"},
    {"/app/agents", "Editors", "CmdOrCtrl+5"},
    {"/app/insights", "Insights", "CmdOrCtrl+6"},
    {"/app/profiles", "Profiles", "CmdOrCtrl+7"},
    {"/app/connect", "Connect your AI", "CmdOrCtrl+8"},
}};

// Builds the application menu with the shell's menu factory; the first error any creation
// reports stops the build and is returned. Main thread, once, while the shell is built.
Result<shell::Menu> build_menu(const shell::AppHandle& app);

}  // namespace vellomar::menu
