#pragma once

#include "shell/shell.h"
#include "shell/window_state.h"

namespace vellomar::shell {

// Where a new window goes when nothing is saved for it: its default `size` where the monitor's
// work area (the monitor less its panels and docks) holds it, else shrunk to the work area in
// the dimension that does not fit, but never below `minimum`. The result is centred in the work
// area; a window that stays larger than the work area (its minimum is) keeps its top left corner
// in the area, so its title bar can be reached. Sizes below 1 count as 1; an empty work area
// leaves the size as it is, at the area's corner.
Rect fit_in_work_area(Size size, Size minimum, const Rect& work_area);

}  // namespace vellomar::shell
