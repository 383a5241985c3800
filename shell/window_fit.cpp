#include "shell/window_fit.h"

#include <algorithm>

namespace vellomar::shell {

namespace {

// One dimension: the length, then the offset from the area's start.
std::pair<int, int> fit(int length, int minimum, int area) {
    length = std::max(length, 1);
    if (area <= 0) {
        return {length, 0};
    }
    const int fitted = std::max(std::min(length, area), std::max(minimum, 1));
    // Halved as a 64-bit difference: a huge area and a huge window cannot overflow.
    const auto offset = (static_cast<long long>(area) - fitted) / 2;
    return {fitted, static_cast<int>(std::max(offset, 0LL))};
}

}  // namespace

Rect fit_in_work_area(Size size, Size minimum, const Rect& work_area) {
    const auto [width, x] = fit(size.width, minimum.width, work_area.width);
    const auto [height, y] = fit(size.height, minimum.height, work_area.height);
    return Rect{work_area.x + x, work_area.y + y, width, height};
}

}  // namespace vellomar::shell
