#include "shell/gtk/system_events_gtk.h"

#include <utility>

namespace vellomar::shell::gtk {

SystemEvents::SystemEvents(std::function<void(RunEvent)> on_event)
    : m_on_event(std::move(on_event)) {}

SystemEvents::~SystemEvents() {
    stop();
}

void SystemEvents::start() {
    m_monitor = GObjectPtr<GNetworkMonitor>::retain(g_network_monitor_get_default());
    if (m_monitor) {
        GNetworkMonitor* monitor = m_monitor.get();
        m_network_available = g_network_monitor_get_network_available(monitor) != FALSE;
        m_network_full = g_network_monitor_get_connectivity(monitor) == G_NETWORK_CONNECTIVITY_FULL;
        // Monitors tell of a change in different ways: the netlink one emits
        // "network-changed" when routes come and go; the NetworkManager and portal ones
        // only notify their properties when connectivity changes with the routes as they were.
        m_network_handlers = {
            g_signal_connect(monitor, "network-changed", G_CALLBACK(network_changed_cb), this),
            g_signal_connect(monitor, "notify::network-available", G_CALLBACK(network_property_cb),
                             this),
            g_signal_connect(monitor, "notify::connectivity", G_CALLBACK(network_property_cb),
                             this),
        };
    }
    m_system_bus_cancel = GObjectPtr<GCancellable>(g_cancellable_new());
    g_bus_get(G_BUS_TYPE_SYSTEM, m_system_bus_cancel.get(), system_bus_cb, this);
}

void SystemEvents::stop() {
    if (m_monitor) {
        for (const gulong handler : m_network_handlers) {
            g_signal_handler_disconnect(m_monitor.get(), handler);
        }
        m_network_handlers = {};
        m_monitor.reset();
    }
    if (m_system_bus_cancel) {
        g_cancellable_cancel(m_system_bus_cancel.get());
        m_system_bus_cancel.reset();
    }
    if (m_system_bus && m_sleep_subscription != 0) {
        g_dbus_connection_signal_unsubscribe(m_system_bus.get(), m_sleep_subscription);
        m_sleep_subscription = 0;
    }
    m_system_bus.reset();
}

void SystemEvents::network_changed_cb(GNetworkMonitor* /*monitor*/, gboolean /*available*/,
                                      gpointer self) noexcept {
    static_cast<SystemEvents*>(self)->network_state_changed();
}

void SystemEvents::network_property_cb(GNetworkMonitor* /*monitor*/, GParamSpec* /*property*/,
                                       gpointer self) noexcept {
    static_cast<SystemEvents*>(self)->network_state_changed();
}

// Back online: the network became available, or connectivity became full again. Down: the
// connection that was full is no longer.
void SystemEvents::network_state_changed() {
    GNetworkMonitor* monitor = m_monitor.get();
    const bool available = g_network_monitor_get_network_available(monitor) != FALSE;
    const bool full = g_network_monitor_get_connectivity(monitor) == G_NETWORK_CONNECTIVITY_FULL;
    const bool back = available && (!m_network_available || (full && !m_network_full));
    const bool down = m_network_available && m_network_full && !(available && full);
    m_network_available = available;
    m_network_full = full;
    if (back) {
        m_on_event(RunEvent::Online);
    } else if (down) {
        m_on_event(RunEvent::NetworkDown);
    }
}

void SystemEvents::system_bus_cb(GObject* /*source*/, GAsyncResult* result,
                                 gpointer self) noexcept {
    g_autoptr(GError) error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (bus == nullptr) {
        // Cancelled by stop() (this object may be gone), or no system bus: no sleep signal.
        return;
    }
    auto& events = *static_cast<SystemEvents*>(self);
    events.m_system_bus = GObjectPtr<GDBusConnection>(bus);
    events.m_sleep_subscription = g_dbus_connection_signal_subscribe(
        bus, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
        "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, prepare_for_sleep_cb, self,
        nullptr);
}

void SystemEvents::prepare_for_sleep_cb(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                                        const gchar* /*path*/, const gchar* /*interface*/,
                                        const gchar* /*signal*/, GVariant* parameters,
                                        gpointer self) noexcept {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
        return;
    }
    gboolean going_to_sleep = TRUE;
    g_variant_get(parameters, "(b)", &going_to_sleep);
    if (!going_to_sleep) {
        static_cast<SystemEvents*>(self)->m_on_event(RunEvent::Resumed);
    }
}

Connectivity SystemEvents::connectivity() const {
    if (!m_monitor) {
        return Connectivity::Unknown;
    }
    if (g_network_monitor_get_network_available(m_monitor.get()) == FALSE) {
        return Connectivity::None;
    }
    switch (g_network_monitor_get_connectivity(m_monitor.get())) {
        case G_NETWORK_CONNECTIVITY_FULL:
            return Connectivity::Full;
        case G_NETWORK_CONNECTIVITY_LOCAL:
            return Connectivity::None;
        case G_NETWORK_CONNECTIVITY_LIMITED:
        case G_NETWORK_CONNECTIVITY_PORTAL:
            return Connectivity::Limited;
    }
    return Connectivity::Unknown;
}

}  // namespace vellomar::shell::gtk
