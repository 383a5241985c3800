#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "common/result.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/shell.h"

namespace vellomar::shell::gtk {

// One shortcut as the GlobalShortcuts portal knows it: an identifier of the application's
// choosing, a description the desktop shows in its settings, and the trigger asked for in
// the XDG shortcuts notation ("CTRL+ALT+p").
struct PortalShortcut {
    std::string id;
    std::string description;
    std::string preferred_trigger;
};

// What the portal reports, each on the main thread.
struct PortalEvents {
    // The shortcut is bound (or was bound in an earlier run); `trigger` is the desktop's own
    // description of the keys, empty when it gives none.
    std::function<void(const std::string& id, const std::string& trigger)> on_bound;
    // The shortcut cannot be had; `reason` says what the user can do about it.
    std::function<void(const std::string& id, const std::string& reason)> on_failed;
    // The desktop saw the bound keys go down (Pressed) or come up (Released).
    std::function<void(const std::string& id, ShortcutState state)> on_event;
};

// Pairs the desktop's Activated and Deactivated signals into strokes: a shortcut's Activated
// is its press and the Deactivated after it its release. An Activated while its keys are down
// already, or a Deactivated with no Activated before it, is dropped.
class ShortcutStrokes {
public:
    std::optional<ShortcutState> on_signal(const std::string& id, bool activated);

private:
    std::vector<std::string> m_down;  // shortcuts whose keys are down now
};

// System-wide shortcuts through org.freedesktop.portal.GlobalShortcuts on the session bus, for
// Wayland sessions, where no client may grab keys. It opens a connection of its own, registers
// the application with the host registry where the portal offers one, creates one session,
// lists what the desktop already bound for the application and binds only the rest, so a
// desktop that asks the user shows its dialog once rather than at every start. Main thread.
class ShortcutPortal {
public:
    ShortcutPortal(std::string application_id, PortalEvents events);
    ~ShortcutPortal();

    ShortcutPortal(const ShortcutPortal&) = delete;
    ShortcutPortal& operator=(const ShortcutPortal&) = delete;

    // Asks for the shortcut. The answer comes later through the events; this fails at once
    // only when there is no session bus, or when the session already made its one bind.
    Result<void> bind(PortalShortcut shortcut);

private:
    enum class Phase { Idle, Connecting, Ready, Bound, Failed };

    void connect();
    void fail_all(const std::string& reason);
    void check_portal();
    void create_session();
    void list_shortcuts();
    void bind_missing(const std::vector<std::string>& listed);
    // Calls a portal method that answers through a Request object's Response signal.
    void request(const char* method, GVariant* (*arguments)(ShortcutPortal&, const char* token),
                 void (*on_response)(ShortcutPortal&, guint32 code, GVariant* results));
    void report_bound(GVariant* shortcuts, bool complete);

    struct PendingRequest;
    void forget(PendingRequest* pending);

    static void connected_cb(GObject*, GAsyncResult* result, gpointer self) noexcept;
    static void registered_cb(GObject*, GAsyncResult* result, gpointer self) noexcept;
    static void version_cb(GObject*, GAsyncResult* result, gpointer self) noexcept;
    static void request_sent_cb(GObject*, GAsyncResult* result, gpointer data) noexcept;
    static void response_cb(GDBusConnection*, const char* sender, const char* path,
                            const char* interface, const char* signal, GVariant* parameters,
                            gpointer data) noexcept;
    static void activation_cb(GDBusConnection*, const char* sender, const char* path,
                              const char* interface, const char* signal, GVariant* parameters,
                              gpointer self) noexcept;

    std::string m_application_id;
    PortalEvents m_events;
    Phase m_phase = Phase::Idle;
    GObjectPtr<GCancellable> m_cancellable;
    GObjectPtr<GDBusConnection> m_connection;
    std::string m_session;
    guint m_activation_subscription = 0;
    std::vector<std::unique_ptr<PendingRequest>> m_requests;
    unsigned m_next_token = 0;
    std::vector<PortalShortcut> m_wanted;
    ShortcutStrokes m_strokes;
};

// True when two trigger texts name the same keys, whatever the spelling of the modifiers
// ("Ctrl+Alt+P", "CTRL+ALT+p", "<Control><Alt>p").
bool same_trigger(const std::string& a, const std::string& b);

}  // namespace vellomar::shell::gtk
