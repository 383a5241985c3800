#pragma once

#include <optional>

#include <gtk/gtk.h>

#include "shell/window_state.h"

namespace vellomar::shell::gtk {

// The work area (the monitor less its panels and docks) of the monitor under the pointer, where
// a window manager puts a new window, else of the primary or first monitor; nothing when the
// display names no monitor. Main thread.
std::optional<Rect> work_area_under_pointer(GtkWindow* window);

// The work area of the monitor `window` is on; nothing before the window is realised or when
// the display names no monitor for it. Main thread.
std::optional<Rect> work_area_of(GtkWindow* window);

// Once `window` is first mapped, when the window manager's frame (its title bar and borders)
// makes it reach past `area`, shrinks the window by the frame's size (not below `minimum`, the
// size without the frame) and centres the frame in the area: the size given before mapping
// cannot count a frame that does not exist yet. X11 only; nothing on Wayland. Main thread.
void keep_frame_in_work_area(GtkWindow* window, const Rect& area, Size minimum);

// Whether the program may place its windows and read where they are: not on Wayland, where the
// compositor places them and tells no client.
bool can_place_windows(GtkWindow* window);

}  // namespace vellomar::shell::gtk
