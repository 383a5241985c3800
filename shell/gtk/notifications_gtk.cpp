#include "shell/gtk/notifications_gtk.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "common/translate.h"

namespace vellomar::shell::gtk {

namespace {

constexpr const char* action_name = "notification-clicked";
constexpr std::string_view web_prefix = "web-";
constexpr std::string_view tag_prefix = "web-tag-";
constexpr const char* summary_id = "web-dropped";

}  // namespace

DesktopNotifier::DesktopNotifier(GtkApplication* app, std::shared_ptr<MainQueue> queue,
                                 std::function<void()> on_worker_click)
    : m_app(app)
    , m_action(g_simple_action_new(action_name, G_VARIANT_TYPE_STRING))
    // The icon the desktop entry installs under the application's identifier.
    , m_icon(g_themed_icon_new(g_application_get_application_id(G_APPLICATION(app)))) {
    g_signal_connect(m_action.get(), "activate", G_CALLBACK(activate_cb), this);
    g_action_map_add_action(G_ACTION_MAP(m_app), G_ACTION(m_action.get()));
    const std::string identifier = g_application_get_application_id(G_APPLICATION(app));
    m_workers = std::make_unique<WorkerNotifications>(
        m_gate, std::move(queue), identifier, identifier,
        WorkerNotifications::Hooks{std::move(on_worker_click), [this] { schedule_summary(); }});
}

void DesktopNotifier::start() {
    m_workers->start();
}

DesktopNotifier::~DesktopNotifier() {
    m_workers.reset();
    if (m_summary_source != 0) {
        g_source_remove(m_summary_source);
    }
    g_signal_handlers_disconnect_by_data(m_action.get(), this);
    g_action_map_remove_action(G_ACTION_MAP(m_app), action_name);
    for (auto& web : m_web) {
        g_signal_handlers_disconnect_by_data(web.notification.get(), this);
    }
}

void DesktopNotifier::send(const std::string& id, const std::string& title, const std::string& body,
                           const std::string& action_label) {
    GObjectPtr<GNotification> notification(g_notification_new(title.c_str()));
    if (!body.empty()) {
        g_notification_set_body(notification.get(), body.c_str());
    }
    g_notification_set_icon(notification.get(), m_icon.get());
    const std::string action = std::string("app.") + action_name;
    g_notification_set_default_action_and_target(notification.get(), action.c_str(), "s",
                                                 id.c_str());
    // The click on the bubble has no label of its own; the button says what it does.
    if (!action_label.empty()) {
        g_notification_add_button_with_target(notification.get(), action_label.c_str(),
                                              action.c_str(), "s", id.c_str());
    }
    g_application_send_notification(G_APPLICATION(m_app), id.c_str(), notification.get());
}

Result<void> DesktopNotifier::show(std::string_view id, DesktopNotification notification) {
    GApplication* app = G_APPLICATION(m_app);
    if (!g_application_get_is_registered(app) ||
        g_application_get_dbus_connection(app) == nullptr) {
        return Unexpected{Error{"no desktop notification service: no D-Bus session bus"}};
    }
    const std::string key(id);
    const auto it =
        std::find_if(m_own.begin(), m_own.end(), [&](const Own& own) { return own.id == key; });
    if (it != m_own.end()) {
        it->on_click = std::move(notification.on_click);
    } else {
        m_own.push_back(Own{key, std::move(notification.on_click)});
    }
    send(key, notification.title, notification.body, notification.action_label);
    return {};
}

void DesktopNotifier::withdraw(std::string_view id) {
    const std::string key(id);
    std::erase_if(m_own, [&](const Own& own) { return own.id == key; });
    g_application_withdraw_notification(G_APPLICATION(m_app), key.c_str());
}

void DesktopNotifier::show_web(WebKitNotification* notification,
                               std::function<void()> bring_forward) {
    bool admitted = false;
    {
        std::scoped_lock lock(m_gate->mutex);
        admitted = m_gate->pace.admit(PaceClock::now());
    }
    if (!admitted) {
        schedule_summary();
        return;
    }
    // A tag names the notification it replaces: the desktop replaces one sent with the same
    // id. Tags of different origins are apart in the engine; here a page's tag stands for
    // the service's.
    const char* tag = webkit_notification_get_tag(notification);
    const std::string id =
        tag != nullptr && tag[0] != '\0'
            ? std::string(tag_prefix) + tag
            : std::string(web_prefix) + std::to_string(webkit_notification_get_id(notification));
    forget_web(notification);
    const auto replaced =
        std::find_if(m_web.begin(), m_web.end(), [&](const Web& web) { return web.id == id; });
    if (replaced != m_web.end()) {
        g_signal_handlers_disconnect_by_data(replaced->notification.get(), this);
        m_web.erase(replaced);
    }
    g_signal_connect(notification, "closed", G_CALLBACK(web_closed_cb), this);
    m_web.push_back(
        Web{id, GObjectPtr<WebKitNotification>::retain(notification), std::move(bring_forward)});
    const char* title = webkit_notification_get_title(notification);
    const char* body = webkit_notification_get_body(notification);
    send(id, title != nullptr ? title : "", body != nullptr ? body : "");
}

void DesktopNotifier::schedule_summary() {
    if (m_summary_source != 0) {
        return;
    }
    std::optional<PaceClock::time_point> due;
    {
        std::scoped_lock lock(m_gate->mutex);
        due = m_gate->pace.summary_due();
    }
    if (!due) {
        return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - PaceClock::now());
    m_summary_source =
        g_timeout_add(static_cast<guint>(std::max<long long>(wait.count(), 0)), summary_cb, this);
}

gboolean DesktopNotifier::summary_cb(gpointer self) noexcept {
    auto& notifier = *static_cast<DesktopNotifier*>(self);
    notifier.m_summary_source = 0;
    std::size_t dropped = 0;
    {
        std::scoped_lock lock(notifier.m_gate->mutex);
        dropped = notifier.m_gate->pace.take_dropped(PaceClock::now());
    }
    if (dropped == 0) {
        // More were dropped meanwhile: the burst goes on.
        notifier.schedule_summary();
        return G_SOURCE_REMOVE;
    }
    const char* name = g_get_application_name();
    notifier.send(summary_id,
                  // TRANSLATORS: sent in place of a burst of notifications that were held
                  // back; {application} is the program's name.
                  fill(tr_count("{count} more notification from {application}",
                                "{count} more notifications from {application}", dropped),
                       {{"count", std::to_string(dropped)},
                        {"application", name != nullptr ? name : tr("the application")}}),
                  "");
    return G_SOURCE_REMOVE;
}

void DesktopNotifier::forget_web(WebKitNotification* notification) {
    const auto it = std::find_if(m_web.begin(), m_web.end(), [&](const Web& web) {
        return web.notification.get() == notification;
    });
    if (it != m_web.end()) {
        g_signal_handlers_disconnect_by_data(notification, this);
        m_web.erase(it);
    }
}

void DesktopNotifier::clicked(std::string_view id) {
    const auto own =
        std::find_if(m_own.begin(), m_own.end(), [&](const Own& o) { return o.id == id; });
    if (own != m_own.end()) {
        // The desktop took the notification away with the click.
        auto on_click = std::move(own->on_click);
        m_own.erase(own);
        if (on_click) {
            on_click();
        }
        return;
    }
    const auto web =
        std::find_if(m_web.begin(), m_web.end(), [&](const Web& w) { return w.id == id; });
    if (web == m_web.end()) {
        return;
    }
    auto notification = std::move(web->notification);
    auto bring_forward = std::move(web->bring_forward);
    g_signal_handlers_disconnect_by_data(notification.get(), this);
    m_web.erase(web);
    if (bring_forward) {
        bring_forward();
    }
    webkit_notification_clicked(notification.get());
}

void DesktopNotifier::activate_cb(GSimpleAction* /*action*/, GVariant* parameter,
                                  gpointer self) noexcept {
    if (parameter == nullptr || !g_variant_is_of_type(parameter, G_VARIANT_TYPE_STRING)) {
        return;
    }
    static_cast<DesktopNotifier*>(self)->clicked(g_variant_get_string(parameter, nullptr));
}

void DesktopNotifier::web_closed_cb(WebKitNotification* notification, gpointer self) noexcept {
    auto& notifier = *static_cast<DesktopNotifier*>(self);
    const auto it = std::find_if(notifier.m_web.begin(), notifier.m_web.end(), [&](const Web& web) {
        return web.notification.get() == notification;
    });
    if (it == notifier.m_web.end()) {
        return;
    }
    const std::string id = it->id;
    notifier.forget_web(notification);
    g_application_withdraw_notification(G_APPLICATION(notifier.m_app), id.c_str());
}

}  // namespace vellomar::shell::gtk
