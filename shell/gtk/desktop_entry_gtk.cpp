#include "shell/gtk/desktop_entry_gtk.h"

#include <utility>

namespace vellomar::shell::gtk {

GtkLauncherEntry::GtkLauncherEntry(std::string desktop_file)
    : m_app_uri("application://" + desktop_file) {
    // Any path will do for a broadcast signal; one of the application's own keeps it apart
    // from other objects on the connection.
    m_path = "/";
    for (const char c : desktop_file) {
        m_path += g_ascii_isalnum(c) ? c : '_';
    }
    m_path += "/LauncherEntry";
}

void GtkLauncherEntry::set_count(std::int64_t count, bool visible) {
    if (!m_asked_for_bus) {
        m_asked_for_bus = true;
        m_bus = GObjectPtr<GDBusConnection>(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    }
    if (!m_bus) {
        return;
    }
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count));
    g_variant_builder_add(&properties, "{sv}", "count-visible",
                          g_variant_new_boolean(visible ? TRUE : FALSE));
    g_dbus_connection_emit_signal(
        m_bus.get(), nullptr, m_path.c_str(), "com.canonical.Unity.LauncherEntry", "Update",
        g_variant_new("(sa{sv})", m_app_uri.c_str(), &properties), nullptr);
}

GtkAutostart::GtkAutostart(std::string desktop_file) : m_desktop_file(std::move(desktop_file)) {}

Result<AutostartPlace> GtkAutostart::place() {
    const char* config = g_get_user_config_dir();
    if (config == nullptr || *config == '\0') {
        return Unexpected{Error{"the desktop names no configuration folder"}};
    }
    g_autoptr(GError) error = nullptr;
    g_autofree char* program = g_file_read_link("/proc/self/exe", &error);
    if (program == nullptr) {
        return Unexpected{Error{std::string("cannot name the running program: ") +
                                (error != nullptr ? error->message : "unknown error")}};
    }
    std::string path = program;
    // The kernel marks a program whose file was removed or replaced since it started.
    if (path.ends_with(" (deleted)")) {
        return Unexpected{Error{"the running program's file was removed or replaced"}};
    }
    return AutostartPlace{std::filesystem::path(config) / "autostart" / m_desktop_file,
                          std::move(path)};
}

}  // namespace vellomar::shell::gtk
