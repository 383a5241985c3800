/*
 * Steps a window's zoom through a sorted table of percentages. The window's own factor is the
 * starting point, not the saved value. Settings receive the main window's percent, which later
 * seeds its initial factor.
 */
#include "windows/zoom.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "common/main_thread.h"
#include "windows/window_factory.h"

namespace vellomar::windows {

int zoomed(int percent, ZoomChange change) {
    switch (change) {
        case ZoomChange::In: {
            // Finds the first step strictly above: 100 and 105 both give 110, while 300 stays 300.
            const auto* next =
                std::upper_bound(std::begin(zoom_steps), std::end(zoom_steps), percent);
            return next == std::end(zoom_steps) ? zoom_steps[std::size(zoom_steps) - 1] : *next;
        }
        case ZoomChange::Out: {
            // The first step not below percent has a strictly smaller predecessor: 100 gives 90,
            // 105 gives 100.
            const auto* at =
                std::lower_bound(std::begin(zoom_steps), std::end(zoom_steps), percent);
            return at == std::begin(zoom_steps) ? zoom_steps[0] : *std::prev(at);
        }
        case ZoomChange::Reset:
            return 100;
    }
    return 100;
}

void zoom_window(store::Settings& settings, const shell::WindowHandle& window, ZoomChange change) {
    assert_main_thread();
    if (!window) {
        return;
    }
    const auto level = window->zoom();
    if (!level || !std::isfinite(*level)) {
        return;
    }
    // Bounding before rounding keeps the int cast in range; NaN must already be excluded, since
    // clamp would pass it through.
    const double clamped = std::clamp(*level * 100.0, -1.0e6, 1.0e6);
    const int percent = zoomed(static_cast<int>(std::lround(clamped)), change);
    (void)window->set_zoom(percent / 100.0);
    if (window->label() == main_label) {
        settings.set_zoom_percent(main_label, percent);
    }
}

double initial_zoom(const store::Settings& settings, std::string_view label) {
    if (label != main_label) {
        return 1.0;
    }
    return settings.zoom_percent(main_label).value_or(100) / 100.0;
}

}  // namespace vellomar::windows
