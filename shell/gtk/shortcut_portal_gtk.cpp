/*
 * Gets system-wide shortcuts from the desktop portal over D-Bus, through a chain of asynchronous
 * calls on the main loop. The first bind opens a private connection, and each answer starts the
 * next step: register the application, probe the interface, create a session, list what is already
 * bound, bind the rest. Shortcuts wait in m_wanted until they are reported as bound or failed, and
 * m_phase decides whether another bind may still join them. Key signals then pass through
 * ShortcutStrokes to the event handler. HotKeys creates the portal object on first use and turns
 * its events into log lines and deliveries.
 */
#include "shell/gtk/shortcut_portal_gtk.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include <gdk/gdk.h>

#include "common/ascii.h"
#include "common/diagnostics.h"
#include "shell/gtk/global_shortcut_gtk.h"
#include "shell/gtk/keys_gtk.h"

namespace vellomar::shell::gtk {

namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* shortcuts_interface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* request_interface = "org.freedesktop.portal.Request";
constexpr const char* registry_interface = "org.freedesktop.host.portal.Registry";

// This reason and the next end up in a log line after "shortcut unavailable: ", so they start in
// lower case and carry no full stop.
constexpr const char* no_portal_reason =
    "no desktop portal answers on the session bus (install xdg-desktop-portal and the portal "
    "backend of your desktop)";
constexpr const char* no_shortcuts_reason =
    "the desktop portal offers no global shortcuts (its backend lacks them: KDE Plasma 5.27, "
    "GNOME 48 and Hyprland have them)";

// Portal responses: 0 success, 1 the user cancelled, 2 anything else.
constexpr guint32 response_success = 0;
constexpr guint32 response_cancelled = 1;

// The result is a floating reference, which the g_variant_new call around it takes over through
// "@a{sv}", so callers must not release it themselves.
GVariant* vardict_with_token(const char* token, const char* session_token = nullptr) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token));
    if (session_token != nullptr) {
        g_variant_builder_add(&options, "{sv}", "session_handle_token",
                              g_variant_new_string(session_token));
    }
    return g_variant_builder_end(&options);
}

// A null error counts as not cancelled, so callbacks can ask this before they look for success.
// They must ask it before they touch their user data: once the destructor has run, the portal and
// its requests are gone, yet the cancelled calls still come back.
bool cancelled(const GError* error) {
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// A shortcut list from a Response: identifier to the desktop's trigger description.
std::vector<std::pair<std::string, std::string>> shortcut_list(GVariant* results) {
    std::vector<std::pair<std::string, std::string>> list;
    // The lookup gives null both when the key is absent and when its value has another type, so a
    // malformed answer reads as an empty list.
    g_autoptr(GVariant) shortcuts =
        results != nullptr
            ? g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"))
            : nullptr;
    if (shortcuts == nullptr) {
        return list;
    }
    GVariantIter iter;
    g_variant_iter_init(&iter, shortcuts);
    const char* id = nullptr;
    GVariant* next = nullptr;
    // "&s" borrows the identifier from the list, while "@a{sv}" hands over a new reference, which
    // the autoptr inside the loop releases on each round. Both strings are copied into the result
    // before that.
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &next)) {
        g_autoptr(GVariant) properties = next;
        const char* trigger = nullptr;
        if (!g_variant_lookup(properties, "trigger_description", "&s", &trigger)) {
            trigger = "";
        }
        list.emplace_back(id, trigger);
    }
    return list;
}

// Splits at plus signs, angle brackets and spaces, lowers the case and folds the modifier names to
// one spelling. A set makes order and repeats irrelevant: "<Control><Alt>p" gives control, alt and
// p, stored as {alt, ctrl, p}, and "CTRL+ALT+p" gives the same set.
std::set<std::string> trigger_parts(const std::string& trigger) {
    std::set<std::string> parts;
    std::string part;
    const auto flush = [&] {
        if (part == "control" || part == "ctl" || part == "primary") {
            part = "ctrl";
        } else if (part == "logo" || part == "meta" || part == "mod4" || part == "win") {
            part = "super";
        } else if (part == "option" || part == "mod1") {
            part = "alt";
        }
        // Empty parts come from a leading separator or from two in a row, such as the "><" inside
        // "<Control><Alt>p".
        if (!part.empty()) {
            parts.insert(part);
        }
        part.clear();
    };
    for (const char c : trigger) {
        if (c == '+' || c == '<' || c == '>' || c == ' ') {
            flush();
        } else {
            part.push_back(static_cast<char>(ascii_lower(static_cast<unsigned char>(c))));
        }
    }
    // The last key has no separator after it; without this flush "ctrl+p" would yield only ctrl.
    flush();
    return parts;
}

}  // namespace

bool same_trigger(const std::string& a, const std::string& b) {
    return trigger_parts(a) == trigger_parts(b);
}

// One portal call in flight. m_requests owns it through a unique_ptr, so its address stays the
// same while the vector grows; that address is the user data of both the method call and the
// signal subscription.
struct ShortcutPortal::PendingRequest {
    ShortcutPortal* owner = nullptr;
    std::string method;
    std::string path;
    // Zero means there is no subscription to remove; forget and the destructor test for it.
    guint subscription = 0;
    // A plain function pointer, so the lambdas handed to request can capture nothing and get the
    // portal as a parameter.
    void (*on_response)(ShortcutPortal&, guint32, GVariant*) = nullptr;
    // A portal may send the Response before its reply to the call; the request is forgotten
    // once both have come.
    bool replied = false;
    bool answered = false;
};

ShortcutPortal::ShortcutPortal(std::string application_id, PortalEvents events)
    : m_application_id(std::move(application_id))
    , m_events(std::move(events))
    , m_cancellable(g_cancellable_new()) {}

ShortcutPortal::~ShortcutPortal() {
    // Cancelled calls still finish in the main loop; their callbacks see the cancellation
    // before they look at this object.
    g_cancellable_cancel(m_cancellable.get());
    // The cancellable does not reach signal subscriptions, and their callbacks use their user data
    // without a cancellation check. They have to be removed here, before the requests and this
    // object are freed.
    if (m_connection) {
        for (const auto& pending : m_requests) {
            if (pending->subscription != 0) {
                g_dbus_connection_signal_unsubscribe(m_connection.get(), pending->subscription);
            }
        }
        if (m_activation_subscription != 0) {
            g_dbus_connection_signal_unsubscribe(m_connection.get(), m_activation_subscription);
        }
        // The portal ends the session when its client goes away.
        g_dbus_connection_close(m_connection.get(), nullptr, nullptr, nullptr);
    }
}

// Only the first call, in Idle, starts the chain. In Connecting and Ready it is enough to queue
// the shortcut, because the list and bind steps read m_wanted when they run.
Result<void> ShortcutPortal::bind(PortalShortcut shortcut) {
    switch (m_phase) {
        case Phase::Failed:
        case Phase::Bound:
            // The portal lets a session bind once, and that has happened.
            return Unexpected{Error{"the desktop portal binds the shortcuts of a session once"}};
        case Phase::Idle: {
            g_autoptr(GError) error = nullptr;
            // The address is looked up synchronously so that a missing bus is returned to the
            // caller rather than reported as an event. Nothing is queued by then and the phase is
            // still Idle, so a later call tries again.
            g_autofree char* address =
                g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
            if (address == nullptr) {
                return Unexpected{Error{"there is no D-Bus session bus for the desktop portal"}};
            }
            m_wanted.push_back(std::move(shortcut));
            m_phase = Phase::Connecting;
            // The message bus flag makes GDBus introduce itself to the bus, which assigns the
            // unique name that request builds its paths from. The connection is private because
            // the destructor closes it, which must not be done to the one g_bus_get shares within
            // the process.
            const auto flags =
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
            g_dbus_connection_new_for_address(address, flags, nullptr, m_cancellable.get(),
                                              connected_cb, this);
            return {};
        }
        case Phase::Connecting:
        case Phase::Ready:
            m_wanted.push_back(std::move(shortcut));
            return {};
    }
    return {};
}

// The phase is set and m_wanted emptied before the first callback runs, so a bind made from
// on_failed is refused and cannot change the list being walked.
void ShortcutPortal::fail_all(const std::string& reason) {
    m_phase = Phase::Failed;
    const auto wanted = std::exchange(m_wanted, {});
    for (const auto& shortcut : wanted) {
        if (m_events.on_failed) {
            m_events.on_failed(shortcut.id, reason);
        }
    }
}

void ShortcutPortal::connected_cb(GObject*, GAsyncResult* result, gpointer self) noexcept {
    g_autoptr(GError) error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
    if (cancelled(error)) {
        return;
    }
    auto& portal = *static_cast<ShortcutPortal*>(self);
    if (connection == nullptr) {
        portal.fail_all(std::string("cannot connect to the D-Bus session bus: ") + error->message);
        return;
    }
    portal.m_connection = GObjectPtr<GDBusConnection>(connection);
    // Newer portals learn a host application's identity only from this call, made before any
    // other on the connection; older ones have no registry, and that is fine.
    g_dbus_connection_call(connection, portal_name, portal_path, registry_interface, "Register",
                           g_variant_new("(s@a{sv})", portal.m_application_id.c_str(),
                                         g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, portal.m_cancellable.get(),
                           registered_cb, self);
}

void ShortcutPortal::registered_cb(GObject* source, GAsyncResult* result, gpointer self) noexcept {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply =
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (cancelled(error)) {
        return;
    }
    auto& portal = *static_cast<ShortcutPortal*>(self);
    // Only errors that mean the bus found no portal and could not start one end the chain. Any
    // other error, such as an unknown interface from a portal without the registry, lets it go on
    // unregistered.
    if (error != nullptr &&
        (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_EXEC_FAILED) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_CHILD_EXITED) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_FAILED))) {
        portal.fail_all(no_portal_reason);
        return;
    }
    portal.check_portal();
}

// Reading the property is a probe for the interface: version_cb looks only at whether a value came
// back, not at the number.
void ShortcutPortal::check_portal() {
    g_dbus_connection_call(
        m_connection.get(), portal_name, portal_path, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", shortcuts_interface, "version"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, -1, m_cancellable.get(), version_cb, this);
}

void ShortcutPortal::version_cb(GObject* source, GAsyncResult* result, gpointer self) noexcept {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply =
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (cancelled(error)) {
        return;
    }
    auto& portal = *static_cast<ShortcutPortal*>(self);
    if (reply == nullptr) {
        // The portal can answer on the bus and still fail this read, and then it is the interface
        // that is taken to be missing. Only the two errors about the bus name blame the portal as
        // a whole.
        const bool absent = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                            g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
        portal.fail_all(absent ? no_portal_reason : no_shortcuts_reason);
        return;
    }
    portal.create_session();
}

// Subscribes to the Response signal first and sends the call second, since the answer may overtake
// the reply. The call's outcome goes to request_sent_cb and the answer to response_cb, which hands
// it to on_response. The argument builder runs before this returns, so it sees the members as they
// are now.
void ShortcutPortal::request(const char* method,
                             GVariant* (*arguments)(ShortcutPortal&, const char* token),
                             void (*on_response)(ShortcutPortal&, guint32, GVariant*)) {
    // The counter makes each token, and with it each request path, unique on this connection. With
    // the unique name ":1.42" the first request waits at
    // "/org/freedesktop/portal/desktop/request/1_42/vellomar1": the colon is dropped and the dot
    // becomes an underscore.
    const std::string token = "vellomar" + std::to_string(++m_next_token);
    // The portal puts the Request object at a path made of our bus name and the token, so
    // the answer can be awaited before the call goes out.
    std::string sender = g_dbus_connection_get_unique_name(m_connection.get());
    if (!sender.empty() && sender.front() == ':') {
        sender.erase(0, 1);
    }
    std::replace(sender.begin(), sender.end(), '.', '_');
    auto pending = std::make_unique<PendingRequest>();
    pending->owner = this;
    pending->method = method;
    pending->path = std::string(portal_path) + "/request/" + sender + "/" + token;
    pending->on_response = on_response;
    pending->subscription = g_dbus_connection_signal_subscribe(
        m_connection.get(), portal_name, request_interface, "Response", pending->path.c_str(),
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, response_cb, pending.get(), nullptr);
    // Taken before the move, which leaves pending null.
    PendingRequest* sent = pending.get();
    m_requests.push_back(std::move(pending));
    g_dbus_connection_call(m_connection.get(), portal_name, portal_path, shortcuts_interface,
                           method, arguments(*this, token.c_str()), G_VARIANT_TYPE("(o)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, m_cancellable.get(), request_sent_cb, sent);
}

// Handles the direct reply to the call, which only says whether the portal took the request and at
// which path it will answer. A request that was already answered has nothing left to wait for and
// is dropped.
void ShortcutPortal::request_sent_cb(GObject* source, GAsyncResult* result,
                                     gpointer data) noexcept {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply =
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (cancelled(error)) {
        return;
    }
    auto* pending = static_cast<PendingRequest*>(data);
    ShortcutPortal& portal = *pending->owner;
    pending->replied = true;
    if (reply == nullptr) {
        // The text is built before forget, which frees the request that holds the method name.
        const std::string reason =
            "the desktop portal refused " + pending->method + ": " + error->message;
        portal.forget(pending);
        portal.fail_all(reason);
        return;
    }
    if (pending->answered) {
        portal.forget(pending);
        return;
    }
    const char* handle = nullptr;
    g_variant_get(reply, "(&o)", &handle);
    if (pending->path != handle) {
        // An older portal chose a path of its own; wait there instead.
        g_dbus_connection_signal_unsubscribe(portal.m_connection.get(), pending->subscription);
        // The handle is borrowed from the reply, which is released when this callback returns, so
        // the request keeps a copy.
        pending->path = handle;
        pending->subscription = g_dbus_connection_signal_subscribe(
            portal.m_connection.get(), portal_name, request_interface, "Response", handle, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, response_cb, pending, nullptr);
    }
}

// Takes the one Response of a request. If the reply came first, the request is dropped here; if
// the Response came first, it stays in m_requests, marked as answered, until request_sent_cb drops
// it, because the running call still points to it.
void ShortcutPortal::response_cb(GDBusConnection*, const char*, const char*, const char*,
                                 const char*, GVariant* parameters, gpointer data) noexcept {
    auto* pending = static_cast<PendingRequest*>(data);
    ShortcutPortal& portal = *pending->owner;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
        return;
    }
    guint32 code = 0;
    g_autoptr(GVariant) results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &code, &results);
    // Copied out because forget may free the request before the handler is called.
    const auto on_response = pending->on_response;
    pending->answered = true;
    // A request is answered once, so the subscription ends here and a second Response cannot start
    // the next step again.
    g_dbus_connection_signal_unsubscribe(portal.m_connection.get(), pending->subscription);
    pending->subscription = 0;
    if (pending->replied) {
        portal.forget(pending);
    }
    on_response(portal, code, results);
}

// The subscription goes first, since it holds the raw pointer that the erase makes invalid. The
// caller must not use the request afterwards.
void ShortcutPortal::forget(PendingRequest* pending) {
    if (pending->subscription != 0) {
        g_dbus_connection_signal_unsubscribe(m_connection.get(), pending->subscription);
    }
    m_requests.erase(std::remove_if(m_requests.begin(), m_requests.end(),
                                    [pending](const auto& p) { return p.get() == pending; }),
                     m_requests.end());
}

void ShortcutPortal::create_session() {
    request(
        "CreateSession",
        [](ShortcutPortal& portal, const char* token) {
            // request has already raised the counter, so the session token carries the number of
            // its own request: "vellomar_session1" goes with "vellomar1".
            const std::string session_token =
                "vellomar_session" + std::to_string(portal.m_next_token);
            return g_variant_new("(@a{sv})", vardict_with_token(token, session_token.c_str()));
        },
        [](ShortcutPortal& portal, guint32 code, GVariant* results) {
            g_autoptr(GVariant) handle = g_variant_lookup_value(results, "session_handle", nullptr);
            // The handle is accepted as a string or as an object path, and g_variant_get_string
            // reads both. The null test has to come before the type tests.
            if (code != response_success || handle == nullptr ||
                !(g_variant_is_of_type(handle, G_VARIANT_TYPE_STRING) ||
                  g_variant_is_of_type(handle, G_VARIANT_TYPE_OBJECT_PATH))) {
                portal.fail_all("the desktop portal opened no shortcut session (response " +
                                std::to_string(code) + ")");
                return;
            }
            portal.m_session = g_variant_get_string(handle, nullptr);
            portal.m_phase = Phase::Ready;
            // A null member name subscribes to all signals of the interface, and activation_cb
            // picks out the two it needs. Subscribing before anything is listed or bound means no
            // early key press is missed.
            portal.m_activation_subscription = g_dbus_connection_signal_subscribe(
                portal.m_connection.get(), portal_name, shortcuts_interface, nullptr, portal_path,
                nullptr, G_DBUS_SIGNAL_FLAGS_NONE, activation_cb, &portal, nullptr);
            portal.list_shortcuts();
        });
}

void ShortcutPortal::list_shortcuts() {
    request(
        "ListShortcuts",
        [](ShortcutPortal& portal, const char* token) {
            return g_variant_new("(o@a{sv})", portal.m_session.c_str(), vardict_with_token(token));
        },
        [](ShortcutPortal& portal, guint32 code, GVariant* results) {
            if (code != response_success) {
                portal.fail_all("the desktop portal did not list the shortcuts (response " +
                                std::to_string(code) + ")");
                return;
            }
            std::vector<std::string> listed;
            for (const auto& [id, trigger] : shortcut_list(results)) {
                listed.push_back(id);
            }
            // With false, shortcuts the desktop did not list stay in m_wanted for the bind step
            // instead of being reported as failed.
            portal.report_bound(results, false);
            portal.bind_missing(listed);
        });
}

// Sends at most one BindShortcuts call. If the list covered everything wanted, none is sent, so
// the desktop has no reason to ask the user again.
void ShortcutPortal::bind_missing(const std::vector<std::string>& listed) {
    const auto missing = std::count_if(m_wanted.begin(), m_wanted.end(), [&](const auto& s) {
        return std::find(listed.begin(), listed.end(), s.id) == listed.end();
    });
    if (missing == 0) {
        m_phase = Phase::Bound;
        return;
    }
    request(
        "BindShortcuts",
        [](ShortcutPortal& portal, const char* token) {
            GVariantBuilder shortcuts;
            g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
            // By now report_bound has taken the listed shortcuts out of m_wanted, so this sends
            // what is left.
            for (const auto& shortcut : portal.m_wanted) {
                GVariantBuilder properties;
                g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
                g_variant_builder_add(&properties, "{sv}", "description",
                                      g_variant_new_string(shortcut.description.c_str()));
                g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                                      g_variant_new_string(shortcut.preferred_trigger.c_str()));
                // For "a{sv}" the format takes a pointer to a builder and ends it, so properties
                // needs no end or clear call of its own.
                g_variant_builder_add(&shortcuts, "(sa{sv})", shortcut.id.c_str(), &properties);
            }
            // No parent window: the dialog, where a desktop shows one, is the desktop's own.
            return g_variant_new("(oa(sa{sv})s@a{sv})", portal.m_session.c_str(), &shortcuts, "",
                                 vardict_with_token(token));
        },
        [](ShortcutPortal& portal, guint32 code, GVariant* results) {
            // A refusal by the user gets its own text because the user can undo it; other codes
            // are reported by number.
            if (code == response_cancelled) {
                portal.fail_all(
                    "it was declined in the desktop's shortcut dialog (its keyboard settings can "
                    "allow it)");
                return;
            }
            if (code != response_success) {
                portal.fail_all("the desktop refused to bind it (response " + std::to_string(code) +
                                ")");
                return;
            }
            portal.report_bound(results, true);
        });
    // Set as soon as the call is sent, without waiting for the answer: the set of shortcuts is
    // fixed now, and a later one would never reach the portal. m_wanted keeps its entries so that
    // the answer can be matched against them.
    m_phase = Phase::Bound;
}

// Matches the portal's list against m_wanted by identifier. With A and B wanted and only A in the
// list, A is reported as bound and B stays wanted; if complete is true, B is then reported as
// failed.
void ShortcutPortal::report_bound(GVariant* results, bool complete) {
    const auto list = shortcut_list(results);
    std::vector<PortalShortcut> still_wanted;
    std::vector<std::pair<std::string, std::string>> bound;
    for (auto& shortcut : m_wanted) {
        const auto it = std::find_if(list.begin(), list.end(),
                                     [&](const auto& item) { return item.first == shortcut.id; });
        if (it != list.end()) {
            bound.emplace_back(it->first, it->second);
        } else {
            still_wanted.push_back(std::move(shortcut));
        }
    }
    m_wanted = std::move(still_wanted);
    // The callbacks run only after m_wanted has its new content, because a handler that calls bind
    // may add to it.
    for (const auto& [id, trigger] : bound) {
        if (m_events.on_bound) {
            m_events.on_bound(id, trigger);
        }
    }
    if (complete && !m_wanted.empty()) {
        // fail_all leaves the phase at Failed, but the session lives on and may hold shortcuts
        // that did bind, so the phase goes back to Bound. Further binds are refused in either
        // phase.
        fail_all("the desktop bound no key for it");
        m_phase = Phase::Bound;
    }
}

void ShortcutPortal::activation_cb(GDBusConnection*, const char*, const char*, const char*,
                                   const char* signal, GVariant* parameters,
                                   gpointer self) noexcept {
    auto& portal = *static_cast<ShortcutPortal*>(self);
    const bool activated = g_strcmp0(signal, "Activated") == 0;
    // The type is checked before unpacking because g_variant_get requires a value that fits its
    // format string.
    if ((!activated && g_strcmp0(signal, "Deactivated") != 0) ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) {
        return;
    }
    const char* session = nullptr;
    const char* id = nullptr;
    // The two strings are borrowed from parameters and need no release; the nulls skip the
    // timestamp and the options.
    g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, nullptr, nullptr);
    if (portal.m_session != session) {
        return;
    }
    // Repeated signals give no state, so the handler sees presses and releases of one shortcut
    // strictly in turn.
    const auto state = portal.m_strokes.on_signal(id, activated);
    if (state && portal.m_events.on_event) {
        portal.m_events.on_event(id, *state);
    }
}

std::optional<ShortcutState> ShortcutStrokes::on_signal(const std::string& id, bool activated) {
    const auto it = std::find(m_down.begin(), m_down.end(), id);
    // The signal is dropped when it would change nothing. Activated, Activated, Deactivated,
    // Deactivated for one identifier gives Pressed, nothing, Released, nothing.
    if (activated == (it != m_down.end())) {
        return std::nullopt;
    }
    if (activated) {
        m_down.push_back(id);
        return ShortcutState::Pressed;
    }
    // The iterator is valid here: a Deactivated for a shortcut that is not down has already
    // returned above.
    m_down.erase(it);
    return ShortcutState::Released;
}

// Gives no value when the code names no known key or the key has no GDK keyval. With ctrl and alt
// set and a keyval named p, the result is "CTRL+ALT+p".
std::optional<std::string> portal_trigger(const Shortcut& shortcut) {
    const auto key = key_from_code(shortcut.code);
    const auto keyval = key ? gdk_keyval(*key) : std::nullopt;
    if (!keyval) {
        return std::nullopt;
    }
    std::string trigger;
    if (shortcut.modifiers.ctrl) {
        trigger += "CTRL+";
    }
    if (shortcut.modifiers.alt) {
        trigger += "ALT+";
    }
    if (shortcut.modifiers.shift) {
        trigger += "SHIFT+";
    }
    if (shortcut.modifiers.meta) {
        trigger += "LOGO+";
    }
    return trigger + gdk_keyval_name(*keyval);
}

// The portal half of HotKeys: the desktop answers through ShortcutPortal's events,
// which are written here as diagnostics or delivered to the handler.
Result<void> HotKeys::register_with_portal(const Shortcut& shortcut, const ShortcutName& name) {
    // Checked first, so a key that cannot be expressed returns an error before any portal object
    // or connection exists.
    const auto trigger = portal_trigger(shortcut);
    if (!trigger) {
        return Unexpected{
            Error{"the key \"" + shortcut.code + "\" cannot be bound as a global shortcut"}};
    }
    const std::string hint = command_hint();
    // One portal serves all shortcuts, since a session binds only once. Its handlers find the
    // shortcut by identifier in m_portal_bindings at the time of the event, so they also serve
    // shortcuts added later.
    if (!m_portal) {
        PortalEvents events;
        events.on_bound = [this](const std::string& id, const std::string& bound_trigger) {
            for (auto& binding : m_portal_bindings) {
                if (binding.id != id) {
                    continue;
                }
                binding.bound = true;
                // The user should learn the keys that really work.
                if (!bound_trigger.empty() &&
                    !same_trigger(bound_trigger, describe_shortcut(binding.shortcut))) {
                    log_line(binding.name + " shortcut is " + bound_trigger);
                }
            }
        };
        // The hint is captured by value because the failure arrives long after this call has
        // returned.
        events.on_failed = [this, hint](const std::string& id, const std::string& reason) {
            for (const auto& binding : m_portal_bindings) {
                if (binding.id == id) {
                    log_line(binding.name + " shortcut unavailable: " + reason + hint);
                }
            }
        };
        events.on_event = [this](const std::string& id, ShortcutState state) {
            for (const auto& binding : m_portal_bindings) {
                if (binding.id == id) {
                    // Copied so that the shortcut stays valid even if the list of bindings changes
                    // during delivery.
                    const Shortcut fired = binding.shortcut;
                    deliver(fired, state);
                    return;
                }
            }
        };
        m_portal = std::make_unique<ShortcutPortal>(m_application_id, std::move(events));
    }
    // Keeps identifiers unique in m_portal_bindings, which on_event relies on when it stops at the
    // first match.
    for (const auto& binding : m_portal_bindings) {
        if (binding.id == name.id) {
            return {};  // asked for already; the desktop has yet to answer
        }
    }
    // The portal's answers arrive later through the main loop, so the binding can be added after
    // this call and is still there when they come. A refused bind leaves no entry behind, and the
    // same identifier may be tried again.
    auto asked = m_portal->bind(PortalShortcut{name.id, name.description, *trigger});
    if (!asked) {
        return Unexpected{Error{asked.error().message + hint}};
    }
    m_portal_bindings.push_back(PortalBinding{shortcut, name.id, diagnostic_name(name), false});
    return {};
}

}  // namespace vellomar::shell::gtk
