#include "shell/gtk/page_keys_gtk.h"

#include <algorithm>
#include <utility>

namespace vellomar::shell::gtk {

namespace {

struct Routing {
    WebKitWebView* view;  // a child of the window: lives as long as the handler
    std::vector<KeyCombination> keys;
};

gboolean key_press_cb(GtkWidget* widget, GdkEventKey* event, gpointer data) noexcept {
    const auto& routing = *static_cast<const Routing*>(data);
    GtkWindow* window = GTK_WINDOW(widget);
    if (gtk_window_get_focus(window) != GTK_WIDGET(routing.view)) {
        return FALSE;
    }
    const bool ours =
        std::any_of(routing.keys.begin(), routing.keys.end(),
                    [event](const KeyCombination& k) { return event_matches(*event, k); });
    if (!ours) {
        return FALSE;
    }
    // First time round the view takes the key and sends it to the page. If the page leaves it
    // alone the engine delivers the same event again and the view gives it back: then it is
    // the accelerator's. Returning TRUE either way keeps GTK from offering the key to the
    // view a second time.
    if (gtk_window_propagate_key_event(window, event)) {
        return TRUE;
    }
    if (!gtk_window_activate_key(window, event)) {
        gtk_bindings_activate_event(G_OBJECT(window), event);
    }
    return TRUE;
}

void free_routing_cb(gpointer data, GClosure* /*closure*/) noexcept {
    delete static_cast<Routing*>(data);
}

}  // namespace

bool event_matches(const GdkEventKey& event, const KeyCombination& keys) {
    const guint mask = gtk_accelerator_get_default_mod_mask();
    if (gdk_keyval_to_lower(event.keyval) != gdk_keyval_to_lower(keys.keyval)) {
        return false;
    }
    const guint state = event.state & mask;
    if (state == (keys.modifiers & mask)) {
        return true;
    }
    // A symbol some layouts type with Shift ("+" is Shift and "=" on the US layout) matches
    // without counting the Shift that typed it, as the window's accelerators do. A letter
    // keeps Shift: Ctrl+Shift+F is not Ctrl+F.
    if (gdk_keyval_to_lower(keys.keyval) != gdk_keyval_to_upper(keys.keyval) ||
        (keys.modifiers & GDK_SHIFT_MASK) != 0 || event.window == nullptr) {
        return false;
    }
    GdkModifierType consumed{};
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event.window));
    if (!gdk_keymap_translate_keyboard_state(keymap, event.hardware_keycode,
                                             static_cast<GdkModifierType>(event.state), event.group,
                                             nullptr, nullptr, nullptr, &consumed)) {
        return false;
    }
    return (state & ~static_cast<guint>(consumed)) == (keys.modifiers & mask);
}

void let_page_take_keys_first(GtkWindow* window, WebKitWebView* view,
                              std::vector<KeyCombination> keys) {
    if (keys.empty()) {
        return;
    }
    g_signal_connect_data(window, "key-press-event", G_CALLBACK(key_press_cb),
                          new Routing{view, std::move(keys)}, free_routing_cb,
                          static_cast<GConnectFlags>(0));
}

}  // namespace vellomar::shell::gtk
