#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "shell/shell.h"
#include "shell/window_state.h"

namespace vellomar::shell {

// A window manager takes a window to the maximised or full-screen state in steps it reports
// as configure events (a move to the corner, then the screen's size), and a step can be
// reported just before the state change that explains it. The window-state store records
// each geometry at once, so that a hide or quit right after a move keeps it, and takes the
// steps back when the state arrives.

// What was recorded of a window in its normal state, in microseconds of a monotonic clock.
struct GeometryRecording {
    Size size;
    Point position;
    std::int64_t at_us = 0;
    // A step on the way out of the state, never a geometry to return to.
    bool leaving = false;
};

// How soon after a recording a state change may explain it.
inline constexpr std::int64_t state_follow_us = 500 * 1000;

// Whether a size covers the work area, as a maximised or full-screen window's does, allowing
// for the window manager's frame.
bool fills_work_area(Size size, const Rect& work_area);

// When a window enters the maximised or full-screen state at `now_us`, how many of its
// `recordings` (oldest first) to keep, the newest kept being the geometry to return to; none
// when the newest recording was no step on the way. A step fills the work area, or sits at
// the work area's top-left corner or where the newest step sits (where the state puts the
// window); `positioned` says whether positions are known at all.
std::optional<std::size_t> recordings_before_state(std::span<const GeometryRecording> recordings,
                                                   std::int64_t now_us, const Rect& work_area,
                                                   bool positioned);

}  // namespace vellomar::shell
