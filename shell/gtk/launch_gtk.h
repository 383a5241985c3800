#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gio/gio.h>

namespace vellomar::shell::gtk {

// Checks, once per process, that the session bus named by the environment answers within a
// few seconds; when it does not, points the environment at no bus, so the program goes on as
// it does without one. Main thread, before anything connects to the bus.
void keep_off_a_silent_session_bus();

// Sends a second launch's arguments (the program first) to the running instance registered
// as `app`, and ends the process with the status it answers.
[[noreturn]] void hand_over(GApplication* app, const std::vector<std::string>& args);

// The arguments a second launch sent, as the launch had them (hand_over() adds a marker).
std::vector<std::string> handed_over_arguments(GApplicationCommandLine* command_line);

// The token the launcher gave a second launch so that the running instance may take the focus
// (XDG_ACTIVATION_TOKEN on Wayland, else the startup-notification id), or empty.
std::string launch_activation_token(GApplicationCommandLine* command_line);

// The token the launcher gave this, the first instance (XDG_ACTIVATION_TOKEN), or empty when
// there is none or it is not UTF-8. It is taken out of the environment either way: a token is
// spent once, so no process the program starts may inherit it. GDK 3 reads only
// DESKTOP_STARTUP_ID itself. Call before the program starts any process.
std::string take_own_activation_token();

// Makes the token the one the next focus request on this display spends; GTK 3 makes one when
// a visible window is presented, not when a window is shown the first time. On X11 GTK
// forwards the startup-notification id itself, so this only acts on Wayland, and says whether
// it did. Main thread.
bool use_activation_token(const std::string& token);

}  // namespace vellomar::shell::gtk
