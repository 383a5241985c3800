#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include <gio/gio.h>

#include "common/pace.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/main_queue.h"
#include "shell/worker_notifications.h"

// The notifications a page's service worker shows. The engine sends them to the desktop's
// notification service itself (org.freedesktop.Notifications, through the process's shared
// session-bus connection, the one the application registered on) and hands the application
// no signal for them. A filter on that connection sees each one on its way out: it lets it
// on with the application's icon and hints, as the pages' notifications carry them, or,
// when WorkerNotificationRules say it is a duplicate or beyond the pace, turns it into a
// harmless question to the same service (GetCapabilities), whose answer comes back to the
// engine as the desktop's to the Notify call (with the id the rules chose), so the engine
// waits for nothing and keeps its bookkeeping. The
// desktop's click on one ("ActionInvoked" with "default") still reaches the engine, which
// fires the worker's notificationclick; it also brings the application's window forward.
// Notifications the application sends itself (GLib's backend always gives them an urgency;
// the engine never does) pass untouched.
//
// The filter runs on GDBus's worker thread; what it hands the program runs on the main
// thread, through the main queue.

namespace vellomar::shell::gtk {

// The pace of every notification that reaches the desktop, pages' and workers' alike, and
// the rules of the workers' ones: shared by the main thread and GDBus's worker thread.
struct NotificationGate {
    std::mutex mutex;
    NotificationPace pace;
    WorkerNotificationRules rules;
};

class WorkerNotifications {
public:
    struct Hooks {
        // The user clicked a worker's notification. Main thread.
        std::function<void()> clicked;
        // One was dropped for the pace: the count is due to be told. Main thread.
        std::function<void()> dropped;
    };

    // `icon_name` and `desktop_entry` are the application's, as its own notifications name
    // them.
    WorkerNotifications(std::shared_ptr<NotificationGate> gate, std::shared_ptr<MainQueue> queue,
                        std::string icon_name, std::string desktop_entry, Hooks hooks);
    ~WorkerNotifications();

    WorkerNotifications(const WorkerNotifications&) = delete;
    WorkerNotifications& operator=(const WorkerNotifications&) = delete;

    // Starts watching the session bus the engine talks to; without one there is nothing to
    // watch. Main thread.
    void start();

private:
    struct Tap;

    std::shared_ptr<Tap> m_tap;
    GObjectPtr<GDBusConnection> m_bus;
    guint m_filter = 0;
};

}  // namespace vellomar::shell::gtk
