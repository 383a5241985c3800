/*
 * Shows a status icon over the session bus by the StatusNotifierItem protocol and exports its menu
 * through dbusmenu. Once started, it follows the watcher on the bus: when the watcher appears, or
 * a host comes or goes, the watcher's property is asked, and the answer leads to appear or
 * withdraw. Appearing exports the two objects and takes a bus name, and only when that name is
 * acquired is the item registered with the watcher. Hosts then read the item and its menu from
 * m_settings, m_state and m_items, and clicks leave through m_hooks. The callbacks carry a bare
 * pointer to the icon, so the destructor has to stop them before the object goes.
 */
#include "shell/gtk/status_icon_gtk.h"

#include <span>
#include <utility>
#include <variant>

#include <unistd.h>

#include "common/translate.h"

namespace vellomar::shell::gtk {

namespace {

constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";
constexpr const char* watcher_interface = "org.kde.StatusNotifierWatcher";
// Registration passes the watcher only a bus name, so the item has to sit at the path the protocol
// fixes for that case.
constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* item_interface = "org.kde.StatusNotifierItem";
// Hosts learn this path from the item's Menu property, and appear exports the menu at it; both use
// this constant so that they cannot drift apart.
constexpr const char* menu_path = "/MenuBar";
constexpr const char* menu_interface = "com.canonical.dbusmenu";
// How long the start-up question about a host may hold the program.
constexpr int host_question_ms = 1000;

// GDBus answers calls and property reads by this description, so a property added here also needs
// an entry in the table of item_get_cb, or reading it ends in an error.
constexpr const char* item_xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// GDBus checks the arguments of a call against these types before menu_method_cb sees it. The
// format strings there rely on that: change a signature here and the matching g_variant_get and
// g_variant_new have to change with it.
constexpr const char* menu_xml = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
  </interface>
</node>)xml";

// The first interface the XML describes, or null; the caller owns it.
GDBusInterfaceInfo* interface_info(const char* xml) {
    // The parse error is dropped; a null result is kept by the constructor and makes appear return
    // early, so the icon just never shows.
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
    if (node == nullptr) {
        return nullptr;
    }
    // The node owns its interfaces, so the reference has to be taken before the node is released;
    // the other way round would leave a dangling pointer.
    GDBusInterfaceInfo* info = g_dbus_interface_info_ref(node->interfaces[0]);
    g_dbus_node_info_unref(node);
    return info;
}

// An icon as the protocol carries it: width, height and ARGB32 pixels in network byte order.
GVariant* pixmaps(const Pixmap& image) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
    // Widened before multiplying, so that the product is computed in size_t. A 22 by 22 image
    // gives 484 pixels and must bring 1936 bytes.
    const auto pixels = static_cast<std::size_t>(image.width) * image.height;
    // An image without a size, or whose data does not match its size, yields an empty list rather
    // than a read past the end of rgba.
    if (image.width > 0 && image.height > 0 && image.rgba.size() == pixels * 4) {
        std::vector<guint8> argb(pixels * 4);
        for (std::size_t i = 0; i < pixels; ++i) {
            // Alpha moves from last to first and the colours shift up by one: the bytes 10 20 30
            // FF become FF 10 20 30. Writing single bytes instead of 32-bit words keeps the order
            // the same on machines of either endianness.
            argb[i * 4] = image.rgba[i * 4 + 3];
            argb[i * 4 + 1] = image.rgba[i * 4];
            argb[i * 4 + 2] = image.rgba[i * 4 + 1];
            argb[i * 4 + 3] = image.rgba[i * 4 + 2];
        }
        // The array is copied into the variant, so argb may go out of scope here. The floating
        // reference is taken over by the builder below.
        GVariant* bytes =
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
        g_variant_builder_add(&list, "(ii@ay)", image.width, image.height, bytes);
    }
    return g_variant_builder_end(&list);
}

// An empty list still has to carry its full type, which GLib cannot infer without a child; hence
// the explicit element type.
GVariant* no_pixmaps() {
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

// One readable property of an exported object and how its current value is built.
struct PropertyReply {
    const char* name;
    // Returns a new floating value for the caller to take over. A plain function pointer is enough
    // as the lambdas in the tables capture nothing, which also lets the tables be constexpr.
    GVariant* (*value)(const StatusNotifierIcon& icon);
};

// The value of the property named, or null with the error D-Bus answers an unknown one with.
GVariant* property_value(std::span<const PropertyReply> replies, const gchar* property,
                         const StatusNotifierIcon& icon, GError** error) {
    // A linear search will do for tables this short; the first entry with the name wins.
    for (const PropertyReply& reply : replies) {
        if (g_strcmp0(reply.name, property) == 0) {
            return reply.value(icon);
        }
    }
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
}

}  // namespace

// The member initialisers read m_settings, since the parameter has been moved from by then; that
// needs m_settings to be declared before m_state in the class. Until set_state says otherwise, the
// tooltip is the title and no attention is asked for.
StatusNotifierIcon::StatusNotifierIcon(facility::StatusIcon settings, Hooks hooks)
    : m_settings(std::move(settings))
    , m_hooks(std::move(hooks))
    , m_state{m_settings.title, false}
    , m_item_info(interface_info(item_xml))
    , m_menu_info(interface_info(menu_xml)) {
    // Ids count from 1 in menu order because dbusmenu reserves 0 for the root. Three entries get
    // 1, 2 and 3, separators included. The marks start out false and are first filled in by
    // appear.
    int next = 1;
    for (const auto& entry : m_settings.menu) {
        m_items.push_back(MenuItem{next++, entry, false});
    }
}

// Cancelling comes first: a host question still under way then ends in host_answer_cb with the
// cancelled error, which returns before touching the icon. Withdrawing and dropping the
// subscriptions need m_bus, which is still held while this body runs.
StatusNotifierIcon::~StatusNotifierIcon() {
    if (m_cancel) {
        g_cancellable_cancel(m_cancel.get());
    }
    withdraw();
    watcher_gone();
    if (m_watch != 0) {
        g_bus_unwatch_name(m_watch);
    }
    // Either may be null if its XML did not parse. By now withdraw has unregistered the objects
    // that were described by them.
    for (GDBusInterfaceInfo* info : {m_item_info, m_menu_info}) {
        if (info != nullptr) {
            g_dbus_interface_info_unref(info);
        }
    }
}

// Connects once; further calls return at once while m_bus is set. Without a session bus m_bus
// stays null, so a later call tries again. The rest happens in callbacks from the main loop, so
// nothing is shown yet when this returns.
void StatusNotifierIcon::start() {
    if (m_bus) {
        return;
    }
    g_autoptr(GError) error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        // No session bus: no desktop to show an icon.
        return;
    }
    m_bus = GObjectPtr<GDBusConnection>(bus);
    m_cancel = GObjectPtr<GCancellable>(g_cancellable_new());
    // GLib reports the present state first, so one of the two callbacks runs even if the watcher
    // was there long before or is not there at all. The flags do not ask the bus to launch a
    // watcher.
    m_watch =
        g_bus_watch_name_on_connection(bus, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       watcher_appeared_cb, watcher_vanished_cb, this, nullptr);
}

// Blocks until the watcher answers, for host_question_ms at most, and starts the icon if that has
// not happened yet. It only reports: m_shown and the exported objects are left to the asynchronous
// path through query_host.
bool StatusNotifierIcon::host_available() {
    if (!m_bus) {
        start();
    }
    if (!m_bus) {
        return false;
    }
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        m_bus.get(), watcher_name, watcher_path, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", watcher_interface, "IsStatusNotifierHostRegistered"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, host_question_ms, nullptr, &error);
    // No watcher, an error and a timeout all count as no host.
    if (reply == nullptr) {
        return false;
    }
    g_autoptr(GVariant) value = nullptr;
    g_variant_get(reply, "(v)", &value);
    // The call checked only that the reply holds some variant; what is inside may be of another
    // type, and g_variant_get_boolean must not be given one.
    return g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
}

void StatusNotifierIcon::set_state(const StatusIconState& state) {
    // An unchanged state sends no signals, so callers may repeat themselves freely.
    if (state == m_state) {
        return;
    }
    // Both comparisons need the old state, so they come before the assignment.
    const bool status_changed = state.needs_attention != m_state.needs_attention;
    const bool tooltip_changed = state.tooltip != m_state.tooltip;
    m_state = state;
    // While the item is not exported the state is only kept; a host that shows it later reads the
    // current values through item_get_cb.
    if (!m_shown) {
        return;
    }
    // This signal has no arguments: the host reads the ToolTip property again, which is why
    // m_state has to be updated before it is sent.
    if (tooltip_changed) {
        g_dbus_connection_emit_signal(m_bus.get(), nullptr, item_path, item_interface, "NewToolTip",
                                      nullptr, nullptr);
    }
    if (status_changed) {
        // Unlike the tooltip signal, this one carries the new value itself. The two words have to
        // match those the Status property gives.
        g_dbus_connection_emit_signal(
            m_bus.get(), nullptr, item_path, item_interface, "NewStatus",
            g_variant_new("(s)", m_state.needs_attention ? "NeedsAttention" : "Active"), nullptr);
    }
}

void StatusNotifierIcon::watcher_appeared_cb(GDBusConnection* bus, const gchar* /*name*/,
                                             const gchar* /*owner*/, gpointer self) noexcept {
    auto& icon = *static_cast<StatusNotifierIcon*>(self);
    // Drops what belonged to an earlier watcher, so that its subscriptions are not doubled. It
    // also clears m_watcher_present, so the flag must be set after this call.
    icon.watcher_gone();
    icon.m_watcher_present = true;
    // Subscribed before the question is sent, so a host that registers in between is not missed:
    // its signal makes the icon ask again.
    icon.m_host_registered_signal = g_dbus_connection_signal_subscribe(
        bus, watcher_name, watcher_interface, "StatusNotifierHostRegistered", watcher_path, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, host_signal_cb, self, nullptr);
    icon.m_host_unregistered_signal = g_dbus_connection_signal_subscribe(
        bus, watcher_name, watcher_interface, "StatusNotifierHostUnregistered", watcher_path,
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, host_signal_cb, self, nullptr);
    // A watcher that restarted has forgotten the item: register it with the new one.
    icon.withdraw();
    // The item comes back only through the answer, by way of host_answered and appear.
    icon.query_host();
}

void StatusNotifierIcon::watcher_vanished_cb(GDBusConnection* /*bus*/, const gchar* /*name*/,
                                             gpointer self) noexcept {
    auto& icon = *static_cast<StatusNotifierIcon*>(self);
    // Clearing the presence flag matters for a question still in flight: whatever its answer,
    // host_answered then withdraws instead of showing an item to nobody.
    icon.watcher_gone();
    icon.withdraw();
}

// May be called repeatedly, also before start: without a bus there is nothing to unsubscribe, and
// each id is zeroed once it has been given back.
void StatusNotifierIcon::watcher_gone() {
    m_watcher_present = false;
    if (m_bus) {
        for (guint* subscription : {&m_host_registered_signal, &m_host_unregistered_signal}) {
            if (*subscription != 0) {
                g_dbus_connection_signal_unsubscribe(m_bus.get(), *subscription);
                *subscription = 0;
            }
        }
    }
}

// Serves the signals for a host coming and for one going alike, without looking at which it was.
void StatusNotifierIcon::host_signal_cb(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                                        const gchar* /*path*/, const gchar* /*interface*/,
                                        const gchar* /*signal*/, GVariant* /*parameters*/,
                                        gpointer self) noexcept {
    // One host going may leave others: the watcher's property says.
    static_cast<StatusNotifierIcon*>(self)->query_host();
}

// Asks without blocking. Several questions may be under way at once, each with its own answer;
// that does no harm, as appear and withdraw change nothing when the icon is already in the state
// they lead to. All share m_cancel, which the destructor cancels.
void StatusNotifierIcon::query_host() {
    g_dbus_connection_call(
        m_bus.get(), watcher_name, watcher_path, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", watcher_interface, "IsStatusNotifierHostRegistered"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, m_cancel.get(), host_answer_cb,
        this);
}

// The pointer in data may be used only once the cancelled case is ruled out, because then the icon
// no longer exists.
void StatusNotifierIcon::host_answer_cb(GObject* source, GAsyncResult* result,
                                        gpointer data) noexcept {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply =
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        // The icon is gone.
        return;
    }
    // Stays false on any other error, so a watcher that fails to answer takes the icon down just
    // like one that reports no host.
    bool registered = false;
    if (reply != nullptr) {
        g_autoptr(GVariant) value = nullptr;
        g_variant_get(reply, "(v)", &value);
        registered =
            g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    }
    static_cast<StatusNotifierIcon*>(data)->host_answered(registered);
}

// A positive answer alone is not enough: it may have been sent by a watcher that has vanished
// since.
void StatusNotifierIcon::host_answered(bool registered) {
    if (registered && m_watcher_present) {
        appear();
    } else {
        withdraw();
    }
}

void StatusNotifierIcon::appear() {
    // Does nothing if the item is already shown, so a second host does not register it twice.
    if (m_shown || m_item_info == nullptr || m_menu_info == nullptr) {
        return;
    }
    // The third slot, for writing properties, is null because both interfaces declare their
    // properties read-only.
    static const GDBusInterfaceVTable item_vtable{item_method_cb, item_get_cb, nullptr, {}};
    static const GDBusInterfaceVTable menu_vtable{menu_method_cb, menu_get_cb, nullptr, {}};
    // The objects are exported before the name is requested: the watcher and hosts may read them
    // as soon as they hear of the name.
    m_item_object = g_dbus_connection_register_object(m_bus.get(), item_path, m_item_info,
                                                      &item_vtable, this, nullptr, nullptr);
    m_menu_object = g_dbus_connection_register_object(m_bus.get(), menu_path, m_menu_info,
                                                      &menu_vtable, this, nullptr, nullptr);
    // An id of 0 means the registration failed, for example because the path is taken on this
    // connection. Withdrawing removes the one that did succeed, so there is never an item without
    // its menu.
    if (m_item_object == 0 || m_menu_object == 0) {
        withdraw();
        return;
    }
    m_shown = true;
    // Brings the check marks up to date before a host can read the menu. The result is ignored as
    // nothing has to be announced to a host yet.
    refresh_marks();
    // A fresh name each time: the watcher forgets an item when its name goes.
    m_bus_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
                 std::to_string(++m_names_used);
    // In process 4242 with m_names_used at 1, the name becomes org.kde.StatusNotifierItem-4242-2.
    // If it is taken, the request fails rather than waits in the queue; no callback is given for
    // that case, so the item then stays unregistered.
    m_name = g_bus_own_name_on_connection(m_bus.get(), m_bus_name.c_str(),
                                          G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, name_acquired_cb,
                                          nullptr, this, nullptr);
}

// The last step of appearing, run from the main loop once the bus has granted the name. A
// withdrawal may have come in between, hence the look at m_shown.
void StatusNotifierIcon::name_acquired_cb(GDBusConnection* bus, const gchar* name,
                                          gpointer self) noexcept {
    auto& icon = *static_cast<StatusNotifierIcon*>(self);
    if (!icon.m_shown) {
        return;
    }
    // The watcher's answer does not matter: without one the item simply is not shown.
    g_dbus_connection_call(bus, watcher_name, watcher_path, watcher_interface,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", name), nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
}

// Undoes appear, whole or half done, and is harmless when there is nothing to undo. The watch and
// the host subscriptions stay, so the icon can come back when a host does.
void StatusNotifierIcon::withdraw() {
    if (!m_bus) {
        return;
    }
    // The name goes before the objects, so that the watcher is told of the item's end rather than
    // hosts finding its paths empty under a live name.
    if (m_name != 0) {
        g_bus_unown_name(m_name);
        m_name = 0;
    }
    for (guint* object : {&m_item_object, &m_menu_object}) {
        if (*object != 0) {
            g_dbus_connection_unregister_object(m_bus.get(), *object);
            *object = 0;
        }
    }
    m_shown = false;
}

GVariant* StatusNotifierIcon::item_get_cb(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                                          const gchar* /*path*/, const gchar* /*interface*/,
                                          const gchar* property, GError** error,
                                          gpointer self) noexcept {
    using Icon = StatusNotifierIcon;
    // The lambdas may read the private members because they are written inside a member function.
    // The empty pixmap list leaves the normal icon to be found by IconName, while for attention it
    // is the other way round: the name is empty and the pixels are sent.
    static constexpr PropertyReply replies[] = {
        {"Category", [](const Icon&) { return g_variant_new_string("ApplicationStatus"); }},
        {"Id",
         [](const Icon& icon) { return g_variant_new_string(icon.m_settings.icon_name.c_str()); }},
        {"Title",
         [](const Icon& icon) { return g_variant_new_string(icon.m_settings.title.c_str()); }},
        {"Status",
         [](const Icon& icon) {
             return g_variant_new_string(icon.m_state.needs_attention ? "NeedsAttention"
                                                                      : "Active");
         }},
        {"WindowId", [](const Icon&) { return g_variant_new_int32(0); }},
        {"IconName",
         [](const Icon& icon) { return g_variant_new_string(icon.m_settings.icon_name.c_str()); }},
        {"IconPixmap", [](const Icon&) { return no_pixmaps(); }},
        {"OverlayIconName", [](const Icon&) { return g_variant_new_string(""); }},
        {"OverlayIconPixmap", [](const Icon&) { return no_pixmaps(); }},
        {"AttentionIconName", [](const Icon&) { return g_variant_new_string(""); }},
        {"AttentionIconPixmap",
         [](const Icon& icon) { return pixmaps(icon.m_settings.attention_icon); }},
        {"AttentionMovieName", [](const Icon&) { return g_variant_new_string(""); }},
        {"ToolTip",
         [](const Icon& icon) {
             // The fields are an icon name, its pixels, a title and a longer text. The state's
             // tooltip goes in as the title and the text stays empty.
             return g_variant_new("(s@a(iiay)ss)", icon.m_settings.icon_name.c_str(), no_pixmaps(),
                                  icon.m_state.tooltip.c_str(), "");
         }},
        {"ItemIsMenu", [](const Icon&) { return g_variant_new_boolean(FALSE); }},
        {"Menu", [](const Icon&) { return g_variant_new_object_path(menu_path); }},
    };
    return property_value(replies, property, *static_cast<const Icon*>(self), error);
}

void StatusNotifierIcon::item_method_cb(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                                        const gchar* /*path*/, const gchar* /*interface*/,
                                        const gchar* method, GVariant* /*parameters*/,
                                        GDBusMethodInvocation* invocation, gpointer self) noexcept {
    auto& icon = *static_cast<StatusNotifierIcon*>(self);
    // Answered first: what the click does may take a while, or end the program.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (g_strcmp0(method, "Activate") == 0 && icon.m_hooks.activate) {
        icon.m_hooks.activate();
    }
    // The menu is the host's to show (through dbusmenu); the middle click and the wheel do
    // nothing.
}

const StatusNotifierIcon::MenuItem* StatusNotifierIcon::find_item(int id) const {
    // The root's id 0 is never found, as ids start at 1; callers that accept the root test for it
    // themselves. The pointer leads into m_items and holds only while that vector is not changed.
    for (const auto& item : m_items) {
        if (item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

// Returns a floating value, which the caller either hands on to another variant or has to sink
// itself. The separator has to be settled first: it has a type and none of the other properties.
GVariant* StatusNotifierIcon::menu_item_properties(const MenuItem& item) const {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    if (std::holds_alternative<Separator>(item.entry)) {
        g_variant_builder_add(&props, "{sv}", "type", g_variant_new_string("separator"));
        return g_variant_builder_end(&props);
    }
    std::string label;
    if (const auto* command = std::get_if<CommandItem>(&item.entry)) {
        label = command->label;
    } else if (const auto* check = std::get_if<CheckItem>(&item.entry)) {
        label = check->label;
        g_variant_builder_add(&props, "{sv}", "toggle-type", g_variant_new_string("checkmark"));
        g_variant_builder_add(&props, "{sv}", "toggle-state",
                              g_variant_new_int32(item.checked ? 1 : 0));
    } else if (const auto* standard = std::get_if<StandardItem>(&item.entry)) {
        // Away from any window the Quit item names what it quits.
        // TRANSLATORS: the status icon's menu item; {product} is the program's name.
        label = standard->role == StandardRole::Quit
                    ? fill(tr("Quit {product}"), {{"product", m_settings.title}})
                    : "";
    }
    // An underscore would mark a mnemonic; a literal one is doubled.
    std::string shown;
    // So "log_file" is sent as "log__file", and the host shows it with one underscore again.
    // Working on bytes is fine for UTF-8, where the byte of an underscore never occurs inside
    // another character.
    for (const char c : label) {
        shown += c;
        if (c == '_') {
            shown += '_';
        }
    }
    g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(shown.c_str()));
    g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(TRUE));
    g_variant_builder_add(&props, "{sv}", "visible", g_variant_new_boolean(TRUE));
    return g_variant_builder_end(&props);
}

// The parent must be 0 or the id of an existing item: the result of find_item is used unchecked
// below, so GetLayout refuses unknown ids beforehand.
GVariant* StatusNotifierIcon::menu_layout(int parent) const {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (parent == 0) {
        for (const auto& item : m_items) {
            // The menu has a single level, so each child carries an empty list of children of its
            // own.
            GVariant* child =
                g_variant_new("(i@a{sv}@av)", item.id, menu_item_properties(item),
                              g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
            g_variant_builder_add(&children, "v", child);
        }
        GVariantBuilder root;
        g_variant_builder_init(&root, G_VARIANT_TYPE("a{sv}"));
        // Tells the host that the root has children to show. With two entries the result is node 0
        // with this property, holding nodes 1 and 2.
        g_variant_builder_add(&root, "{sv}", "children-display", g_variant_new_string("submenu"));
        return g_variant_new("(i@a{sv}@av)", 0, g_variant_builder_end(&root),
                             g_variant_builder_end(&children));
    }
    // An item asked for by itself is a leaf: its own properties and the still empty children list.
    const MenuItem* item = find_item(parent);
    return g_variant_new("(i@a{sv}@av)", parent, menu_item_properties(*item),
                         g_variant_builder_end(&children));
}

// Asks the checked hook about each check item and tells whether any mark differs from the stored
// one. It sends nothing itself: callers decide whether to announce the change or raise the
// revision.
bool StatusNotifierIcon::refresh_marks() {
    bool changed = false;
    for (auto& item : m_items) {
        if (const auto* check = std::get_if<CheckItem>(&item.entry)) {
            // Without a hook every mark counts as off.
            const bool now = m_hooks.checked && m_hooks.checked(check->id);
            // Compared before the new value is stored, and joined with the earlier result so that
            // a later unchanged item does not hide a change.
            changed = changed || now != item.checked;
            item.checked = now;
        }
    }
    return changed;
}

// Sends the toggle-state of all check items, changed or not, from the values refresh_marks stored;
// call that first. The second array, for removed properties, is always empty.
void StatusNotifierIcon::announce_marks() {
    if (!m_shown) {
        return;
    }
    GVariantBuilder updated;
    g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
    for (const auto& item : m_items) {
        if (std::holds_alternative<CheckItem>(item.entry)) {
            GVariantBuilder props;
            g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
            g_variant_builder_add(&props, "{sv}", "toggle-state",
                                  g_variant_new_int32(item.checked ? 1 : 0));
            g_variant_builder_add(&updated, "(i@a{sv})", item.id, g_variant_builder_end(&props));
        }
    }
    g_dbus_connection_emit_signal(
        m_bus.get(), nullptr, menu_path, menu_interface, "ItemsPropertiesUpdated",
        g_variant_new("(@a(ia{sv})@a(ias))", g_variant_builder_end(&updated),
                      g_variant_new_array(G_VARIANT_TYPE("(ias)"), nullptr, 0)),
        nullptr);
}

// Runs what the item stands for through the hooks; a hook that is not set is skipped. Separators,
// and standard items other than Quit, do nothing.
void StatusNotifierIcon::click(int id) {
    const MenuItem* item = find_item(id);
    if (item == nullptr) {
        return;
    }
    // Copies: what an item does may change the menu's state.
    const auto entry = item->entry;
    if (const auto* command = std::get_if<CommandItem>(&entry)) {
        if (m_hooks.command) {
            m_hooks.command(command->id);
        }
    } else if (const auto* check = std::get_if<CheckItem>(&entry)) {
        if (m_hooks.command) {
            m_hooks.command(check->id);
        }
        // The click does not flip the mark itself. The checked hook is asked again after the
        // command, so if the command left the setting alone, the mark stays and nothing is sent.
        if (refresh_marks()) {
            announce_marks();
        }
    } else if (const auto* standard = std::get_if<StandardItem>(&entry)) {
        if (standard->role == StandardRole::Quit && m_hooks.quit) {
            m_hooks.quit();
        }
    }
}

// Each branch answers the invocation exactly once and then returns. Where a call leads to a click
// or an announcement, the answer goes out first, so the host is not kept waiting for it.
void StatusNotifierIcon::menu_method_cb(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                                        const gchar* /*path*/, const gchar* /*interface*/,
                                        const gchar* method, GVariant* parameters,
                                        GDBusMethodInvocation* invocation, gpointer self) noexcept {
    auto& icon = *static_cast<StatusNotifierIcon*>(self);
    const std::string_view name = method;
    const auto unknown = [invocation](int id) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                              "no menu item %d", id);
    };
    if (name == "GetLayout") {
        gint32 parent = 0;
        gint32 depth = 0;
        g_autoptr(GVariant) names = nullptr;
        g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
        // Node 0 is the root and has no entry in m_items, so it is let through without a search.
        if (parent != 0 && icon.find_item(parent) == nullptr) {
            unknown(parent);
            return;
        }
        // A host that never says it opens the menu still sees the marks as they are.
        if (icon.refresh_marks()) {
            ++icon.m_revision;
        }
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(u@(ia{sv}av))", icon.m_revision, icon.menu_layout(parent)));
        return;
    }
    if (name == "GetGroupProperties") {
        g_autoptr(GVariant) ids = nullptr;
        g_autoptr(GVariant) names = nullptr;
        g_variant_get(parameters, "(@ai@as)", &ids, &names);
        GVariantBuilder out;
        g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
        gsize count = 0;
        // Points into the data of ids, which therefore has to live until the loop is done. With an
        // empty array count is 0 and the pointer is not read.
        const auto* list =
            static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
        for (const auto& item : icon.m_items) {
            // An empty id list asks for all items. Otherwise the answer follows the menu's order,
            // not the request's, and unknown ids are left out: with three items, a request for 3,
            // 9, 1 yields 1 and 3.
            bool listed = count == 0;
            for (gsize i = 0; i < count; ++i) {
                listed = listed || list[i] == item.id;
            }
            if (listed) {
                g_variant_builder_add(&out, "(i@a{sv})", item.id, icon.menu_item_properties(item));
            }
        }
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&out)));
        return;
    }
    if (name == "GetProperty") {
        gint32 id = 0;
        const gchar* property = nullptr;
        g_variant_get(parameters, "(i&s)", &id, &property);
        const MenuItem* item = icon.find_item(id);
        if (item == nullptr) {
            unknown(id);
            return;
        }
        // The floating value is sunk, so that the automatic pointer owns a real reference and
        // frees the dictionary at the end.
        g_autoptr(GVariant) props = g_variant_ref_sink(icon.menu_item_properties(*item));
        g_autoptr(GVariant) value = g_variant_lookup_value(props, property, nullptr);
        // The set depends on the kind of item: a separator has no label, and a plain command has
        // no toggle-state.
        if (value == nullptr) {
            g_dbus_method_invocation_return_error(
                invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no property %s", property);
            return;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
        return;
    }
    if (name == "Event") {
        gint32 id = 0;
        const gchar* event = nullptr;
        g_autoptr(GVariant) data = nullptr;
        guint32 timestamp = 0;
        g_variant_get(parameters, "(i&svu)", &id, &event, &data, &timestamp);
        if (id != 0 && icon.find_item(id) == nullptr) {
            unknown(id);
            return;
        }
        // The event's text is borrowed from the call's parameters, so it is compared while the
        // invocation is still held and only the result is used after the answer.
        const bool clicked = g_strcmp0(event, "clicked") == 0;
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (clicked) {
            icon.click(id);
        }
        return;
    }
    if (name == "EventGroup") {
        g_autoptr(GVariantIter) events = nullptr;
        g_variant_get(parameters, "(a(isvu))", &events);
        // Clicks are gathered as ids and run after the answer. For clicked events on 2, 9 and 2 in
        // a menu of three items, the answer lists 9 as an error, and item 2 is then clicked twice.
        std::vector<int> clicked;
        GVariantBuilder errors;
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        gint32 id = 0;
        const gchar* event = nullptr;
        GVariant* data = nullptr;
        guint32 timestamp = 0;
        // The loop call releases data from the round before, and the last one when it runs out.
        // Leaving the loop early would leak it, so there must be no break here.
        while (g_variant_iter_loop(events, "(i&svu)", &id, &event, &data, &timestamp)) {
            if (icon.find_item(id) == nullptr) {
                g_variant_builder_add(&errors, "i", id);
            } else if (g_strcmp0(event, "clicked") == 0) {
                clicked.push_back(id);
            }
        }
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(@ai)", g_variant_builder_end(&errors)));
        for (const int item : clicked) {
            icon.click(item);
        }
        return;
    }
    if (name == "AboutToShow") {
        gint32 id = 0;
        g_variant_get(parameters, "(i)", &id);
        if (id != 0 && icon.find_item(id) == nullptr) {
            unknown(id);
            return;
        }
        // The hooks are asked just before the menu opens, which catches settings that were changed
        // elsewhere in the program since the last look.
        const bool changed = icon.refresh_marks();
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", changed));
        if (changed) {
            icon.announce_marks();
        }
        return;
    }
    if (name == "AboutToShowGroup") {
        // The marks are refreshed for the whole menu whichever ids the host names, so a change is
        // reported once, for the root.
        const bool changed = icon.refresh_marks();
        GVariantBuilder updates;
        g_variant_builder_init(&updates, G_VARIANT_TYPE("ai"));
        if (changed) {
            g_variant_builder_add(&updates, "i", 0);
        }
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(@ai@ai)", g_variant_builder_end(&updates),
                                      g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
        if (changed) {
            icon.announce_marks();
        }
        return;
    }
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no method %s", method);
}

GVariant* StatusNotifierIcon::menu_get_cb(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                                          const gchar* /*path*/, const gchar* /*interface*/,
                                          const gchar* property, GError** error,
                                          gpointer self) noexcept {
    using Icon = StatusNotifierIcon;
    // None of these depend on the icon; the parameter is there only to fit the table that both
    // objects share.
    static constexpr PropertyReply replies[] = {
        {"Version", [](const Icon&) { return g_variant_new_uint32(3); }},
        {"TextDirection", [](const Icon&) { return g_variant_new_string("ltr"); }},
        {"Status", [](const Icon&) { return g_variant_new_string("normal"); }},
        {"IconThemePath", [](const Icon&) { return g_variant_new_strv(nullptr, 0); }},
    };
    return property_value(replies, property, *static_cast<const Icon*>(self), error);
}

}  // namespace vellomar::shell::gtk
