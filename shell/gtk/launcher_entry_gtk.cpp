#include "shell/gtk/launcher_entry_gtk.h"

namespace vellomar::shell::gtk {

UnityLauncherEntry::UnityLauncherEntry(const std::string& desktop_entry)
    : m_app_uri("application://" + desktop_entry) {
    // Any path will do for a broadcast signal; one of the application's own keeps it apart
    // from other objects on the connection.
    m_path = "/";
    for (const char c : desktop_entry) {
        m_path += g_ascii_isalnum(c) ? c : '_';
    }
    m_path += "/LauncherEntry";
}

void UnityLauncherEntry::set_count(std::int64_t count, bool visible) {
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

}  // namespace vellomar::shell::gtk
