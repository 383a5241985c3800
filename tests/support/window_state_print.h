#pragma once

#include <optional>
#include <ostream>

#include "shell/window_state.h"

namespace vellomar::shell {

// Readable failure messages for saved window states; found by argument-dependent lookup.
inline void PrintTo(const SavedWindowState& s, std::ostream* out) {
    const auto flag = [](const std::optional<bool>& b) {
        return b ? (*b ? "true" : "false") : "-";
    };
    *out << "{size ";
    if (s.size) {
        *out << s.size->width << "x" << s.size->height;
    } else {
        *out << "-";
    }
    *out << ", position ";
    if (s.position) {
        *out << s.position->x << "," << s.position->y;
    } else {
        *out << "-";
    }
    *out << ", maximized " << flag(s.maximized) << ", fullscreen " << flag(s.fullscreen)
         << ", decorated " << flag(s.decorated) << "}";
}

}  // namespace vellomar::shell
