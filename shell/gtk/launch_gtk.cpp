#include "shell/gtk/launch_gtk.h"

#include <algorithm>

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace vellomar::shell::gtk {

bool wants_shortcut_action(const std::vector<std::string>& args) {
    return args.size() > 1 &&
           std::find(args.begin() + 1, args.end(), shortcut_action_option) != args.end();
}

std::string launch_activation_token(GApplicationCommandLine* command_line) {
    // The launching process's environment comes along with its arguments
    // (G_APPLICATION_SEND_ENVIRONMENT). GLib 2.74 forwards no activation token of its own, and
    // GTK 3 forwards the startup-notification id only to an X11 display.
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const char* value = g_application_command_line_getenv(command_line, name);
        if (value != nullptr && *value != '\0' && g_utf8_validate(value, -1, nullptr)) {
            return value;
        }
    }
    return {};
}

bool use_activation_token(const std::string& token) {
#ifdef GDK_WINDOWING_WAYLAND
    GdkDisplay* display = gdk_display_get_default();
    if (!token.empty() && display != nullptr && GDK_IS_WAYLAND_DISPLAY(display)) {
        // GDK hands the display's startup-notification id to xdg_activation_v1 (or
        // gtk_surface1.request_focus) at the next focus request, then forgets it.
        gdk_wayland_display_set_startup_notification_id(display, token.c_str());
        return true;
    }
#else
    (void)token;
#endif
    return false;
}

std::string take_own_activation_token() {
    const char* token = g_getenv("XDG_ACTIVATION_TOKEN");
    if (token == nullptr) {
        return {};
    }
    std::string own = g_utf8_validate(token, -1, nullptr) ? token : "";
    g_unsetenv("XDG_ACTIVATION_TOKEN");
    return own;
}

}  // namespace vellomar::shell::gtk
