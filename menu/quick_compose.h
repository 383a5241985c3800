#pragma once

#include <string_view>

#include "launch/options.h"
#include "shell/shell.h"
#include "windows/window_factory.h"

namespace vellomar::menu {

// Control+Alt+P, system-wide; the menu's Quick Compose item shows it as its key equivalent.
inline const shell::Shortcut quick_compose_shortcut{{.ctrl = true, .alt = true}, "KeyP"};

// How the desktop lists it in its keyboard settings, and the diagnostics name it.
inline const shell::ShortcutName quick_compose_name{"quick-compose", "Quick Compose"};

// The launch option that does what one stroke of the shortcut does.
inline constexpr std::string_view quick_compose_option = launch::quick_compose_option;

// Registers the Quick Compose shortcut; a refusal is logged and the program goes on. Main
// thread, during set-up.
void register_quick_compose_shortcut(const shell::AppHandle& app);

// The global-shortcut handler: a press of the Quick Compose combination toggles the compose
// window; releases and other combinations do nothing. Main thread.
void on_global_shortcut(const windows::WindowFactory& factory, const shell::AppHandle& app,
                        const shell::Shortcut& shortcut, shell::ShortcutState state);

}  // namespace vellomar::menu
