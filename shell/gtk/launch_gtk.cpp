#include "shell/gtk/launch_gtk.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include "launch/hand_over.h"

namespace vellomar::shell::gtk {

namespace {

struct BusProbe {
    bool done = false;
    bool timed_out = false;
};

void bus_probe_done(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    auto* probe = static_cast<BusProbe*>(data);
    g_autoptr(GError) error = nullptr;
    g_autoptr(GDBusConnection) connection =
        g_dbus_connection_new_for_address_finish(result, &error);
    if (connection != nullptr) {
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
    }
    probe->done = true;
}

gboolean bus_probe_timeout(gpointer data) {
    static_cast<BusProbe*>(data)->timed_out = true;
    return G_SOURCE_REMOVE;
}

}  // namespace

// GApplication's registration connects to the session bus and waits for its answer without a
// limit; a bus daemon that accepts and then stays silent would hold the program before any
// window. The bus is asked once, with a limit, on a private context; when it stays silent the
// program goes on as it does without a bus (and its children do the same).
void keep_off_a_silent_session_bus() {
    static bool asked = false;
    if (asked) {
        return;
    }
    asked = true;
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || *address == '\0') {
        return;
    }
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    // Both live on the heap: a probe that is given up on may still finish later.
    auto* probe = new BusProbe;
    GCancellable* cancellable = g_cancellable_new();
    g_dbus_connection_new_for_address(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable, bus_probe_done, probe);
    GSource* timer = g_timeout_source_new(launch::session_bus_wait_ms);
    g_source_set_callback(timer, bus_probe_timeout, probe, nullptr);
    g_source_attach(timer, context);
    while (!probe->done && !probe->timed_out) {
        g_main_context_iteration(context, TRUE);
    }
    g_source_destroy(timer);
    g_source_unref(timer);
    const bool silent = !probe->done;
    g_main_context_pop_thread_default(context);
    if (silent) {
        g_cancellable_cancel(cancellable);
        g_setenv("DBUS_SESSION_BUS_ADDRESS", std::string(launch::unreachable_bus).c_str(), TRUE);
        // The probe, its context and cancellable stay behind: the connection attempt may
        // still refer to them.
        return;
    }
    g_object_unref(cancellable);
    g_main_context_unref(context);
    delete probe;
}

void hand_over(GApplication* app, const std::vector<std::string>& args) {
    // GApplication reads the arguments as options before sending them, obeying
    // "--gapplication-service" and dropping a "--". The marker right after the program stops
    // that; the running instance removes it again, so it receives every argument unchanged.
    const char* program = g_get_prgname();
    std::vector<std::string> argv_text =
        launch::forwarded_arguments(args, program != nullptr ? program : "");
    std::vector<char*> argv;
    for (auto& text : argv_text) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    const int status = g_application_run(app, static_cast<int>(argv_text.size()), argv.data());
    std::fflush(stdout);
    std::exit(status);
}

std::vector<std::string> handed_over_arguments(GApplicationCommandLine* command_line) {
    int argc = 0;
    g_auto(GStrv) argv = g_application_command_line_get_arguments(command_line, &argc);
    return launch::received_arguments({argv, argv + argc});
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
