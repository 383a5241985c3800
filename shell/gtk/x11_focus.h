#pragma once

#include <gtk/gtk.h>

namespace vellomar::shell::gtk {

// Whether the window has the keyboard focus. On X11 this asks the server: while another
// client's passive key grab is active (a global shortcut being pressed), GTK reports the
// window inactive although the input focus never left it. Main thread.
bool holds_input_focus(GtkWindow* window);

}  // namespace vellomar::shell::gtk
