#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "common/pace.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/main_queue.h"
#include "shell/gtk/worker_notifications_gtk.h"
#include "shell/shell.h"

// Desktop notifications through GIO's GNotification, for the program's own notifications and
// the pages' web notifications alike. Clicking one runs the application action
// "app.notification-clicked" with the notification's id: the program's own run their click
// action; a page's brings its window to the front and fires the notification's click event.
// Pages' notifications keep a pace (NotificationPace): those beyond it are dropped, and once
// the burst has ended one notification says how many. A page's notification with the tag of
// one it showed before replaces it. The notifications pages' service workers show go to the
// desktop through the engine; WorkerNotifications makes them the application's, under the
// same pace, and a click on one runs `on_worker_click`. Main thread.

namespace vellomar::shell::gtk {

class DesktopNotifier final : public Notifier {
public:
    // Adds the click action to `app`, which outlives the notifier. `queue` carries what the
    // bus's thread sees of the workers' notifications to the main thread.
    DesktopNotifier(GtkApplication* app, std::shared_ptr<MainQueue> queue,
                    std::function<void()> on_worker_click);
    ~DesktopNotifier() override;

    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    Result<void> show(std::string_view id, DesktopNotification notification) override;
    void withdraw(std::string_view id) override;

    // Starts following the workers' notifications, once the application is registered on
    // the session bus.
    void start();

    // Shows a page's notification for the window, unless the pace drops it; `bring_forward`
    // runs before the page hears the click. The notification is withdrawn when the page
    // closes it.
    void show_web(WebKitNotification* notification, std::function<void()> bring_forward);

private:
    struct Own {
        std::string id;
        std::function<void()> on_click;
    };

    struct Web {
        std::string id;
        GObjectPtr<WebKitNotification> notification;
        std::function<void()> bring_forward;
    };

    void send(const std::string& id, const std::string& title, const std::string& body,
              const std::string& action_label = {});
    void clicked(std::string_view id);
    void forget_web(WebKitNotification* notification);

    static void activate_cb(GSimpleAction*, GVariant* parameter, gpointer self) noexcept;
    void schedule_summary();

    static void web_closed_cb(WebKitNotification* notification, gpointer self) noexcept;
    static gboolean summary_cb(gpointer self) noexcept;

    GtkApplication* m_app;
    GObjectPtr<GSimpleAction> m_action;
    GObjectPtr<GIcon> m_icon;
    std::vector<Own> m_own;
    std::vector<Web> m_web;
    std::shared_ptr<NotificationGate> m_gate = std::make_shared<NotificationGate>();
    std::unique_ptr<WorkerNotifications> m_workers;
    guint m_summary_source = 0;
};

}  // namespace vellomar::shell::gtk
