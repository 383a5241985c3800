#include "shell/launcher/launcher_glib.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include "common/diagnostics.h"
#include "launch/hand_over.h"

namespace vellomar::shell::launcher {

namespace {

// The object through which the running instance may write to this launch's terminal, at the
// path and with the interface the application's own second launches export.
constexpr const char* command_line_path = "/org/gtk/Application/CommandLine";
constexpr const char* command_line_xml =
    "<node><interface name='org.gtk.private.CommandLine'>"
    "<method name='Print'><arg type='s' name='message' direction='in'/></method>"
    "<method name='PrintError'><arg type='s' name='message' direction='in'/></method>"
    "</interface></node>";

struct Connecting {
    GDBusConnection* connection = nullptr;
    bool done = false;
    bool timed_out = false;
};

void connected(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    auto* connecting = static_cast<Connecting*>(data);
    connecting->connection = g_dbus_connection_new_for_address_finish(result, nullptr);
    connecting->done = true;
}

gboolean connect_timed_out(gpointer data) {
    static_cast<Connecting*>(data)->timed_out = true;
    return G_SOURCE_REMOVE;
}

enum class BusState { Connected, Unavailable, Silent };

// Connects to the session bus on `context`, waiting at most the bounded time for the bus to
// answer; a bus daemon that accepts and then stays silent would otherwise hold the launch.
BusState connect_to_session_bus(GMainContext* context, GDBusConnection** connection) {
    g_autofree gchar* address =
        g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (address == nullptr) {
        return BusState::Unavailable;
    }
    // On the heap and never freed: an attempt that is given up on may still refer to it until
    // the process is replaced.
    auto* connecting = new Connecting;
    g_dbus_connection_new_for_address(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, connected, connecting);
    GSource* timer = g_timeout_source_new(launch::session_bus_wait_ms);
    g_source_set_callback(timer, connect_timed_out, connecting, nullptr);
    g_source_attach(timer, context);
    while (!connecting->done && !connecting->timed_out) {
        g_main_context_iteration(context, TRUE);
    }
    g_source_destroy(timer);
    g_source_unref(timer);
    if (!connecting->done) {
        return BusState::Silent;
    }
    *connection = connecting->connection;
    return *connection != nullptr ? BusState::Connected : BusState::Unavailable;
}

void command_line_method(GDBusConnection* /*connection*/, const gchar* /*sender*/,
                         const gchar* /*path*/, const gchar* /*interface*/, const gchar* method,
                         GVariant* parameters, GDBusMethodInvocation* invocation,
                         gpointer /*data*/) {
    const gchar* message = nullptr;
    g_variant_get(parameters, "(&s)", &message);
    std::FILE* stream = g_strcmp0(method, "PrintError") == 0 ? stderr : stdout;
    std::fputs(message, stream);
    std::fflush(stream);
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* bytestring_array(const std::vector<std::string>& items) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_BYTESTRING_ARRAY);
    for (const auto& item : items) {
        g_variant_builder_add_value(&builder, g_variant_new_bytestring(item.c_str()));
    }
    return g_variant_builder_end(&builder);
}

// What the application's own second launches send besides the arguments: the working
// folder, the environment, the (empty) parsed options and the startup notification id.
GVariant* platform_data() {
    std::vector<std::string> variables;
    g_auto(GStrv) environment = g_get_environ();
    for (gchar** variable = environment; variable != nullptr && *variable != nullptr; ++variable) {
        variables.emplace_back(*variable);
    }
    const auto sent = launch::sent_environment(std::move(variables));
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    g_autofree gchar* cwd = g_get_current_dir();
    g_variant_builder_add(&builder, "{sv}", "cwd", g_variant_new_bytestring(cwd));
    g_variant_builder_add(&builder, "{sv}", "environ", bytestring_array(sent.variables));
    g_variant_builder_add(&builder, "{sv}", "options",
                          g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0));
    if (sent.startup_id && g_utf8_validate(sent.startup_id->c_str(), -1, nullptr)) {
        g_variant_builder_add(&builder, "{sv}", "desktop-startup-id",
                              g_variant_new_string(sent.startup_id->c_str()));
    }
    return g_variant_builder_end(&builder);
}

struct Call {
    GVariant* reply = nullptr;
    GError* error = nullptr;
    bool done = false;
};

void call_done(GObject* source, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<Call*>(data);
    call->reply = g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source),
                                                                  nullptr, result, &call->error);
    call->done = true;
}

bool no_owner(const GError* error) {
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN);
}

// Sends the launch's arguments to the instance that owns `identifier` and returns the status
// it answers, or nothing when no instance owns the name.
std::optional<int> send_command_line(GDBusConnection* connection, GMainContext* context,
                                     char** argv, const std::string& identifier) {
    g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(command_line_xml, nullptr);
    static const GDBusInterfaceVTable vtable = {command_line_method, nullptr, nullptr, {}};
    const guint object = g_dbus_connection_register_object(
        connection, command_line_path, node->interfaces[0], &vtable, nullptr, nullptr, nullptr);

    std::vector<std::string> args;
    for (char** arg = argv; *arg != nullptr; ++arg) {
        args.emplace_back(*arg);
    }
    GVariant* parameters = g_variant_new(
        "(o@aay@a{sv})", command_line_path,
        bytestring_array(launch::forwarded_arguments(args, identifier)), platform_data());
    // The running instance may read this launch's standard input.
    g_autoptr(GUnixFDList) fds = nullptr;
    if ((g_dbus_connection_get_capabilities(connection) &
         G_DBUS_CAPABILITY_FLAGS_UNIX_FD_PASSING) != 0) {
        fds = g_unix_fd_list_new();
        if (g_unix_fd_list_append(fds, STDIN_FILENO, nullptr) < 0) {
            g_clear_object(&fds);
        }
    }
    const std::string path = launch::application_object_path(identifier);
    Call call;
    // No time limit: the running instance answers once it has taken the arguments. Without
    // an owner the bus answers at once and starts nothing.
    g_dbus_connection_call_with_unix_fd_list(connection, identifier.c_str(), path.c_str(),
                                             "org.gtk.Application", "CommandLine", parameters,
                                             G_VARIANT_TYPE("(i)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                             G_MAXINT, fds, nullptr, call_done, &call);
    while (!call.done) {
        g_main_context_iteration(context, TRUE);
    }
    if (object != 0) {
        g_dbus_connection_unregister_object(connection, object);
    }
    if (call.reply == nullptr) {
        g_autoptr(GError) error = call.error;
        if (no_owner(error)) {
            return std::nullopt;
        }
        std::fprintf(stderr, "%s\n", error->message);
        return 1;
    }
    int status = 0;
    g_variant_get(call.reply, "(i)", &status);
    g_variant_unref(call.reply);
    std::fflush(stdout);
    return status;
}

int start_program(char** argv, const std::filesystem::path& program) {
    std::fflush(stdout);
    ::execv(program.c_str(), argv);
    const int error = errno;
    log_line("cannot start " + program.string() + ": " + std::strerror(error));
    return error == ENOENT ? 127 : 126;
}

}  // namespace

int hand_over_or_start(char** argv, const std::string& identifier,
                       const std::filesystem::path& program) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GDBusConnection* connection = nullptr;
    switch (connect_to_session_bus(context, &connection)) {
        case BusState::Connected:
            break;
        case BusState::Unavailable:
            // The program says so itself when it finds no bus either.
            return start_program(argv, program);
        case BusState::Silent:
            g_setenv("DBUS_SESSION_BUS_ADDRESS", std::string(launch::unreachable_bus).c_str(),
                     TRUE);
            return start_program(argv, program);
    }
    const auto status = send_command_line(connection, context, argv, identifier);
    if (status) {
        g_dbus_connection_flush_sync(connection, nullptr, nullptr);
        return *status;
    }
    // None runs: the program registers the name itself, so when two first launches race,
    // the one that gets the name runs and the other hands over to it.
    return start_program(argv, program);
}

}  // namespace vellomar::shell::launcher
