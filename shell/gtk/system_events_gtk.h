#pragma once

#include <array>
#include <functional>

#include <gio/gio.h>

#include "shell/gtk/gobject_ptr.h"
#include "shell/shell.h"

namespace vellomar::shell::gtk {

// The system's word that the network came back (RunEvent::Online, from GIO's network
// monitor) or went down from full connectivity (RunEvent::NetworkDown, from the same monitor),
// or that the machine woke from sleep (RunEvent::Resumed, from logind's
// PrepareForSleep on the system bus). Main thread.
class SystemEvents {
public:
    explicit SystemEvents(std::function<void(RunEvent)> on_event);
    ~SystemEvents();

    SystemEvents(const SystemEvents&) = delete;
    SystemEvents& operator=(const SystemEvents&) = delete;

    // Starts watching; the system bus is asked for without waiting, so a machine without
    // one, or with one that does not answer, holds nothing up.
    void start();

    // Disconnects from the monitor and the bus; nothing is reported after it. Also run by
    // the destructor.
    void stop();

    // The connection as the network monitor reports it now; Unknown before start() and
    // after stop().
    Connectivity connectivity() const;

private:
    static void network_changed_cb(GNetworkMonitor*, gboolean, gpointer self) noexcept;
    static void network_property_cb(GNetworkMonitor*, GParamSpec*, gpointer self) noexcept;
    static void system_bus_cb(GObject*, GAsyncResult* result, gpointer self) noexcept;
    static void prepare_for_sleep_cb(GDBusConnection*, const gchar* sender, const gchar* path,
                                     const gchar* interface, const gchar* signal,
                                     GVariant* parameters, gpointer self) noexcept;
    void network_state_changed();

    std::function<void(RunEvent)> m_on_event;
    GObjectPtr<GNetworkMonitor> m_monitor;
    // "network-changed", and the notifications of "network-available" and "connectivity".
    std::array<gulong, 3> m_network_handlers{};
    bool m_network_available = true;
    bool m_network_full = true;
    GObjectPtr<GCancellable> m_system_bus_cancel;
    GObjectPtr<GDBusConnection> m_system_bus;
    guint m_sleep_subscription = 0;
};

}  // namespace vellomar::shell::gtk
