/*
 * Decides, when a window turns maximised or full screen, which of its recent geometries were only
 * steps into that state. The newest recording must be a recent step; the search then runs
 * backwards until it meets a geometry worth returning to.
 */
#include "shell/state_steps.h"

namespace vellomar::shell {

bool fills_work_area(Size size, const Rect& work_area) {
    // A 1920 by 1080 work area counts as filled from 1856 by 1016 upwards.
    constexpr int frame_allowance = 64;
    return size.width >= work_area.width - frame_allowance &&
           size.height >= work_area.height - frame_allowance;
}

std::optional<std::size_t> recordings_before_state(std::span<const GeometryRecording> recordings,
                                                   std::int64_t now_us, const Rect& work_area,
                                                   bool positioned) {
    if (recordings.empty() || now_us - recordings.back().at_us >= state_follow_us) {
        return std::nullopt;
    }
    const auto at_corner = [&](Point position) {
        return positioned && position.x == work_area.x && position.y == work_area.y;
    };
    const GeometryRecording& newest = recordings.back();
    if (!fills_work_area(newest.size, work_area) && !at_corner(newest.position)) {
        return std::nullopt;
    }
    // The newest is already known to be a step, so counting starts without it. With 800x600 at
    // (100,100), a move to (0,0), then 1920x1080 there, kept goes from 2 to 1 and the first
    // survives. Zero means no geometry is left to return to.
    std::size_t kept = recordings.size() - 1;
    while (kept > 0) {
        const GeometryRecording& candidate = recordings[kept - 1];
        const bool step = fills_work_area(candidate.size, work_area) ||
                          at_corner(candidate.position) ||
                          (positioned && candidate.position == newest.position);
        // A leaving entry is dropped whatever its age or shape; others stop the search once they
        // are too old or no step.
        if (!candidate.leaving && (now_us - candidate.at_us >= state_follow_us || !step)) {
            break;
        }
        --kept;
    }
    return kept;
}

}  // namespace vellomar::shell
