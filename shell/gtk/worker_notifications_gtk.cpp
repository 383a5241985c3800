#include "shell/gtk/worker_notifications_gtk.h"

#include <optional>
#include <unordered_set>
#include <utility>

namespace vellomar::shell::gtk {

namespace {

constexpr const char* server_interface = "org.freedesktop.Notifications";
constexpr const char* server_path = "/org/freedesktop/Notifications";
constexpr const char* notify_signature = "(susssasa{sv}i)";

bool is_notify_call(GDBusMessage* message) {
    return g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
           g_strcmp0(g_dbus_message_get_member(message), "Notify") == 0 &&
           g_strcmp0(g_dbus_message_get_interface(message), server_interface) == 0 &&
           g_strcmp0(g_dbus_message_get_path(message), server_path) == 0;
}

// Stands in for a Notify call that is not to reach the desktop: a question to the same
// service under the call's own serial, so its answer comes back where the call's would, and
// after the answers to the calls before it.
GDBusMessage* stand_in_for(GDBusMessage* call) {
    GDBusMessage* question = g_dbus_message_new_method_call(
        g_dbus_message_get_destination(call), server_path, server_interface, "GetCapabilities");
    g_dbus_message_set_serial(question, g_dbus_message_get_serial(call));
    g_dbus_message_set_flags(question, g_dbus_message_get_flags(call));
    return question;
}

// The desktop's answer to a Notify call, with the id `id`, in place of `answer`.
GDBusMessage* answer_as_the_desktop(GDBusMessage* answer, std::uint32_t id) {
    GDBusMessage* reply = g_dbus_message_new();
    g_dbus_message_set_message_type(reply, G_DBUS_MESSAGE_TYPE_METHOD_RETURN);
    g_dbus_message_set_flags(reply, G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
    g_dbus_message_set_serial(reply, g_dbus_message_get_serial(answer));
    g_dbus_message_set_reply_serial(reply, g_dbus_message_get_reply_serial(answer));
    if (const char* sender = g_dbus_message_get_sender(answer)) {
        g_dbus_message_set_sender(reply, sender);
    }
    if (const char* destination = g_dbus_message_get_destination(answer)) {
        g_dbus_message_set_destination(reply, destination);
    }
    g_dbus_message_set_body(reply, g_variant_new("(u)", id));
    return reply;
}

}  // namespace

struct WorkerNotifications::Tap : std::enable_shared_from_this<Tap> {
    std::shared_ptr<NotificationGate> gate;
    std::shared_ptr<MainQueue> queue;
    std::string icon_name;
    std::string desktop_entry;

    // Main thread only; emptied when the WorkerNotifications goes.
    Hooks hooks;

    // Under gate->mutex: the calls let through to the desktop, waiting for its answer; the
    // calls whose stand-ins wait for theirs; and the desktop's unique name, which alone may
    // say a notification was clicked.
    std::unordered_set<std::uint32_t> let_through;
    std::unordered_set<std::uint32_t> stood_in;
    std::string server;

    GDBusMessage* outgoing(GDBusMessage* message);
    GDBusMessage* incoming(GDBusMessage* message);
    // Runs the task on the main thread while the tap lives. Any thread.
    void on_main(void (*task)(Tap&));

    // The notification with the application's icon and hints, as its own carry them (the
    // engine names the application as GLib does): the engine's "default" action stays, so
    // the desktop's click still reaches the worker. The icon a page gives a notification is
    // not shown, as it is not for the pages' own.
    GVariant* as_ours(GVariant* body) const;
};

GVariant* WorkerNotifications::Tap::as_ours(GVariant* body) const {
    const char* app_name = nullptr;
    guint32 replaces = 0;
    const char* app_icon = nullptr;
    const char* summary = nullptr;
    const char* text = nullptr;
    GVariant* actions = nullptr;
    GVariant* hints = nullptr;
    gint32 timeout = -1;
    g_variant_get(body, "(&su&s&s&s@as@a{sv}i)", &app_name, &replaces, &app_icon, &summary, &text,
                  &actions, &hints, &timeout);
    g_variant_unref(actions);
    g_variant_unref(hints);

    GVariantBuilder ours_actions;
    g_variant_builder_init(&ours_actions, G_VARIANT_TYPE_STRING_ARRAY);
    g_variant_builder_add(&ours_actions, "s", "default");
    g_variant_builder_add(&ours_actions, "s", "");
    GVariantBuilder ours_hints;
    g_variant_builder_init(&ours_hints, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&ours_hints, "{sv}", "desktop-entry",
                          g_variant_new_string(desktop_entry.c_str()));
    g_variant_builder_add(&ours_hints, "{sv}", "urgency", g_variant_new_byte(1));
    g_variant_builder_add(&ours_hints, "{sv}", "image-path",
                          g_variant_new_string(icon_name.c_str()));
    return g_variant_new(notify_signature, app_name, replaces, "", summary, text, &ours_actions,
                         &ours_hints, timeout);
}

void WorkerNotifications::Tap::on_main(void (*task)(Tap&)) {
    (void)queue->post([self = weak_from_this(), task] {
        if (auto tap = self.lock()) {
            task(*tap);
        }
    });
}

GDBusMessage* WorkerNotifications::Tap::outgoing(GDBusMessage* message) {
    if (!is_notify_call(message)) {
        return message;
    }
    GVariant* body = g_dbus_message_get_body(message);
    if (body == nullptr || !g_variant_is_of_type(body, G_VARIANT_TYPE(notify_signature))) {
        return message;
    }
    GVariant* hints = g_variant_get_child_value(body, 6);
    GVariant* urgency = g_variant_lookup_value(hints, "urgency", nullptr);
    g_variant_unref(hints);
    if (urgency != nullptr) {
        g_variant_unref(urgency);
        return message;
    }
    const char* summary = nullptr;
    const char* text = nullptr;
    guint32 replaces = 0;
    g_variant_get_child(body, 1, "u", &replaces);
    g_variant_get_child(body, 3, "&s", &summary);
    g_variant_get_child(body, 4, "&s", &text);
    const std::uint32_t serial = g_dbus_message_get_serial(message);
    WorkerDecision decision;
    {
        std::scoped_lock lock(gate->mutex);
        decision = gate->rules.decide(serial, WorkerNotice{summary, text, replaces}, gate->pace,
                                      PaceClock::now());
        if (decision.verdict == WorkerVerdict::Show) {
            let_through.insert(serial);
        } else if ((g_dbus_message_get_flags(message) & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED) ==
                   0) {
            stood_in.insert(serial);
        }
    }
    if (decision.verdict == WorkerVerdict::Dropped) {
        on_main([](Tap& tap) {
            if (tap.hooks.dropped) {
                tap.hooks.dropped();
            }
        });
    }
    GDBusMessage* replacement = nullptr;
    if (decision.verdict == WorkerVerdict::Show) {
        // A copy fails only for a message that carries file descriptors, which no Notify
        // call does; such a one goes on as it came.
        replacement = g_dbus_message_copy(message, nullptr);
        if (replacement == nullptr) {
            return message;
        }
        g_dbus_message_set_body(replacement, as_ours(body));
    } else if ((g_dbus_message_get_flags(message) & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED) == 0) {
        replacement = stand_in_for(message);
    }
    g_object_unref(message);
    return replacement;
}

GDBusMessage* WorkerNotifications::Tap::incoming(GDBusMessage* message) {
    const GDBusMessageType type = g_dbus_message_get_message_type(message);
    if (type == G_DBUS_MESSAGE_TYPE_METHOD_RETURN || type == G_DBUS_MESSAGE_TYPE_ERROR) {
        const std::uint32_t serial = g_dbus_message_get_reply_serial(message);
        std::scoped_lock lock(gate->mutex);
        if (stood_in.erase(serial) != 0) {
            GDBusMessage* reply = answer_as_the_desktop(message, gate->rules.answer(serial));
            g_object_unref(message);
            return reply;
        }
        if (let_through.erase(serial) == 0) {
            return message;
        }
        std::optional<std::uint32_t> id;
        GVariant* body = g_dbus_message_get_body(message);
        if (type == G_DBUS_MESSAGE_TYPE_METHOD_RETURN && body != nullptr &&
            g_variant_is_of_type(body, G_VARIANT_TYPE("(u)"))) {
            guint32 value = 0;
            g_variant_get(body, "(u)", &value);
            id = value;
            if (const char* sender = g_dbus_message_get_sender(message)) {
                server = sender;
            }
        }
        gate->rules.answered(serial, id);
        return message;
    }
    if (type != G_DBUS_MESSAGE_TYPE_SIGNAL ||
        g_strcmp0(g_dbus_message_get_interface(message), server_interface) != 0 ||
        g_strcmp0(g_dbus_message_get_path(message), server_path) != 0) {
        return message;
    }
    GVariant* body = g_dbus_message_get_body(message);
    const char* member = g_dbus_message_get_member(message);
    bool clicked = false;
    {
        std::scoped_lock lock(gate->mutex);
        if (server.empty() || g_strcmp0(g_dbus_message_get_sender(message), server.c_str()) != 0) {
            return message;
        }
        if (g_strcmp0(member, "ActionInvoked") == 0 && body != nullptr &&
            g_variant_is_of_type(body, G_VARIANT_TYPE("(us)"))) {
            guint32 id = 0;
            const char* action = nullptr;
            g_variant_get(body, "(u&s)", &id, &action);
            clicked = g_strcmp0(action, "default") == 0 && gate->rules.is_shown(id);
        } else if (g_strcmp0(member, "NotificationClosed") == 0 && body != nullptr &&
                   g_variant_is_of_type(body, G_VARIANT_TYPE("(uu)"))) {
            guint32 id = 0;
            guint32 reason = 0;
            g_variant_get(body, "(uu)", &id, &reason);
            gate->rules.closed(id);
        }
    }
    if (clicked) {
        on_main([](Tap& tap) {
            if (tap.hooks.clicked) {
                tap.hooks.clicked();
            }
        });
    }
    return message;
}

WorkerNotifications::WorkerNotifications(std::shared_ptr<NotificationGate> gate,
                                         std::shared_ptr<MainQueue> queue, std::string icon_name,
                                         std::string desktop_entry, Hooks hooks)
    : m_tap(std::make_shared<Tap>()) {
    m_tap->gate = std::move(gate);
    m_tap->queue = std::move(queue);
    m_tap->icon_name = std::move(icon_name);
    m_tap->desktop_entry = std::move(desktop_entry);
    m_tap->hooks = std::move(hooks);
}

WorkerNotifications::~WorkerNotifications() {
    m_tap->hooks = {};
    if (m_filter != 0) {
        // The filter may still be running on the worker thread: it holds a reference of its
        // own, dropped when GDBus says it is done with it.
        g_dbus_connection_remove_filter(m_bus.get(), m_filter);
    }
}

void WorkerNotifications::start() {
    if (m_filter != 0) {
        return;
    }
    GError* error = nullptr;
    // The connection the engine's notification service uses: the process's shared one.
    m_bus.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!m_bus) {
        g_error_free(error);
        return;
    }
    m_filter = g_dbus_connection_add_filter(
        m_bus.get(),
        [](GDBusConnection*, GDBusMessage* message, gboolean incoming,
           gpointer data) noexcept -> GDBusMessage* {
            Tap& tap = **static_cast<std::shared_ptr<Tap>*>(data);
            return incoming ? tap.incoming(message) : tap.outgoing(message);
        },
        new std::shared_ptr<Tap>(m_tap),
        [](gpointer data) noexcept { delete static_cast<std::shared_ptr<Tap>*>(data); });
}

}  // namespace vellomar::shell::gtk
