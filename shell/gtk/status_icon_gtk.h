#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "shell/gtk/gobject_ptr.h"
#include "shell/shell.h"

namespace vellomar::shell::gtk {

// The status icon as a StatusNotifierItem on the session bus, with its menu exported through
// com.canonical.dbusmenu. It follows org.kde.StatusNotifierWatcher: the item is on the bus
// (under a name of its own, registered with the watcher) only while the watcher says a host
// is registered, and leaves when the host or the watcher goes. Main thread.
class StatusNotifierIcon final : public StatusIcon {
public:
    // What the icon's items and clicks do in the application.
    struct Hooks {
        std::function<void(const std::string& id)> command;
        std::function<bool(const std::string& id)> checked;
        std::function<void()> quit;
        std::function<void()> activate;
    };

    StatusNotifierIcon(facility::StatusIcon settings, Hooks hooks);
    ~StatusNotifierIcon() override;

    StatusNotifierIcon(const StatusNotifierIcon&) = delete;
    StatusNotifierIcon& operator=(const StatusNotifierIcon&) = delete;

    // Starts following the watcher on the session bus; without a bus nothing is shown.
    void start();

    void set_state(const StatusIconState& state) override;
    bool host_available() override;

private:
    struct MenuItem {
        int id = 0;
        MenuEntry entry;
        bool checked = false;
    };

    void query_host();
    void host_answered(bool registered);
    void appear();
    void withdraw();
    void watcher_gone();
    // Reads the check marks again; true when one changed.
    bool refresh_marks();
    void announce_marks();
    void click(int id);

    GVariant* menu_item_properties(const MenuItem& item) const;
    GVariant* menu_layout(int parent) const;
    const MenuItem* find_item(int id) const;

    static void watcher_appeared_cb(GDBusConnection*, const gchar* name, const gchar* owner,
                                    gpointer self) noexcept;
    static void watcher_vanished_cb(GDBusConnection*, const gchar* name, gpointer self) noexcept;
    static void host_signal_cb(GDBusConnection*, const gchar* sender, const gchar* path,
                               const gchar* interface, const gchar* signal, GVariant* parameters,
                               gpointer self) noexcept;
    static void host_answer_cb(GObject* source, GAsyncResult* result, gpointer data) noexcept;
    static void name_acquired_cb(GDBusConnection*, const gchar* name, gpointer self) noexcept;
    static void item_method_cb(GDBusConnection*, const gchar* sender, const gchar* path,
                               const gchar* interface, const gchar* method, GVariant* parameters,
                               GDBusMethodInvocation* invocation, gpointer self) noexcept;
    static GVariant* item_get_cb(GDBusConnection*, const gchar* sender, const gchar* path,
                                 const gchar* interface, const gchar* property, GError** error,
                                 gpointer self) noexcept;
    static void menu_method_cb(GDBusConnection*, const gchar* sender, const gchar* path,
                               const gchar* interface, const gchar* method, GVariant* parameters,
                               GDBusMethodInvocation* invocation, gpointer self) noexcept;
    static GVariant* menu_get_cb(GDBusConnection*, const gchar* sender, const gchar* path,
                                 const gchar* interface, const gchar* property, GError** error,
                                 gpointer self) noexcept;

    facility::StatusIcon m_settings;
    Hooks m_hooks;
    StatusIconState m_state;
    std::vector<MenuItem> m_items;
    unsigned m_revision = 1;
    GDBusInterfaceInfo* m_item_info = nullptr;
    GDBusInterfaceInfo* m_menu_info = nullptr;

    GObjectPtr<GDBusConnection> m_bus;
    GObjectPtr<GCancellable> m_cancel;
    guint m_watch = 0;
    guint m_host_registered_signal = 0;
    guint m_host_unregistered_signal = 0;
    bool m_watcher_present = false;
    // On the bus: the objects, the name owned and whether the watcher has been told.
    bool m_shown = false;
    guint m_item_object = 0;
    guint m_menu_object = 0;
    guint m_name = 0;
    unsigned m_names_used = 0;
    std::string m_bus_name;
};

}  // namespace vellomar::shell::gtk
