#pragma once

#include <string_view>

#include "shell/shell.h"
#include "store/settings.h"

// Page zoom in the steps a browser offers, and the main window's level kept in the settings
// file across runs.

namespace vellomar::windows {

// The zoom levels, in percent, that Zoom In and Zoom Out step through.
inline constexpr int zoom_steps[] = {50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300};

enum class ZoomChange { In, Out, Reset };

// The level after a change from `percent`: the next step above or below (a level between two
// steps goes to the nearer one in that direction), never beyond the first or last step; Reset
// gives 100.
int zoomed(int percent, ZoomChange change);

// Changes the zoom of the window's pages; the main window's new level is saved. A window that
// cannot say its level is left alone. Main thread.
void zoom_window(store::Settings& settings, const shell::WindowHandle& window, ZoomChange change);

// The zoom a new window with this label starts at: the saved level of the main window, 1.0
// otherwise. Main thread.
double initial_zoom(const store::Settings& settings, std::string_view label);

}  // namespace vellomar::windows
