#pragma once

#include <optional>

#include <gtk/gtk.h>

#include "shell/window_state.h"

namespace vellomar::shell::gtk {

// The work area (the monitor less its panels and docks) of the monitor under the pointer, where
// a window manager puts a new window, else of the primary or first monitor; nothing when the
// display names no monitor. Main thread.
std::optional<Rect> work_area_under_pointer(GtkWindow* window);

// Whether the program may place its windows: not on Wayland, where the compositor does.
bool can_place_windows(GtkWindow* window);

}  // namespace vellomar::shell::gtk
