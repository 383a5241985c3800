#include "shell/gtk/x11_focus.h"

// X11's headers define macros such as None and Status, so they stay out of the other files.
#include <gdk/gdkx.h>

namespace vellomar::shell::gtk {

bool holds_input_focus(GtkWindow* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk_window == nullptr || !gtk_widget_get_visible(GTK_WIDGET(window))) {
        return false;
    }
    if (!GDK_IS_X11_WINDOW(gdk_window)) {
        return gtk_window_is_active(window) != FALSE;
    }
    Display* display = gdk_x11_display_get_xdisplay(gdk_window_get_display(gdk_window));
    const ::Window own = gdk_x11_window_get_xid(gdk_window);
    ::Window focus = 0;
    int revert_to = 0;
    XGetInputFocus(display, &focus, &revert_to);
    // The focus may rest on a child of the toplevel; walk up to the root.
    for (int depth = 0; focus > PointerRoot && depth < 32; ++depth) {
        if (focus == own) {
            return true;
        }
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, focus, &root, &parent, &children, &count) == 0) {
            break;
        }
        if (children != nullptr) {
            XFree(children);
        }
        if (parent == root) {
            break;
        }
        focus = parent;
    }
    return false;
}

}  // namespace vellomar::shell::gtk
