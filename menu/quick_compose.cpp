/*
 * Connects the system-wide Quick Compose combination to the compose window, with one function for
 * registering it and one for its events.
 */
#include "menu/quick_compose.h"

#include "common/diagnostics.h"

namespace vellomar::menu {

void register_quick_compose_shortcut(const shell::AppHandle& app) {
    if (auto result = app->register_shortcut(quick_compose_shortcut, quick_compose_name); !result) {
        log_line(shell::diagnostic_name(quick_compose_name) +
                 " shortcut unavailable: " + result.error().message);
    }
}

void on_global_shortcut(const windows::WindowFactory& factory, const shell::AppHandle& app,
                        const shell::Shortcut& shortcut, shell::ShortcutState state) {
    // Press and release arrive as separate events; toggling on both would undo the press.
    if (state == shell::ShortcutState::Released) {
        return;
    }
    if (shortcut != quick_compose_shortcut) {
        return;
    }
    factory.toggle_compose_window(app);
}

}  // namespace vellomar::menu
