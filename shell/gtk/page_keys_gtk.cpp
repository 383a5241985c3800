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
    return gdk_keyval_to_lower(event.keyval) == gdk_keyval_to_lower(keys.keyval) &&
           (event.state & mask) == (keys.modifiers & mask);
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
